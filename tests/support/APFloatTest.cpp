/*
 * Checks how decimal text and raw bit patterns turn into floating-point values and back, across
 * seven formats from 16 to 128 bits. Nearly all comparisons are made on bit patterns rather than
 * numeric values, so a wrong sign of zero or an error in the last place shows up. Expected
 * patterns come from three sources: hand-written constants, neighbouring values computed in double
 * for the 16-bit formats, and the C library's parsers for the double, x87 and quad formats. Text
 * goes in through `fromDecimal`, which dies on malformed input, or through `fromString`, which
 * reports failure to the caller.
 */
#include "yolt/APFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

// The C library's correctly rounded binary128 parser, the reference for f128.
extern "C" __float128 strtof128(const char *text, char **end);

using namespace yolt;

namespace {

// Malformed text ends the process inside `fromDecimal`, so pass well-formed literals here and use
// `fromString` where a failure is expected.
APInt bitsOf(const fltSemantics &semantics, const char *text) {
  return APFloat::fromDecimal(semantics, text).bitcastToAPInt();
}

// Word 0 holds the least significant 64 bits, which is the whole pattern for formats up to double.
// `high` is meant for the 80-bit and 128-bit formats.
uint64_t low(const APInt &bits) { return bits.getWord(0); }
uint64_t high(const APInt &bits) { return bits.getWord(1); }

TEST(APFloatTest, OnePerFormat) {
  EXPECT_EQ(low(bitsOf(APFloatBase::IEEEhalf(), "1.0")), 0x3C00u);
  EXPECT_EQ(low(bitsOf(APFloatBase::BFloat(), "1.0")), 0x3F80u);
  EXPECT_EQ(low(bitsOf(APFloatBase::IEEEsingle(), "1.0")), 0x3F800000u);
  EXPECT_EQ(low(bitsOf(APFloatBase::IEEEdouble(), "1.0")), 0x3FF0000000000000u);

  // x87 stores the leading 1 of the significand explicitly, so 1.0 has bit 63 set in the low word,
  // with sign and exponent (bias 0x3FFF) in the 16 bits above. Quad leaves that 1 implicit, so its
  // low word is zero.
  APInt x87 = bitsOf(APFloatBase::x87DoubleExtended(), "1.0");
  EXPECT_EQ(x87.getBitWidth(), 80u);
  EXPECT_EQ(low(x87), 0x8000000000000000u);
  EXPECT_EQ(high(x87), 0x3FFFu);

  APInt quad = bitsOf(APFloatBase::IEEEquad(), "1.0");
  EXPECT_EQ(quad.getBitWidth(), 128u);
  EXPECT_EQ(low(quad), 0u);
  EXPECT_EQ(high(quad), 0x3FFF000000000000u);

  APFloat doubleDouble = APFloat::fromDecimal(APFloatBase::PPCDoubleDouble(), "1.0");
  EXPECT_EQ(&doubleDouble.getSemantics(), &APFloatBase::PPCDoubleDouble());
  // The pair keeps its leading double in word 0 and the remainder in word 1. 1.0 is exact in one
  // double, which leaves a zero remainder.
  APInt pair = doubleDouble.bitcastToAPInt();
  EXPECT_EQ(pair, doubleDouble.bitcastToAPIntPPCDoubleDouble());
  EXPECT_EQ(low(pair), 0x3FF0000000000000u);
  EXPECT_EQ(high(pair), 0u);
}

TEST(APFloatTest, BitPatternsRoundTrip) {
  const fltSemantics *formats[] = {&APFloatBase::IEEEhalf(),          &APFloatBase::BFloat(),
                                   &APFloatBase::IEEEsingle(),        &APFloatBase::IEEEdouble(),
                                   &APFloatBase::x87DoubleExtended(), &APFloatBase::IEEEquad(),
                                   &APFloatBase::PPCDoubleDouble()};
  unsigned widths[] = {16, 16, 32, 64, 80, 128, 128};
  for (unsigned i = 0; i != 7; ++i) {
    EXPECT_EQ(APFloatBase::getSizeInBits(*formats[i]), widths[i]);
    // The low `widths[i]` bits count: a 16-bit format gets 0xcdef, x87 gets 0x4321 above the first
    // word. That x87 pattern has a nonzero exponent with bit 63 clear, and the double-double pair
    // has its larger member second, so the test passes only if unusual encodings are stored
    // without being normalized.
    APInt bits(widths[i], {0x0123456789abcdefULL, 0x3fedcba987654321ULL});
    APFloat value(*formats[i], bits);
    EXPECT_EQ(value.bitcastToAPInt(), bits);
    EXPECT_EQ(value, APFloat(*formats[i], bits));
  }
  EXPECT_EQ(low(APFloat(1.5).bitcastToAPInt()), 0x3FF8000000000000u);
  EXPECT_EQ(low(APFloat(1.5f).bitcastToAPInt()), 0x3FC00000u);
}

// The double nearest to 0.1 lies slightly above it, so the remainder is negative (0xbc59...).
// Negating the text must flip the sign of both halves and leave their magnitudes alone, giving
// 0x3c59....
TEST(APFloatTest, DoubleDoubleSplitsTheRemainder) {
  APInt pair = bitsOf(APFloatBase::PPCDoubleDouble(), "0.1");
  EXPECT_EQ(low(pair), std::bit_cast<uint64_t>(0.1));
  // The decimal 0.1 minus the double 0.1, rounded to double.
  EXPECT_EQ(high(pair), 0xbc5999999999999aULL);
  APInt negative = bitsOf(APFloatBase::PPCDoubleDouble(), "-0.1");
  EXPECT_EQ(low(negative), std::bit_cast<uint64_t>(-0.1));
  EXPECT_EQ(high(negative), 0x3c5999999999999aULL);
}

// `bits` is compared with the low word alone, so a case must use a format of at most 64 bits.
struct RoundingCase {
  const fltSemantics &semantics;
  const char *text;
  uint64_t bits;
};

TEST(APFloatTest, RoundsToNearestEven) {
  // Near its maximum, half has steps of 32, so 65520 is the midpoint above 65504 and 65519.99 must
  // stay below. The BFloat pair shows ties going both ways: 1 + 2^-8 falls to the even 0x3F80,
  // while 1 + 3 * 2^-8 rises from 0x3F81 to the even 0x3F82.
  const RoundingCase cases[] = {
      {APFloatBase::IEEEhalf(), "65504", 0x7BFF},
      {APFloatBase::IEEEhalf(), "65519.99", 0x7BFF},
      {APFloatBase::IEEEhalf(), "65520", 0x7C00}, // halfway to 2^16: ties to even, infinity
      {APFloatBase::IEEEhalf(), "5.9604644775390625e-8", 0x0001},
      {APFloatBase::IEEEhalf(), "2.98023223876953125e-8", 0x0000}, // half the least subnormal
      {APFloatBase::IEEEhalf(), "2.98023223876953126e-8", 0x0001},
      {APFloatBase::IEEEhalf(), "6.1035156e-5", 0x0400}, // rounds up to the least normal
      {APFloatBase::IEEEhalf(), "-0.0", 0x8000},
      {APFloatBase::IEEEhalf(), "1e-30000", 0x0000},
      {APFloatBase::IEEEhalf(), "-1e30000", 0xFC00},
      // Just above and below the midpoint between 1 and the next half: a
      // double in between would round both to the midpoint.
      {APFloatBase::IEEEhalf(), "1.000488281250000000867361737988403547205962240695953369140625",
       0x3C01},
      {APFloatBase::IEEEhalf(), "1.000488281249999999132638262011596452794037759304046630859375",
       0x3C00},
      {APFloatBase::BFloat(), "1.00390625", 0x3F80},
      {APFloatBase::BFloat(), "1.01171875", 0x3F82},
      {APFloatBase::BFloat(), "3.3895313892515355e38", 0x7F7F},
      {APFloatBase::IEEEsingle(), "1e39", 0x7F800000},
      {APFloatBase::IEEEsingle(), "1e-50", 0},
      {APFloatBase::IEEEsingle(), "1.4e-45", 0x00000001},
      {APFloatBase::IEEEdouble(), "1e400", 0x7FF0000000000000},
      {APFloatBase::IEEEdouble(), "-1e400", 0xFFF0000000000000},
      {APFloatBase::IEEEdouble(), "1e-400", 0},
      {APFloatBase::IEEEdouble(), "4.9406564584124654e-324", 1},
      {APFloatBase::IEEEdouble(), "+.5", 0x3FE0000000000000},
      {APFloatBase::IEEEdouble(), "2.", 0x4000000000000000},
  };
  for (const RoundingCase &c : cases) {
    std::string error;
    // Text out of the format's range is still a success: it yields infinity or a zero, as 1e400
    // and 1e-400 do for double.
    FailureOr<APFloat> value = APFloat::fromString(c.semantics, c.text, &error);
    ASSERT_TRUE(succeeded(value)) << c.text << ": " << error;
    EXPECT_EQ(low(value->bitcastToAPInt()), c.bits) << c.text;
  }
}

/// Every finite value of a 16-bit format reads back from its decimal, and
/// every midpoint between neighbours rounds to the even one, or to the nearer
/// one once nudged off the midpoint.
void checkAllHalves(const fltSemantics &semantics, unsigned exponentMask) {
  // Enough digits to print every double involved exactly.
  char text[256];
  // The decimal stays in the shared `text` buffer, so a failing assertion prints the input that
  // was parsed last.
  auto parse = [&](double value) {
    std::snprintf(text, sizeof(text), "%.160g", value);
    return low(APFloat::fromDecimal(semantics, text).bitcastToAPInt());
  };
  // Counting the pattern up from zero visits the non-negative values in increasing order, so `bits
  // + 1` is the next larger neighbour. Negative values are covered by `-value` with bit 15 set.
  for (uint64_t bits = 0; (bits & exponentMask) != exponentMask; ++bits) {
    double value = APFloat(semantics, APInt(16, bits)).convertToDouble();
    ASSERT_EQ(parse(value), bits) << text;
    ASSERT_EQ(parse(-value), bits | 0x8000) << text;
    double next = APFloat(semantics, APInt(16, bits + 1)).convertToDouble();
    // The largest finite value has no finite neighbour above it, so a midpoint cannot be computed;
    // for half, the 65520 case in the table covers that boundary.
    if (std::isinf(next))
      break;
    // Both neighbours have few significant bits, so the midpoint is exact in double. For half
    // 0x3C00 it is 1.00048828125, which ties to 0x3C00; the next midpoint, above 0x3C01, ties to
    // 0x3C02.
    double middle = value + (next - value) / 2;
    uint64_t even = (bits & 1) ? bits + 1 : bits;
    ASSERT_EQ(parse(middle), even) << text;
    ASSERT_EQ(parse(std::nextafter(middle, 0.0)), bits) << text;
    ASSERT_EQ(parse(std::nextafter(middle, INFINITY)), bits + 1) << text;
  }
}

// The mask is the format's exponent field, which is all ones for infinity and NaN: five bits for
// half, eight for BFloat.
TEST(APFloatTest, HalfRoundingIsExact) { checkAllHalves(APFloatBase::IEEEhalf(), 0x7C00); }
TEST(APFloatTest, BFloatRoundingIsExact) { checkAllHalves(APFloatBase::BFloat(), 0x7F80); }

/// Random decimals across the whole exponent range, checked against the C
/// library's correctly rounded parsers.
TEST(APFloatTest, ExtendedFormatsMatchTheCLibrary) {
  // A fixed seed makes a failure repeat with the same inputs.
  std::mt19937_64 random(7);
  for (int i = 0; i != 1000; ++i) {
    std::string text = (random() & 1) ? "-" : "";
    unsigned digits = 1 + random() % 40;
    for (unsigned d = 0; d != digits; ++d) {
      text.push_back(static_cast<char>('0' + random() % 10));
      if (d == 0)
        text.push_back('.');
    }
    text += 'e';
    // Exponents run from -4980 to 4979, slightly past both ends of the x87 and quad ranges, so
    // overflow to infinity and underflow to zero are reached too.
    text += std::to_string(static_cast<int>(random() % 9960) - 4980);

    long double reference = std::strtold(text.c_str(), nullptr);
    uint64_t words[2] = {0, 0};
    // An x87 `long double` has 10 bytes of value followed by padding whose content is unspecified.
    // Copying just those bytes into zeroed words keeps the upper 48 bits of `words[1]` zero for
    // the comparison.
    std::memcpy(words, &reference, 10);
    APInt x87 = bitsOf(APFloatBase::x87DoubleExtended(), text.c_str());
    ASSERT_EQ(low(x87), words[0]) << text;
    ASSERT_EQ(high(x87), words[1]) << text;

    __float128 quadReference = strtof128(text.c_str(), nullptr);
    std::memcpy(words, &quadReference, 16);
    APInt quad = bitsOf(APFloatBase::IEEEquad(), text.c_str());
    ASSERT_EQ(low(quad), words[0]) << text;
    ASSERT_EQ(high(quad), words[1]) << text;

    // About one exponent in sixteen falls within double's range, so most of these comparisons are
    // of infinities and zeros.
    double doubleReference = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(low(bitsOf(APFloatBase::IEEEdouble(), text.c_str())),
              std::bit_cast<uint64_t>(doubleReference))
        << text;
  }
}

TEST(APFloatTest, LongInputsKeepTheirRounding) {
  // 1 + 2^-11 is the midpoint between two halves; digits far past those that
  // are kept still decide the direction.
  std::string midpoint = "1.00048828125";
  EXPECT_EQ(low(bitsOf(APFloatBase::IEEEhalf(), (midpoint + std::string(20000, '0')).c_str())),
            0x3C00u);
  EXPECT_EQ(
      low(bitsOf(APFloatBase::IEEEhalf(), (midpoint + std::string(20000, '0') + "1").c_str())),
      0x3C01u);
  // The digits alone stand for 10^20000, far beyond half's range, so the exponent has to be
  // combined with the digit count before overflow is judged.
  EXPECT_EQ(
      low(bitsOf(APFloatBase::IEEEhalf(), ("1" + std::string(20000, '0') + "e-20000").c_str())),
      0x3C00u);
}

TEST(APFloatTest, SpecialValues) {
  struct Case {
    const char *text;
    bool infinity, nan, negative, zero;
  };
  const Case cases[] = {{"inf", true, false, false, false}, {"-Infinity", true, false, true, false},
                        {"nan", false, true, false, false}, {"-0", false, false, true, true},
                        {"0", false, false, false, true},   {"-2.5", false, false, true, false}};
  const fltSemantics *formats[] = {&APFloatBase::IEEEhalf(),          &APFloatBase::BFloat(),
                                   &APFloatBase::IEEEsingle(),        &APFloatBase::IEEEdouble(),
                                   &APFloatBase::x87DoubleExtended(), &APFloatBase::IEEEquad(),
                                   &APFloatBase::PPCDoubleDouble()};
  for (const fltSemantics *format : formats) {
    for (const Case &c : cases) {
      APFloat value = APFloat::fromDecimal(*format, c.text);
      EXPECT_EQ(value.isInfinity(), c.infinity) << c.text;
      EXPECT_EQ(value.isNaN(), c.nan) << c.text;
      EXPECT_EQ(value.isFinite(), !c.infinity && !c.nan) << c.text;
      EXPECT_EQ(value.isNegative(), c.negative) << c.text;
      EXPECT_EQ(value.isZero(), c.zero) << c.text;
      // NaN compares unequal to itself, so it is left out. Since -0.0 equals 0.0 here, the sign of
      // zero rests on the `isNegative` check above.
      if (!c.nan) {
        EXPECT_EQ(value.convertToDouble(), std::strtod(c.text, nullptr)) << c.text;
      }
    }
  }
  EXPECT_EQ(low(bitsOf(APFloatBase::IEEEsingle(), "inf")), 0x7F800000u);
  EXPECT_EQ(low(bitsOf(APFloatBase::IEEEhalf(), "nan")), 0x7E00u);
  APInt x87Infinity = bitsOf(APFloatBase::x87DoubleExtended(), "inf");
  EXPECT_EQ(low(x87Infinity), 0x8000000000000000u);
  EXPECT_EQ(high(x87Infinity), 0x7FFFu);
  EXPECT_TRUE(APFloat(APFloatBase::IEEEhalf(), APInt(16, 1)).isDenormal());
}

TEST(APFloatTest, RejectsMalformedText) {
  // The whole text must be a number: surrounding spaces, a suffix, hexadecimal, or a missing digit
  // in mantissa or exponent each make it fail.
  for (const char *text : {"", "-", "abc", "1e", "1e+", "1.2.3", "--1", " 1", "1 ", "0x10", ".",
                           "1f", "infinite", "e5"}) {
    std::string error;
    EXPECT_TRUE(failed(APFloat::fromString(APFloatBase::IEEEdouble(), text, &error))) << text;
    EXPECT_NE(error.find("invalid floating-point literal"), std::string::npos) << text;
    EXPECT_TRUE(failed(APFloat::fromString(APFloatBase::IEEEhalf(), text))) << text;
  }
}

TEST(APFloatDeathTest, MisuseIsFatal) {
  EXPECT_DEATH(APFloat::fromDecimal(APFloatBase::IEEEdouble(), "x"),
               "invalid floating-point literal 'x'");
  // The pattern's width must equal the format's size; a wider one is not cut down.
  EXPECT_DEATH(APFloat(APFloatBase::IEEEsingle(), APInt(64, 0)), "a 64-bit pattern");
}

TEST(APFloatTest, Conversions) {
  EXPECT_EQ(APFloat(APFloatBase::IEEEhalf(), APInt(16, 0x3C01)).convertToDouble(), 1.0009765625);
  EXPECT_EQ(APFloat(APFloatBase::BFloat(), APInt(16, 0xC040)).convertToFloat(), -3.0f);
  EXPECT_EQ(APFloat::fromDecimal(APFloatBase::x87DoubleExtended(), "1.5").convertToDouble(), 1.5);
  // -1e-310 is a normal number in quad but subnormal in double, so the conversion has to round at
  // a reduced precision.
  EXPECT_EQ(APFloat::fromDecimal(APFloatBase::IEEEquad(), "-1e-310").convertToDouble(), -1e-310);
  EXPECT_EQ(APFloat::fromDecimal(APFloatBase::PPCDoubleDouble(), "0.1").convertToDouble(), 0.1);
  EXPECT_EQ(APFloat(0.25f).convertToFloat(), 0.25f);
}

TEST(APFloatTest, ShortestPrinting) {
  EXPECT_EQ(APFloat(0.1).toShortestString(), "0.1");
  EXPECT_EQ(APFloat(1e20).toShortestString(), "1e+20");
  EXPECT_EQ(APFloat(2.0).toShortestString(), "2");
  EXPECT_EQ(APFloat(-0.0).toShortestString(), "-0");
  EXPECT_EQ(APFloat(1.5f).toShortestString(), "1.5");
  // Shortest means the fewest digits that read back in the value's own format; 0.1f widened to
  // double first would need 0.10000000149011612.
  EXPECT_EQ(APFloat(0.1f).toShortestString(), "0.1");
  EXPECT_EQ(APFloat(3.4028235e38f).toShortestString(), "3.4028235e+38");
  EXPECT_EQ(APFloat(5e-324).toShortestString(), "5e-324");
}

TEST(APFloatTest, HashFollowsBits) {
  EXPECT_EQ(hash_value(APFloat(1.0)),
            hash_value(APFloat::fromDecimal(APFloatBase::IEEEdouble(), "1")));
  // Equality follows format and bits, unlike the built-in `==`, under which both of these pairs
  // are equal.
  EXPECT_NE(APFloat(0.0), APFloat(-0.0));
  EXPECT_NE(APFloat(1.0f), APFloat(1.0));
}

} // namespace
