// Random values and operations on APInt against a plain reference that keeps
// every word of the width, at widths around word boundaries.

#include "yolt/APInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace yolt;

namespace {

/// A value kept as all of its words, top word masked; every operation works
/// bit by bit or word by word over the whole width.
struct Reference {
  unsigned width;
  std::vector<uint64_t> words;

  explicit Reference(unsigned width) : width(width), words((width + 63) / 64) {}

  bool bit(unsigned i) const { return (words[i / 64] >> (i % 64)) & 1; }
  void setBit(unsigned i, bool value) {
    uint64_t m = uint64_t(1) << (i % 64);
    words[i / 64] = value ? words[i / 64] | m : words[i / 64] & ~m;
  }
  void mask() {
    if (width % 64)
      words.back() &= ~uint64_t(0) >> (64 - width % 64);
  }
  bool negative() const { return bit(width - 1); }
  bool zero() const {
    return std::all_of(words.begin(), words.end(), [](uint64_t w) { return w == 0; });
  }

  Reference add(const Reference &rhs, bool carry) const {
    Reference out(width);
    for (unsigned i = 0; i != width; ++i) {
      unsigned sum = bit(i) + rhs.bit(i) + carry;
      out.setBit(i, sum & 1);
      carry = sum >> 1;
    }
    return out;
  }
  Reference flipped() const {
    Reference out(width);
    for (unsigned i = 0; i != width; ++i)
      out.setBit(i, !bit(i));
    return out;
  }
  Reference negated() const { return flipped().add(Reference(width), true); }
  Reference resized(unsigned newWidth, bool signExtend) const {
    Reference out(newWidth);
    for (unsigned i = 0; i != newWidth; ++i)
      out.setBit(i, i < width ? bit(i) : signExtend && negative());
    return out;
  }
  int compare(const Reference &rhs) const {
    for (unsigned i = width; i-- > 0;)
      if (bit(i) != rhs.bit(i))
        return bit(i) ? 1 : -1;
    return 0;
  }

  unsigned leading(bool value) const {
    unsigned n = 0;
    while (n < width && bit(width - 1 - n) == value)
      ++n;
    return n;
  }
  unsigned trailing(bool value) const {
    unsigned n = 0;
    while (n < width && bit(n) == value)
      ++n;
    return n;
  }
  unsigned population() const {
    unsigned n = 0;
    for (unsigned i = 0; i != width; ++i)
      n += bit(i);
    return n;
  }
  /// The words a compact form must store: up to the highest word that
  /// differs from the sign fill, at least one.
  unsigned significantWords() const {
    unsigned n = words.size();
    auto fill = [&](unsigned i) {
      if (!negative())
        return uint64_t(0);
      return i + 1 == words.size() && width % 64 ? ~uint64_t(0) >> (64 - width % 64) : ~uint64_t(0);
    };
    while (n > 1 && words[n - 1] == fill(n - 1))
      --n;
    return n;
  }

  std::string toString(unsigned radix, bool isSigned) const {
    bool minus = isSigned && negative();
    Reference magnitude = minus ? negated() : *this;
    std::string digits;
    while (!magnitude.zero()) {
      // Long division by the radix, one bit at a time from the top.
      unsigned remainder = 0;
      Reference quotient(width);
      for (unsigned i = width; i-- > 0;) {
        remainder = remainder * 2 + magnitude.bit(i);
        quotient.setBit(i, remainder >= radix);
        if (remainder >= radix)
          remainder -= radix;
      }
      digits.push_back("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[remainder]);
      magnitude = quotient;
    }
    if (digits.empty())
      digits = "0";
    if (minus)
      digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
  }
};

/// Checks every observable of `value` against `expected`.
void expectMatches(const APInt &value, const Reference &expected) {
  ASSERT_EQ(value.getBitWidth(), expected.width);
  for (unsigned i = 0; i != expected.words.size(); ++i)
    ASSERT_EQ(value.getWord(i), expected.words[i]) << "word " << i;
  EXPECT_EQ(value.getStoredWords().size(), expected.significantWords());
  EXPECT_EQ(value.isNegative(), expected.negative());
  EXPECT_EQ(value.isZero(), expected.zero());
  EXPECT_EQ(value.isAllOnes(), expected.trailing(true) == expected.width);
  EXPECT_EQ(value.countLeadingZeros(), expected.leading(false));
  EXPECT_EQ(value.countLeadingOnes(), expected.leading(true));
  EXPECT_EQ(value.countTrailingZeros(), expected.trailing(false));
  EXPECT_EQ(value.countTrailingOnes(), expected.trailing(true));
  EXPECT_EQ(value.countPopulation(), expected.population());
  // The stored form is unique: the value built from all of its words is
  // equal and hashes equally.
  APInt rebuilt(expected.width, expected.words);
  EXPECT_EQ(value, rebuilt);
  EXPECT_EQ(hash_value(value), hash_value(rebuilt));
}

/// Values that stress the compact form: short runs of random words under
/// a zero or one fill, single bits, and the extremes.
Reference randomValue(std::mt19937_64 &rng, unsigned width) {
  Reference value(width);
  switch (rng() % 5) {
  case 0: // a few random low words, then zeros or ones
  case 1: {
    bool ones = rng() % 2;
    unsigned low = rng() % (value.words.size() + 1);
    for (unsigned i = 0; i != value.words.size(); ++i)
      value.words[i] = i < low ? rng() : ones ? ~uint64_t(0) : 0;
    break;
  }
  case 2: // one bit set or clear
    std::fill(value.words.begin(), value.words.end(), rng() % 2 ? ~uint64_t(0) : 0);
    value.setBit(rng() % width, rng() % 2);
    break;
  case 3: // zero, one, all ones, the signed extremes
    switch (rng() % 5) {
    case 1:
      value.setBit(0, true);
      break;
    case 2:
      std::fill(value.words.begin(), value.words.end(), ~uint64_t(0));
      break;
    case 3:
      value.setBit(width - 1, true);
      break;
    case 4:
      std::fill(value.words.begin(), value.words.end(), ~uint64_t(0));
      value.setBit(width - 1, false);
      break;
    }
    break;
  default:
    for (uint64_t &word : value.words)
      word = rng();
  }
  value.mask();
  return value;
}

class APIntDifferentialTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(APIntDifferentialTest, AgreesWithFullWidthReference) {
  unsigned width = GetParam();
  std::mt19937_64 rng(width);
  for (unsigned round = 0; round != 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Reference ra = randomValue(rng, width), rb = randomValue(rng, width);
    APInt a(width, ra.words), b(width, rb.words);
    expectMatches(a, ra);

    expectMatches(a + b, ra.add(rb, false));
    expectMatches(a - b, ra.add(rb.flipped(), true));
    expectMatches(-a, ra.negated());
    expectMatches(~a, ra.flipped());
    EXPECT_EQ(a == b, ra.compare(rb) == 0);
    EXPECT_EQ(a.compare(b), ra.compare(rb));
    int signedOrder = ra.negative() != rb.negative() ? (ra.negative() ? -1 : 1) : ra.compare(rb);
    EXPECT_EQ(a.compareSigned(b), signedOrder);

    unsigned wider = width + 1 + rng() % 130;
    expectMatches(a.sext(wider), ra.resized(wider, true));
    expectMatches(a.zext(wider), ra.resized(wider, false));
    unsigned narrower = 1 + rng() % width;
    expectMatches(a.trunc(narrower), ra.resized(narrower, false));

    unsigned bit = rng() % width;
    APInt set = a, cleared = a;
    set.setBit(bit);
    cleared.clearBit(bit);
    Reference rset = ra, rcleared = ra;
    rset.setBit(bit, true);
    rcleared.setBit(bit, false);
    expectMatches(set, rset);
    expectMatches(cleared, rcleared);

    for (unsigned radix : {2u, 8u, 10u, 16u, 32u, 36u}) {
      for (bool isSigned : {false, true}) {
        std::string text = ra.toString(radix, isSigned);
        ASSERT_EQ(a.toString(radix, isSigned), text) << "radix " << radix;
        FailureOr<APInt> parsed = APInt::fromString(width, text, radix);
        ASSERT_TRUE(succeeded(parsed)) << text;
        EXPECT_EQ(*parsed, a) << text;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, APIntDifferentialTest,
                         ::testing::Values(1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u,
                                           193u, 320u),
                         [](const auto &info) { return "i" + std::to_string(info.param); });

} // namespace
