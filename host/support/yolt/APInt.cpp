//===- APInt.cpp - Arbitrary-width integer --------------------------------===//

#include "yolt/APInt.h"
#include "yolt/ErrorHandling.h"
#include "yolt/Hashing.h"
#include "yolt/raw_ostream.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace yolt;

namespace {
void checkWidth(unsigned numBits) {
  if (numBits == 0 || numBits > APInt::MaxBitWidth)
    report_fatal_error("integer bit width " + std::to_string(numBits) +
                       " is outside 1 to 16777216");
}

int digitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  return 36;
}

/// words = words * multiplier + addend, growing by a word on carry out.
void mulAdd(std::vector<uint64_t> &words, uint64_t multiplier, uint64_t addend) {
  uint64_t carry = addend;
  for (uint64_t &word : words) {
    unsigned __int128 product = static_cast<unsigned __int128>(word) * multiplier + carry;
    word = static_cast<uint64_t>(product);
    carry = static_cast<uint64_t>(product >> 64);
  }
  if (carry)
    words.push_back(carry);
}

/// words = words / divisor, returning the remainder; drops zero top words.
uint64_t divRem(std::vector<uint64_t> &words, uint64_t divisor) {
  unsigned __int128 remainder = 0;
  for (size_t i = words.size(); i-- > 0;) {
    unsigned __int128 current = (remainder << 64) | words[i];
    words[i] = static_cast<uint64_t>(current / divisor);
    remainder = current % divisor;
  }
  while (!words.empty() && words.back() == 0)
    words.pop_back();
  return static_cast<uint64_t>(remainder);
}

/// The largest power of `radix` that fits in 64 bits, and its exponent.
std::pair<uint64_t, unsigned> largestPower(unsigned radix) {
  uint64_t power = radix;
  unsigned digits = 1;
  while (power <= ~uint64_t(0) / radix) {
    power *= radix;
    ++digits;
  }
  return {power, digits};
}
} // namespace

void APInt::allocate(unsigned numBits) {
  BitWidth = numBits;
  if (isSingleWord())
    U.VAL = 0;
  else
    U.pVal = new uint64_t[getNumWords()]();
}

void APInt::clearUnusedBits() {
  unsigned used = BitWidth % WordBits;
  if (used)
    words()[getNumWords() - 1] &= ~uint64_t(0) >> (WordBits - used);
}

APInt::APInt(unsigned numBits, uint64_t val, bool isSigned) {
  checkWidth(numBits);
  allocate(numBits);
  uint64_t *w = words();
  w[0] = val;
  if (isSigned && static_cast<int64_t>(val) < 0)
    std::fill(w + 1, w + getNumWords(), ~uint64_t(0));
  clearUnusedBits();
}

APInt::APInt(unsigned numBits, ArrayRef<uint64_t> wordsIn) {
  checkWidth(numBits);
  allocate(numBits);
  size_t n = std::min<size_t>(wordsIn.size(), getNumWords());
  if (n)
    std::memcpy(words(), wordsIn.data(), n * sizeof(uint64_t));
  clearUnusedBits();
}

APInt::APInt(const APInt &other) : BitWidth(other.BitWidth) {
  if (isSingleWord()) {
    U.VAL = other.U.VAL;
  } else {
    U.pVal = new uint64_t[getNumWords()];
    std::memcpy(U.pVal, other.U.pVal, getNumWords() * sizeof(uint64_t));
  }
}

APInt &APInt::operator=(const APInt &other) {
  if (this == &other)
    return *this;
  if (isSingleWord() && other.isSingleWord()) {
    BitWidth = other.BitWidth;
    U.VAL = other.U.VAL;
    return *this;
  }
  if (getNumWords() != other.getNumWords()) {
    if (!isSingleWord())
      delete[] U.pVal;
    allocate(other.BitWidth);
  }
  BitWidth = other.BitWidth;
  std::memcpy(words(), other.getRawData(), getNumWords() * sizeof(uint64_t));
  return *this;
}

APInt &APInt::operator=(APInt &&other) noexcept {
  if (this == &other)
    return *this;
  if (!isSingleWord())
    delete[] U.pVal;
  BitWidth = other.BitWidth;
  U = other.U;
  other.BitWidth = 1;
  other.U.VAL = 0;
  return *this;
}

APInt APInt::getSignedMaxValue(unsigned numBits) {
  APInt result = getAllOnes(numBits);
  result.clearBit(numBits - 1);
  return result;
}

APInt APInt::getSignedMinValue(unsigned numBits) { return getOneBitSet(numBits, numBits - 1); }

APInt APInt::getOneBitSet(unsigned numBits, unsigned bit) {
  APInt result(numBits, 0);
  result.setBit(bit);
  return result;
}

void APInt::setBit(unsigned bit) {
  assert(bit < BitWidth && "bit out of range");
  words()[bit / WordBits] |= uint64_t(1) << (bit % WordBits);
}

void APInt::clearBit(unsigned bit) {
  assert(bit < BitWidth && "bit out of range");
  words()[bit / WordBits] &= ~(uint64_t(1) << (bit % WordBits));
}

int64_t APInt::getSExtValue() const {
  assert(isSignedIntN(64) && "value does not fit in 64 signed bits");
  if (!isSingleWord())
    return static_cast<int64_t>(U.pVal[0]);
  unsigned shift = WordBits - BitWidth;
  return static_cast<int64_t>(U.VAL << shift) >> shift;
}

unsigned APInt::countLeadingZerosSlowCase() const {
  const uint64_t *w = getRawData();
  unsigned n = getNumWords();
  unsigned count = 0;
  for (unsigned i = n; i-- > 0;) {
    if (w[i] != 0) {
      count += std::countl_zero(w[i]);
      break;
    }
    count += WordBits;
  }
  return count - (n * WordBits - BitWidth);
}

unsigned APInt::countLeadingOnes() const {
  const uint64_t *w = getRawData();
  unsigned n = getNumWords();
  unsigned topBits = BitWidth - (n - 1) * WordBits;
  unsigned count = std::countl_one(w[n - 1] << (WordBits - topBits));
  if (count < topBits)
    return count;
  for (unsigned i = n - 1; i-- > 0;) {
    unsigned ones = std::countl_one(w[i]);
    count += ones;
    if (ones < WordBits)
      break;
  }
  return count;
}

unsigned APInt::countTrailingZeros() const {
  const uint64_t *w = getRawData();
  unsigned count = 0;
  for (unsigned i = 0, n = getNumWords(); i != n; ++i) {
    if (w[i] != 0)
      return std::min(count + std::countr_zero(w[i]), BitWidth);
    count += WordBits;
  }
  return BitWidth;
}

unsigned APInt::countTrailingOnes() const {
  const uint64_t *w = getRawData();
  unsigned count = 0;
  for (unsigned i = 0, n = getNumWords(); i != n; ++i) {
    unsigned ones = std::countr_one(w[i]);
    count += ones;
    if (ones < WordBits)
      break;
  }
  return count;
}

unsigned APInt::countPopulation() const {
  const uint64_t *w = getRawData();
  unsigned count = 0;
  for (unsigned i = 0, n = getNumWords(); i != n; ++i)
    count += std::popcount(w[i]);
  return count;
}

bool APInt::operator==(const APInt &rhs) const {
  if (BitWidth != rhs.BitWidth)
    return false;
  if (isSingleWord())
    return U.VAL == rhs.U.VAL;
  return std::memcmp(U.pVal, rhs.U.pVal, getNumWords() * sizeof(uint64_t)) == 0;
}

int APInt::compare(const APInt &rhs) const {
  assert(BitWidth == rhs.BitWidth && "comparing values of different widths");
  const uint64_t *a = getRawData();
  const uint64_t *b = rhs.getRawData();
  for (unsigned i = getNumWords(); i-- > 0;)
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  return 0;
}

int APInt::compareSigned(const APInt &rhs) const {
  assert(BitWidth == rhs.BitWidth && "comparing values of different widths");
  bool lhsNegative = isNegative();
  if (lhsNegative != rhs.isNegative())
    return lhsNegative ? -1 : 1;
  return compare(rhs);
}

APInt APInt::zext(unsigned numBits) const {
  assert(numBits >= BitWidth && "zext cannot narrow");
  return APInt(numBits, ArrayRef<uint64_t>(getRawData(), getNumWords()));
}

APInt APInt::sext(unsigned numBits) const {
  assert(numBits >= BitWidth && "sext cannot narrow");
  APInt result = zext(numBits);
  if (!isNegative())
    return result;
  uint64_t *w = result.words();
  unsigned firstWord = BitWidth / WordBits;
  if (unsigned used = BitWidth % WordBits)
    w[firstWord++] |= ~uint64_t(0) << used;
  std::fill(w + firstWord, w + result.getNumWords(), ~uint64_t(0));
  result.clearUnusedBits();
  return result;
}

APInt APInt::trunc(unsigned numBits) const {
  assert(numBits <= BitWidth && "trunc cannot widen");
  return APInt(numBits, ArrayRef<uint64_t>(getRawData(), getNumWords(numBits)));
}

APInt APInt::zextOrTrunc(unsigned numBits) const {
  return numBits >= BitWidth ? zext(numBits) : trunc(numBits);
}

APInt APInt::sextOrTrunc(unsigned numBits) const {
  return numBits >= BitWidth ? sext(numBits) : trunc(numBits);
}

void APInt::flipAllBits() {
  uint64_t *w = words();
  for (unsigned i = 0, n = getNumWords(); i != n; ++i)
    w[i] = ~w[i];
  clearUnusedBits();
}

void APInt::negate() {
  flipAllBits();
  uint64_t *w = words();
  for (unsigned i = 0, n = getNumWords(); i != n; ++i)
    if (++w[i] != 0)
      break;
  clearUnusedBits();
}

APInt &APInt::operator+=(const APInt &rhs) {
  assert(BitWidth == rhs.BitWidth && "adding values of different widths");
  uint64_t *a = words();
  const uint64_t *b = rhs.getRawData();
  uint64_t carry = 0;
  for (unsigned i = 0, n = getNumWords(); i != n; ++i) {
    uint64_t sum = a[i] + b[i];
    uint64_t carryOut = sum < a[i];
    a[i] = sum + carry;
    carry = carryOut | (a[i] < sum);
  }
  clearUnusedBits();
  return *this;
}

APInt &APInt::operator-=(const APInt &rhs) {
  assert(BitWidth == rhs.BitWidth && "subtracting values of different widths");
  uint64_t *a = words();
  const uint64_t *b = rhs.getRawData();
  uint64_t borrow = 0;
  for (unsigned i = 0, n = getNumWords(); i != n; ++i) {
    uint64_t difference = a[i] - b[i];
    uint64_t borrowOut = a[i] < b[i];
    borrowOut |= difference < borrow;
    a[i] = difference - borrow;
    borrow = borrowOut;
  }
  clearUnusedBits();
  return *this;
}

std::string APInt::toString(unsigned radix, bool isSigned) const {
  assert(radix >= 2 && radix <= 36 && "radix out of range");
  static const char digitChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (isZero())
    return "0";
  bool negative = isSigned && isNegative();
  // The magnitude: for the most negative value the negation is the value
  // itself, which read as unsigned is the right magnitude.
  APInt magnitude = negative ? -*this : *this;
  std::string digits;
  if (std::has_single_bit(radix)) {
    unsigned shift = std::countr_zero(radix);
    unsigned activeBits = magnitude.getActiveBits();
    const uint64_t *w = magnitude.getRawData();
    for (unsigned bit = 0; bit < activeBits; bit += shift) {
      unsigned value = 0;
      for (unsigned k = 0; k != shift && bit + k < activeBits; ++k)
        value |= ((w[(bit + k) / WordBits] >> ((bit + k) % WordBits)) & 1) << k;
      digits.push_back(digitChars[value]);
    }
  } else {
    std::vector<uint64_t> w(magnitude.getRawData(),
                            magnitude.getRawData() + magnitude.getActiveWords());
    auto [power, perChunk] = largestPower(radix);
    while (!w.empty()) {
      uint64_t chunk = divRem(w, power);
      for (unsigned k = 0; k != perChunk && (chunk != 0 || !w.empty()); ++k) {
        digits.push_back(digitChars[chunk % radix]);
        chunk /= radix;
      }
    }
  }
  if (negative)
    digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

void APInt::print(raw_ostream &os, bool isSigned) const { os << toString(10, isSigned); }

FailureOr<APInt> APInt::fromString(unsigned numBits, StringRef text, unsigned radix,
                                   std::string *error) {
  auto fail = [&](const std::string &message) {
    if (error)
      *error = message;
    return failure();
  };
  if (numBits == 0 || numBits > MaxBitWidth)
    return fail("integer bit width " + std::to_string(numBits) + " is outside 1 to 16777216");
  bool negative = text.consume_front("-");
  if (radix == 0)
    radix = text.consume_front("0x") || text.consume_front("0X") ? 16 : 10;
  else if (radix == 16 && !text.consume_front("0x"))
    (void)text.consume_front("0X");
  if (radix < 2 || radix > 36)
    return fail("integer radix " + std::to_string(radix) + " is outside 2 to 36");
  if (text.empty())
    return fail("integer literal has no digits");
  for (char c : text)
    if (digitValue(c) >= static_cast<int>(radix))
      return fail(std::string("invalid digit '") + c + "' in base-" + std::to_string(radix) +
                  " integer literal");

  std::string tooWide = "integer literal does not fit in " + std::to_string(numBits) + " bits";
  // Beyond this many words the value cannot fit, so accumulation stops there.
  size_t wordLimit = getNumWords(numBits) + 1;
  auto [power, perChunk] = largestPower(radix);
  std::vector<uint64_t> value;
  for (size_t at = 0; at < text.size(); at += perChunk) {
    StringRef chunk = text.substr(at, perChunk);
    uint64_t chunkValue = 0;
    uint64_t scale = 1;
    for (char c : chunk) {
      chunkValue = chunkValue * radix + digitValue(c);
      scale *= radix;
    }
    mulAdd(value, chunk.size() == perChunk ? power : scale, chunkValue);
    if (value.size() > wordLimit)
      return fail(tooWide);
  }
  // mulAdd only adds nonzero top words, so the top word holds the highest bit.
  size_t activeBits = value.empty() ? 0 : value.size() * WordBits - std::countl_zero(value.back());
  unsigned setBits = 0;
  for (uint64_t word : value)
    setBits += std::popcount(word);
  // A negative value may reach -(2^(numBits-1)), whose magnitude is one bit.
  bool fits = negative ? activeBits < numBits || (activeBits == numBits && setBits == 1)
                       : activeBits <= numBits;
  if (!fits)
    return fail(tooWide);
  APInt result(numBits, value);
  if (negative)
    result.negate();
  return result;
}

size_t yolt::hash_value(const APInt &value) {
  return hashCombine(value.getBitWidth(),
                     hashBytes(value.getRawData(), value.getNumWords() * sizeof(uint64_t)));
}
