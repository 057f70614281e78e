/*
 * Checks fixed-width integers on both sides of the 64-bit word boundary: bit counts, arithmetic,
 * width changes and text conversion. One suite runs over a list of widths and derives its
 * expectations from the width. Another feeds a table of literals to fromString and reads the
 * accepted ones back through toString. The remaining tests pin single values, wrap-around, the
 * state after a move and round trips of very long literals. Signedness belongs to the call and not
 * to the value, so the same bits are often read both ways.
 */
#include "yolt/APInt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace yolt;

namespace {

class APIntWidthTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(APIntWidthTest, AllOnesKeepsUnusedBitsClear) {
  unsigned width = GetParam();
  // The signed flag extends the 64 one bits through the higher words, which width 1000 needs; at
  // width 7 all but the low seven bits are cut off.
  APInt ones(width, ~uint64_t(0), /*isSigned=*/true);
  EXPECT_EQ(ones.getBitWidth(), width);
  EXPECT_EQ(ones.getNumWords(), (width + 63) / 64);
  EXPECT_TRUE(ones.isAllOnes());
  EXPECT_TRUE(ones.isNegative());
  EXPECT_EQ(ones.countLeadingZeros(), 0u);
  EXPECT_EQ(ones.countLeadingOnes(), width);
  EXPECT_EQ(ones.getActiveBits(), width);
  EXPECT_EQ(ones.getActiveWords(), ones.getNumWords());
  EXPECT_EQ(ones.countPopulation(), width);
  uint64_t top = ones.getWord(ones.getNumWords() - 1);
  // The top word holds only width % 64 bits: at width 65 that is one bit and the word is 1. A full
  // top word is handled apart, because at width 64 the remainder is 0 and the mask formula would
  // give 0.
  EXPECT_EQ(top, width % 64 ? (uint64_t(1) << (width % 64)) - 1 : ~uint64_t(0));
  EXPECT_EQ(ones.toString(10, /*isSigned=*/true), "-1");
}

TEST_P(APIntWidthTest, ZeroAndOne) {
  unsigned width = GetParam();
  APInt zero(width, 0);
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(zero.countLeadingZeros(), width);
  EXPECT_EQ(zero.getActiveBits(), 0u);
  // Zero has no active bits but still counts as one active word, so this count cannot be derived
  // by rounding getActiveBits up.
  EXPECT_EQ(zero.getActiveWords(), 1u);
  EXPECT_EQ(zero.toString(16, false), "0");

  APInt one(width, 1);
  EXPECT_FALSE(one.isZero());
  EXPECT_EQ(one.countLeadingZeros(), width - 1);
  EXPECT_EQ(one.getActiveWords(), 1u);
  // At width 1 the only bit is also the sign bit, so the value 1 reads as negative.
  EXPECT_EQ(one.isNegative(), width == 1);
  if (width > 64) {
    EXPECT_EQ(one.countLeadingZerosSlowCase(), width - 1);
  }
}

TEST_P(APIntWidthTest, WidthChangesRoundTrip) {
  unsigned width = GetParam();
  APInt minusTwo(width, uint64_t(-2), /*isSigned=*/true);
  // One signed bit holds only -1 and 0, so -2 is replaced by 0 here and the exact checks under
  // width > 1 are skipped.
  if (width == 1)
    minusTwo = APInt(1, 0);
  APInt sext = minusTwo.sext(2 * width);
  APInt zext = minusTwo.zext(2 * width);
  EXPECT_EQ(sext.getBitWidth(), 2 * width);
  EXPECT_EQ(sext.trunc(width), minusTwo);
  EXPECT_EQ(zext.trunc(width), minusTwo);
  EXPECT_EQ(zext.getActiveBits(), minusTwo.getActiveBits());
  if (width > 1) {
    EXPECT_EQ(sext, APInt(2 * width, uint64_t(-2), true));
    // -2 is all ones except the lowest bit. At width 7, sext gives 14 bits with 13 leading ones,
    // while zext puts 7 zeros above the original top bit.
    EXPECT_EQ(sext.countLeadingOnes(), 2 * width - 1);
    EXPECT_EQ(zext.countLeadingZeros(), width);
    EXPECT_TRUE(minusTwo.isSignedIntN(2));
    // Read as unsigned, -2 has its top bit set and needs the full width, although two bits are
    // enough for it as a signed value.
    EXPECT_EQ(minusTwo.isIntN(width - 1), false);
  }
}

// 63, 64 and 65 surround the word boundary, 128 fills two words exactly, and 1000 leaves 40 bits
// in its sixteenth word.
INSTANTIATE_TEST_SUITE_P(Widths, APIntWidthTest,
                         ::testing::Values(1u, 7u, 8u, 63u, 64u, 65u, 128u, 1000u),
                         [](const auto &info) { return "i" + std::to_string(info.param); });

TEST(APIntTest, WordsConstructorAndActiveWords) {
  // Words are given least significant first, so {0, 1} is 2^64. Its highest set bit is bit 64,
  // which leaves 128 - 65 = 63 leading zeros.
  APInt twoTo64(128, {0, 1});
  EXPECT_EQ(twoTo64.countLeadingZeros(), 63u);
  EXPECT_EQ(twoTo64.getActiveWords(), 2u);
  EXPECT_EQ(twoTo64.toString(10, false), "18446744073709551616");
  EXPECT_EQ(twoTo64.toString(16, false), "10000000000000000");

  // Words beyond the width are dropped and high bits cleared.
  APInt truncated(65, {~uint64_t(0), ~uint64_t(0), 5});
  EXPECT_EQ(truncated.getWord(1), 1u);
  EXPECT_TRUE(truncated.isAllOnes());

  // The single set bit is bit 15 * 64 = 960, so 961 bits are active in spite of the fifteen zero
  // words below it.
  APInt high(1000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_EQ(high.getActiveWords(), 16u);
  EXPECT_EQ(high.getActiveBits(), 15u * 64 + 1);
}

TEST(APIntTest, SignedAndUnsignedValues) {
  EXPECT_EQ(APInt(7, 0x7f).getSExtValue(), -1);
  EXPECT_EQ(APInt(7, 0x7f).getZExtValue(), 0x7fu);
  // With the sign bit set, the signed reading is 128 - 256 = -128.
  EXPECT_EQ(APInt(8, 0x80).toString(10, true), "-128");
  EXPECT_EQ(APInt(8, 0x80).toString(10, false), "128");
  EXPECT_EQ(APInt(1, 1).toString(10, true), "-1");
  EXPECT_EQ(APInt(64, uint64_t(INT64_MIN)).toString(10, true), "-9223372036854775808");
  EXPECT_EQ(APInt(128, uint64_t(-1), true).toString(10, false),
            "340282366920938463463374607431768211455");
  // The smallest signed value has no positive counterpart at its own width, so printing its
  // magnitude 2^127 relies on an unsigned reading.
  EXPECT_EQ(APInt::getSignedMinValue(128).toString(10, true),
            "-170141183460469231731687303715884105728");
  EXPECT_EQ(APInt(200, 255).toString(2, false), "11111111");
  EXPECT_EQ(APInt(200, 0xABCDEF).toString(16, false), "ABCDEF");
  EXPECT_EQ(APInt(128, uint64_t(-5), true).getSExtValue(), -5);
}

TEST(APIntTest, Arithmetic) {
  APInt twoTo64(128, {0, 1});
  APInt one(128, 1);
  // The subtraction borrows from the upper word, and the addition that follows carries back into
  // it.
  EXPECT_EQ(twoTo64 - one, APInt(128, ~uint64_t(0)));
  EXPECT_EQ((twoTo64 - one) + one, twoTo64);
  EXPECT_EQ(-one, APInt::getAllOnes(128));
  // Negation wraps modulo 2^100: 2^100 - 2^99 is 2^99 again.
  EXPECT_EQ(-APInt::getSignedMinValue(100), APInt::getSignedMinValue(100));
  EXPECT_EQ(~APInt(65, 0), APInt::getAllOnes(65));
  EXPECT_TRUE(one.ult(twoTo64));
  // The same all-ones bits are -1 to slt and 2^128 - 1 to ugt, hence the opposite answers.
  EXPECT_TRUE((-one).slt(one));
  EXPECT_TRUE((-one).ugt(one));
}

TEST(APIntTest, CopyAndMove) {
  APInt wide(300, {1, 2, 3, 4, 5});
  APInt copy = wide;
  // Bit 299 is the top bit of the 300. Changing it in the copy must leave the source alone, so the
  // two may not share their words.
  copy.setBit(299);
  EXPECT_NE(copy, wide);
  APInt moved = std::move(copy);
  EXPECT_TRUE(moved[299]);
  // A moved-from value is a usable one-bit zero, and code that reuses it may rely on that.
  EXPECT_EQ(copy.getBitWidth(), 1u);
  EXPECT_TRUE(copy.isZero());
  moved = wide;
  EXPECT_EQ(moved, wide);
  // Assignment takes over the width of the source too, here shrinking from 300 bits to 8. Width is
  // part of equality, so 3 in 8 bits differs from 3 in 16.
  moved = APInt(8, 3);
  EXPECT_EQ(moved, APInt(8, 3));
  EXPECT_NE(APInt(8, 3), APInt(16, 3));
}

struct ParseCase {
  unsigned bits;
  const char *text;
  // 0 lets the prefix of the text choose the radix, so "0xFF" is read as hexadecimal.
  unsigned radix;
  // Holds the unsigned decimal reading of the result even for negative text: "-128" in 8 bits
  // expects "128".
  const char *unsignedValue; // null when the text must be rejected
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase &c, std::ostream *os) {
  *os << "i" << c.bits << " base " << c.radix << " \"" << c.text << "\" -> "
      << (c.unsignedValue ? c.unsignedValue : "rejected");
}

/// `i8_base10_minus128`: the width, the radix and the text with every
/// character that a test name cannot hold spelled out or replaced.
std::string parseCaseName(const ::testing::TestParamInfo<ParseCase> &info) {
  // GoogleTest needs distinct names within a suite. Since different characters can become the same
  // underscore, two cases with equal width and radix must not differ only in such characters.
  std::string name =
      "i" + std::to_string(info.param.bits) + "_base" + std::to_string(info.param.radix) + "_";
  std::string_view text = info.param.text;
  if (text.empty())
    name += "empty";
  for (char c : text) {
    // std::isalnum is undefined for negative arguments other than EOF, so a plain char is
    // converted to unsigned char first.
    if (c == '-')
      name += "minus";
    else if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else
      name += "_";
  }
  return name;
}

class APIntParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(APIntParseTest, Parses) {
  const ParseCase &c = GetParam();
  std::string error;
  FailureOr<APInt> value = APInt::fromString(c.bits, c.text, c.radix, &error);
  // A rejected text must also explain itself, and the return keeps the code below from reading a
  // value that does not exist.
  if (!c.unsignedValue) {
    EXPECT_TRUE(failed(value)) << c.text;
    EXPECT_FALSE(error.empty());
    return;
  }
  ASSERT_TRUE(succeeded(value)) << c.text << ": " << error;
  EXPECT_EQ(value->getBitWidth(), c.bits);
  EXPECT_EQ(value->toString(10, false), c.unsignedValue) << c.text;
}

// A width of n bits accepts everything from -2^(n-1) to 2^n - 1, so most limits appear with the
// first number beyond them, such as 255 and 256 or -128 and -129. At width 1, both "1" and "-1"
// give the set bit.
INSTANTIATE_TEST_SUITE_P(
    Literals, APIntParseTest,
    ::testing::Values(ParseCase{8, "255", 10, "255"}, ParseCase{8, "256", 10, nullptr},
                      ParseCase{8, "-128", 10, "128"}, ParseCase{8, "-129", 10, nullptr},
                      ParseCase{8, "-1", 10, "255"}, ParseCase{1, "-1", 10, "1"},
                      ParseCase{1, "1", 10, "1"}, ParseCase{1, "2", 10, nullptr},
                      ParseCase{1, "-2", 10, nullptr}, ParseCase{1, "-0", 10, "0"},
                      ParseCase{64, "18446744073709551615", 10, "18446744073709551615"},
                      ParseCase{64, "18446744073709551616", 10, nullptr},
                      ParseCase{64, "-9223372036854775808", 10, "9223372036854775808"},
                      ParseCase{64, "-9223372036854775809", 10, nullptr},
                      ParseCase{65, "36893488147419103231", 10, "36893488147419103231"},
                      ParseCase{65, "36893488147419103232", 10, nullptr},
                      ParseCase{128, "340282366920938463463374607431768211455", 10,
                                "340282366920938463463374607431768211455"},
                      ParseCase{128, "340282366920938463463374607431768211456", 10, nullptr},
                      ParseCase{8, "0xFF", 0, "255"}, ParseCase{8, "0x100", 0, nullptr},
                      ParseCase{32, "0xdeadBEEF", 16, "3735928559"},
                      ParseCase{32, "deadbeef", 16, "3735928559"},
                      ParseCase{1, "0000000000000000000000000000000000000001", 10, "1"},
                      ParseCase{8, "0007", 8, "7"}, ParseCase{8, "8", 8, nullptr},
                      ParseCase{8, "12a", 10, nullptr}, ParseCase{8, "", 10, nullptr},
                      ParseCase{8, "-", 10, nullptr}, ParseCase{8, "0x", 0, nullptr},
                      ParseCase{8, " 1", 10, nullptr}, ParseCase{0, "1", 10, nullptr}),
    parseCaseName);

TEST(APIntTest, ParseReportsReason) {
  std::string error;
  EXPECT_TRUE(failed(APInt::fromString(8, "300", 10, &error)));
  EXPECT_EQ(error, "integer literal does not fit in 8 bits");
  // The string still holds the previous message, so the exact comparison also shows that a new
  // error replaces the old text.
  EXPECT_TRUE(failed(APInt::fromString(8, "1z", 10, &error)));
  EXPECT_EQ(error, "invalid digit 'z' in base-10 integer literal");
}

TEST(APIntTest, WideDecimalRoundTrip) {
  const std::string twoTo999 =
      "53575430359313366047421252453000090528070240585276680372187519418517552556246806124659918"
      "94078479290637973364587765734125935726428461570217992288787349287401967283887412115492710"
      "53730253118557093897709107652323749179097063369938377958277197303853145728559823884327108"
      "3830214915826312193418602834034688";
  FailureOr<APInt> value = APInt::fromString(1000, twoTo999, 10);
  ASSERT_TRUE(succeeded(value));
  // 2^999 sets only the sign bit of 1000 bits. The signed reading is therefore -2^999, the
  // negative text fits as well, and 999 bits are too few.
  EXPECT_EQ(*value, APInt::getOneBitSet(1000, 999));
  EXPECT_EQ(value->toString(10, false), twoTo999);
  EXPECT_EQ(value->toString(10, true), "-" + twoTo999);
  EXPECT_TRUE(succeeded(APInt::fromString(1000, "-" + twoTo999, 10)));
  EXPECT_TRUE(failed(APInt::fromString(999, twoTo999, 10)));

  const std::string allOnes =
      "10715086071862673209484250490600018105614048117055336074437503883703510511249361224931983"
      "78815695858127594672917553146825187145285692314043598457757469857480393456777482423098542"
      "10746050623711418779541821530464749835819412673987675591655439460770629145711964776865421"
      "67660429831652624386837205668069375";
  value = APInt::fromString(1000, allOnes, 10);
  ASSERT_TRUE(succeeded(value));
  EXPECT_TRUE(value->isAllOnes());
  EXPECT_EQ(value->toString(16, false), std::string(250, 'F'));
}

// At 6000 bits a value has about 1,806 decimal digits and at 7000 about 2,107, so the widths lie
// on both sides of the switch.
TEST(APIntTest, LongLiteralsOnEitherSideOfTheChunkedReadParse) {
  // About 2,000 decimal digits is where the reading switches to GMP; 36 is
  // the radix with the fewest digits per word.
  for (unsigned width : {700u, 6000u, 6800u, 7000u, 12000u}) {
    std::vector<uint64_t> words;
    // Seeding with the width gives the same words on each run; unsigned overflow wraps modulo 2^64
    // by definition.
    uint64_t state = width;
    for (unsigned i = 0; i < width; i += 64) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      words.push_back(state);
    }
    APInt value(width, words);
    // With the top bit set the value needs exactly width bits, so parsing the same text one bit
    // narrower has to fail.
    value.setBit(width - 1);
    for (unsigned radix : {10u, 36u}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", radix " + std::to_string(radix));
      std::string text = value.toString(radix, false);
      FailureOr<APInt> parsed = APInt::fromString(width, text, radix);
      ASSERT_TRUE(succeeded(parsed));
      EXPECT_EQ(*parsed, value);
      EXPECT_TRUE(failed(APInt::fromString(width - 1, text, radix)));
      // A negative literal may reach a magnitude of 2^(width - 1) at most. The top bit alone is
      // that much, and the lower bits push the value past it.
      EXPECT_TRUE(failed(APInt::fromString(width, "-" + text, radix)));
      FailureOr<APInt> allOnes =
          APInt::fromString(width, APInt::getAllOnes(width).toString(radix, false), radix);
      ASSERT_TRUE(succeeded(allOnes));
      EXPECT_TRUE(allOnes->isAllOnes());
    }
  }
}

} // namespace
