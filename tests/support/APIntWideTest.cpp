// APInt at the largest widths: memory and time follow the stored words, and
// long literals convert exactly in both directions.

#include "yolt/APInt.h"

#include <gtest/gtest.h>

#include <string>

using namespace yolt;

namespace {

// Staying one bit below the limit leaves room to extend by exactly one bit.
constexpr unsigned Huge = APInt::MaxBitWidth - 1;

TEST(APIntWideTest, SmallValuesOfHugeWidthStoreOneWord) {
  APInt one(Huge, 1);
  APInt minusOne(Huge, uint64_t(-1), /*isSigned=*/true);
  APInt minusFive = -APInt(Huge, 5);
  // Words above the stored one merely repeat the sign, so they are implied. Memory then depends on
  // the value and not on the width.
  for (const APInt *value : {&one, &minusOne, &minusFive})
    EXPECT_EQ(value->getStoredWords().size(), 1u);
  // Pins the object size, so a new member that enlarges each value fails here.
  EXPECT_EQ(sizeof(APInt), 16u);

  unsigned top = one.getNumWords() - 1;
  // The top word is partly used, and its bits beyond the width must read as zero even when the
  // fill is all ones. The formula requires Huge not to be a multiple of 64.
  uint64_t topMask = (uint64_t(1) << (Huge % 64)) - 1;
  EXPECT_EQ(one.getWord(top), 0u);
  EXPECT_EQ(minusOne.getWord(top), topMask);
  EXPECT_EQ(minusFive.getWord(0), uint64_t(-5));
  EXPECT_EQ(minusFive.getWord(top), topMask);

  EXPECT_TRUE(minusOne.isAllOnes());
  EXPECT_EQ(minusOne.countPopulation(), Huge);
  EXPECT_EQ(minusOne.countLeadingOnes(), Huge);
  // -5 ends in the bits 011 with ones above them: three low bits lie outside the leading run, and
  // two ones trail.
  EXPECT_EQ(minusFive.countLeadingOnes(), Huge - 3);
  EXPECT_EQ(minusFive.countTrailingOnes(), 2u);
  EXPECT_EQ(minusFive.getSExtValue(), -5);
  EXPECT_EQ(one.countLeadingZeros(), Huge - 1);
  EXPECT_EQ(one.getActiveWords(), 1u);
  EXPECT_EQ(minusOne.getActiveWords(), one.getNumWords());
  EXPECT_TRUE(minusFive.slt(one));
  EXPECT_TRUE(minusFive.ugt(one));
  EXPECT_EQ(minusFive + APInt(Huge, 5), APInt(Huge, 0));
  // 1 - 2 borrows through the whole width, yet the result has to equal the -1 built directly,
  // whose upper words are implied.
  EXPECT_EQ(one - APInt(Huge, 2), minusOne);
  EXPECT_EQ(~minusOne, APInt(Huge, 0));

  EXPECT_EQ(minusFive.toString(10, true), "-5");
  EXPECT_EQ(minusFive.toString(16, true), "-5");
  FailureOr<APInt> parsed = APInt::fromString(Huge, "-5", 10);
  ASSERT_TRUE(succeeded(parsed));
  EXPECT_EQ(*parsed, minusFive);
  // Equal values must hash alike whichever way they were made; here one was parsed and the other
  // negated.
  EXPECT_EQ(hash_value(*parsed), hash_value(minusFive));
  EXPECT_NE(hash_value(minusFive), hash_value(-APInt(Huge, 6)));
}

TEST(APIntWideTest, WidthChangesKeepTheFillImplicit) {
  APInt minusFive(200, uint64_t(-5), /*isSigned=*/true);
  APInt wide = minusFive.sext(APInt::MaxBitWidth);
  EXPECT_EQ(wide.getStoredWords().size(), 1u);
  EXPECT_EQ(wide.getSExtValue(), -5);
  EXPECT_EQ(wide.trunc(200), minusFive);
  // 65 bits span two words, but the second only repeats the sign of -5, so truncation must keep
  // the short form.
  EXPECT_EQ(wide.trunc(65).getStoredWords().size(), 1u);
  EXPECT_EQ(APInt(Huge, 7).zext(APInt::MaxBitWidth).getStoredWords().size(), 1u);

  // A value that reaches the top word stores all words; one just below the
  // sign bit extends like any other.
  APInt signMin = APInt::getSignedMinValue(Huge);
  // The lower words are zero, but the set top bit differs from a zero fill, and a fill of ones
  // would be wrong for the words below.
  EXPECT_EQ(signMin.getStoredWords().size(), signMin.getNumWords());
  EXPECT_TRUE(signMin.isSignMask());
  // The extension adds one bit, a copy of the sign, which gives two leading ones.
  EXPECT_EQ(signMin.sext(APInt::MaxBitWidth).countLeadingOnes(), 2u);
  EXPECT_EQ(-signMin, signMin);
}

/// `pattern` repeated to `length` characters.
std::string repeat(const std::string &pattern, size_t length) {
  std::string text;
  text.reserve(length);
  // Appends whole patterns and trims the excess afterwards. The pattern must not be empty, or the
  // loop would never end.
  while (text.size() < length)
    text += pattern;
  text.resize(length);
  return text;
}

TEST(APIntWideTest, MillionHexDigitsConvertExactly) {
  // Every group of 16 digits, counted from the least significant end, is one
  // word.
  const size_t digits = 1000000;
  std::string text = repeat("FEDCBA9876543210", digits);
  FailureOr<APInt> value = APInt::fromString(unsigned(digits * 4), text, 16);
  ASSERT_TRUE(succeeded(value));
  // 1,000,000 is a multiple of 16, so the text is 62,500 complete words and the pattern is not cut
  // short.
  ASSERT_EQ(value->getStoredWords().size(), digits / 16);
  for (uint64_t word : value->getStoredWords())
    ASSERT_EQ(word, 0xFEDCBA9876543210u);
  EXPECT_EQ(value->toString(16, false), text);
  // The leading digit F sets the top bit, so all 4,000,000 bits are needed and one fewer must be
  // refused.
  EXPECT_TRUE(failed(APInt::fromString(unsigned(digits * 4 - 1), text, 16)));

  // Through decimal and back.
  FailureOr<APInt> again = APInt::fromString(unsigned(digits * 4), value->toString(10, false), 10);
  ASSERT_TRUE(succeeded(again));
  EXPECT_EQ(*again, *value);
}

TEST(APIntWideTest, MillionDecimalDigitsConvertExactly) {
  // 10^n has n trailing zero bits and floor(n log2 10) + 1 bits in all, and
  // is one more than n nines.
  const size_t n = 1000000;
  // 1,000,000 * log2(10) is about 3,321,928.09, so the power needs 3,321,929 bits.
  const unsigned bits = 3321929;
  std::string power = "1" + std::string(n, '0');
  std::string nines(n, '9');
  FailureOr<APInt> tenToN = APInt::fromString(bits, power, 10);
  FailureOr<APInt> justBelow = APInt::fromString(bits, nines, 10);
  ASSERT_TRUE(succeeded(tenToN));
  ASSERT_TRUE(succeeded(justBelow));
  EXPECT_EQ(tenToN->countTrailingZeros(), n);
  EXPECT_EQ(tenToN->getActiveBits(), bits);
  // Adding one to the nines carries through every decimal digit, tying the two separately parsed
  // numbers together without using toString.
  EXPECT_EQ(*justBelow + APInt(bits, 1), *tenToN);
  EXPECT_EQ(tenToN->toString(10, false), power);
  EXPECT_EQ(justBelow->toString(10, false), nines);

  std::string error;
  EXPECT_TRUE(failed(APInt::fromString(bits - 1, power, 10, &error)));
  EXPECT_EQ(error, "integer literal does not fit in 3321928 bits");
  // Far too long for the width: rejected before any conversion.
  EXPECT_TRUE(failed(APInt::fromString(64, nines, 10, &error)));
  EXPECT_EQ(error, "integer literal does not fit in 64 bits");
}

TEST(APIntWideTest, LeadingZerosDoNotCount) {
  // The range check has to count significant digits only, since the length of these texts says
  // nothing about whether they fit in 8 bits.
  std::string zeros(500000, '0');
  struct Case {
    std::string text;
    unsigned radix;
    int64_t value;
  };
  for (const Case &c :
       {Case{zeros + "127", 10, 127}, Case{"-" + zeros + "128", 10, -128},
        Case{zeros + "7f", 16, 127}, Case{"-" + zeros + "80", 16, -128}, Case{zeros, 10, 0}}) {
    FailureOr<APInt> value = APInt::fromString(8, c.text, c.radix);
    // Prints the expected number, because the text itself is half a million characters long.
    ASSERT_TRUE(succeeded(value)) << c.value;
    EXPECT_EQ(value->getSExtValue(), c.value);
  }
  // 256, which is hexadecimal 100, is the first value too large for 8 bits, so the zeros must not
  // hide an overflow either.
  EXPECT_TRUE(failed(APInt::fromString(8, zeros + "256", 10)));
  EXPECT_TRUE(failed(APInt::fromString(8, zeros + "100", 16)));
}

} // namespace
