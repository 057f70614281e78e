//===- APFloat.cpp - Floating-point values of every IR format -------------===//

#include "yolt/APFloat.h"
#include "yolt/ErrorHandling.h"
#include "yolt/Hashing.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

using namespace yolt;

using Kind = fltSemantics::Kind;
using uint128 = unsigned __int128;

// Converts floating-point values between decimal text, raw bit patterns and native float or
// double, for seven formats. Each value is a pointer to one of these constants plus an integer
// holding its bits, so conversions and classification go through integer arithmetic on a layout
// built from the constant. Text is first split into digits and a decimal exponent; f32 and f64
// then try the standard library's parser, while the other formats, and whatever that parser does
// not accept, go through an exact big-integer quotient that is rounded once. A double-double is
// two doubles with the leading one in the low 64 bits, so it takes its own branch wherever a
// single layout would be needed.
const fltSemantics APFloatBase::semIEEEhalf = {Kind::IEEEhalf, 16, 5, 10};
const fltSemantics APFloatBase::semBFloat = {Kind::BFloat, 16, 8, 7};
const fltSemantics APFloatBase::semIEEEsingle = {Kind::IEEEsingle, 32, 8, 23};
const fltSemantics APFloatBase::semIEEEdouble = {Kind::IEEEdouble, 64, 11, 52};
// The 64 significand bits include the integer bit, which the other formats leave implicit: 1 + 15
// + 64 = 80.
const fltSemantics APFloatBase::semX87DoubleExtended = {Kind::x87DoubleExtended, 80, 15, 64};
const fltSemantics APFloatBase::semIEEEquad = {Kind::IEEEquad, 128, 15, 112};
// The exponent and significand widths here do not describe the stored bits, as 1 + 11 + 106 is not
// 128. Code must branch on this format before it asks for a layout.
const fltSemantics APFloatBase::semPPCDoubleDouble = {Kind::PPCDoubleDouble, 128, 11, 106};

namespace {

//===----------------------------------------------------------------------===//
// Binary interchange layout
//===----------------------------------------------------------------------===//

int bitLength(uint128 value) {
  // Zero has length 0, because counting the leading zeros of a zero 64-bit word gives 64.
  uint64_t high = static_cast<uint64_t>(value >> 64);
  if (high)
    return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<uint64_t>(value));
}

/// The layout of a single binary format: sign, exponent field and stored
/// significand, with x87's integer bit stored explicitly.
struct Layout {
  unsigned exponentBits;
  unsigned storedBits;
  bool explicitIntegerBit;

  // Fails an assertion for a double-double, so callers handle that format first.
  static Layout of(const fltSemantics &semantics) {
    assert(semantics.kind != Kind::PPCDoubleDouble && "double-double has no single layout");
    return {semantics.exponentBits, semantics.significandBits,
            semantics.kind == Kind::x87DoubleExtended};
  }
  static Layout ofDouble() { return of(APFloatBase::IEEEdouble()); }

  // For x87 this is 63 of the 64 stored bits, which makes the precision 64; for half it is 10,
  // with a precision of 11.
  unsigned fractionBits() const { return storedBits - (explicitIntegerBit ? 1 : 0); }
  /// Significand bits including the leading one.
  unsigned precision() const { return fractionBits() + 1; }
  // Half has 5 exponent bits, so the bias is 15, normal exponents run from -14 to 15, and field 31
  // is kept for infinities and NaNs.
  int bias() const { return (1 << (exponentBits - 1)) - 1; }
  int minExponent() const { return 1 - bias(); }
  int maxExponent() const { return bias(); }
  unsigned maxField() const { return (1u << exponentBits) - 1; }
  uint128 integerBit() const { return uint128(1) << fractionBits(); }

  // The parts are combined without masking, so `exponentField` and `stored` must already fit their
  // fields. Half 1.0 is field 15 with nothing stored: 15 << 10 = 0x3C00.
  uint128 assemble(bool negative, unsigned exponentField, uint128 stored) const {
    return (uint128(negative) << (exponentBits + storedBits)) |
           (uint128(exponentField) << storedBits) | stored;
  }
  bool sign(uint128 bits) const { return (bits >> (exponentBits + storedBits)) & 1; }
  unsigned exponentField(uint128 bits) const {
    return static_cast<unsigned>(bits >> storedBits) & maxField();
  }
  uint128 fraction(uint128 bits) const { return bits & (integerBit() - 1); }
  uint128 stored(uint128 bits) const { return bits & ((uint128(1) << storedBits) - 1); }

  // In half this gives 0x7C00. x87 also needs its integer bit set, or `isInfinity` would not
  // recognise the result.
  uint128 infinity(bool negative) const {
    return assemble(negative, maxField(), explicitIntegerBit ? integerBit() : 0);
  }
  uint128 quietNaN(bool negative) const {
    // The top fraction bit marks a NaN as quiet and keeps the fraction nonzero, which is what
    // tells it from an infinity. In half this gives 0x7E00.
    uint128 quiet = uint128(1) << (fractionBits() - 1);
    return assemble(negative, maxField(), quiet | (explicitIntegerBit ? integerBit() : 0));
  }
  uint128 zero(bool negative) const { return assemble(negative, 0, 0); }

  bool isInfinity(uint128 bits) const {
    if (exponentField(bits) != maxField() || fraction(bits) != 0)
      return false;
    // An x87 pattern with the top exponent field, a zero fraction and a clear integer bit is not
    // an infinity, and so `isNaN` reports it as a NaN.
    return !explicitIntegerBit || (bits & integerBit());
  }
  bool isNaN(uint128 bits) const { return exponentField(bits) == maxField() && !isInfinity(bits); }
  bool isZero(uint128 bits) const { return exponentField(bits) == 0 && stored(bits) == 0; }
  bool isDenormal(uint128 bits) const { return exponentField(bits) == 0 && stored(bits) != 0; }

  /// The value (q + a sticky fraction) * 2^-shift, rounded to nearest with
  /// ties to even, where `sticky` says that the exact value lies strictly above
  /// q * 2^-shift (but below (q + 1) * 2^-shift).
  uint128 round(bool negative, uint128 q, int shift, bool sticky) const {
    // The leading bit of `q` fixes the exponent below, so zero has to leave first. This return
    // ignores `sticky`; `roundRational` passes a quotient with its top bits set and never gets
    // here with a remainder.
    if (q == 0)
      return zero(negative);
    int length = bitLength(q);
    // The leading bit of `q` weighs 2^(length - 1), and scaling by 2^-shift gives the value's
    // exponent. For 0.1 in half, q = 13107 has 14 bits and shift = 17, so the exponent is -4.
    int exponent = length - 1 - shift;
    int keep = static_cast<int>(precision());
    // Subnormals share one exponent, so each step below the smallest normal exponent costs one bit
    // of precision. Half 2^-24 has exponent -24, ten below -14, and keeps 11 - 10 = 1 bit.
    if (exponent < minExponent())
      keep -= minExponent() - exponent;
    int drop = length - keep;
    uint128 kept;
    // All bits of `q` fit, so nothing is rounded and `sticky` is not looked at. A caller with a
    // sticky remainder must therefore supply more bits than the precision, as `roundRational`
    // does.
    if (drop <= 0) {
      kept = q << -drop;
    } else if (drop > length) {
      // Below half the smallest subnormal.
      return zero(negative);
    } else {
      // Shifting a 128-bit value by 128 is undefined, hence the special case. When `drop` equals
      // `length` nothing is kept, but the value may still round up to the smallest subnormal.
      kept = drop == 128 ? 0 : q >> drop;
      bool roundBit = (q >> (drop - 1)) & 1;
      bool lowerBits = sticky || (drop >= 2 && (q & ((uint128(1) << (drop - 1)) - 1)) != 0);
      // Above half rounds up, and an exact tie rounds up only when the kept part is odd. In half,
      // 2049 keeps 1024 and stays 2048, while 2051 keeps 1025 and becomes 2052.
      if (roundBit && (lowerBits || (kept & 1)))
        ++kept;
    }
    if (exponent < minExponent()) {
      // A subnormal; rounding up into the integer bit gives the smallest
      // normal, whose exponent field is 1.
      unsigned field = (kept & integerBit()) ? 1 : 0;
      uint128 storedValue = explicitIntegerBit ? kept : kept & (integerBit() - 1);
      return assemble(negative, field, storedValue);
    }
    // Rounding up can carry into a new bit. In half, 4095 keeps 2047, rounds to 2048 = 1 << 11,
    // and is renormalised to 1024 with the exponent raised from 11 to 12, giving 4096.
    if (kept >> precision()) {
      kept >>= 1;
      ++exponent;
    }
    // This test follows the carry, since rounding alone can overflow. In half, 65520 lies midway
    // above the largest finite value 65504; it rounds up to exponent 16 and so becomes infinity.
    if (exponent > maxExponent())
      return infinity(negative);
    uint128 storedValue = explicitIntegerBit ? kept : kept & (integerBit() - 1);
    return assemble(negative, static_cast<unsigned>(exponent + bias()), storedValue);
  }
};

// Only the two low words are read, which covers the widest format here.
uint128 toUint128(const APInt &bits) {
  uint128 value = bits.getWord(0);
  if (bits.getNumWords() > 1)
    value |= uint128(bits.getWord(1)) << 64;
  return value;
}

// Two words are passed for every width, so for narrow formats `value` must have no bits set at or
// above `width`.
APInt fromUint128(unsigned width, uint128 value) {
  uint64_t words[2] = {static_cast<uint64_t>(value), static_cast<uint64_t>(value >> 64)};
  return APInt(width, ArrayRef<uint64_t>(words, 2));
}

//===----------------------------------------------------------------------===//
// Exact decimal to binary conversion
//===----------------------------------------------------------------------===//

/// A natural number in 64-bit words, least significant first, without zero
/// top words.
struct Natural {
  std::vector<uint64_t> words;

  bool isZero() const { return words.empty(); }
  size_t bitLength() const {
    return words.empty() ? 0 : words.size() * 64 - std::countl_zero(words.back());
  }
  void trim() {
    while (!words.empty() && words.back() == 0)
      words.pop_back();
  }
  // The product and carry cannot overflow 128 bits: (2^64 - 1)^2 + (2^64 - 1) is below 2^128. On
  // an empty number the loop does nothing and the carry alone becomes the first word, which is how
  // digits enter a zero.
  void mulAdd(uint64_t multiplier, uint64_t addend) {
    uint64_t carry = addend;
    for (uint64_t &word : words) {
      uint128 product = uint128(word) * multiplier + carry;
      word = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    if (carry)
      words.push_back(carry);
    // A zero multiplier leaves zero words behind, which must go to keep the top word nonzero.
    trim();
  }
  void shiftLeft(size_t bits) {
    if (words.empty() || bits == 0)
      return;
    size_t wordShift = bits / 64;
    unsigned bitShift = bits % 64;
    words.insert(words.begin(), wordShift, 0);
    // A whole-word shift skips this loop, because `64 - bitShift` would then be 64, an undefined
    // shift.
    if (bitShift) {
      uint64_t carry = 0;
      for (size_t i = wordShift; i != words.size(); ++i) {
        uint64_t next = words[i] >> (64 - bitShift);
        words[i] = (words[i] << bitShift) | carry;
        carry = next;
      }
      if (carry)
        words.push_back(carry);
    }
  }
  void shiftRightOne() {
    for (size_t i = 0; i != words.size(); ++i)
      words[i] = (words[i] >> 1) | (i + 1 < words.size() ? words[i + 1] << 63 : 0);
    trim();
  }
  /// *this -= other, which must not be larger.
  void subtract(const Natural &other) {
    uint64_t borrow = 0;
    for (size_t i = 0; i != words.size(); ++i) {
      uint64_t rhs = i < other.words.size() ? other.words[i] : 0;
      uint64_t difference = words[i] - rhs;
      // A word can borrow in two ways: the words themselves differ the wrong way, or they are
      // equal and the incoming borrow takes the difference below zero.
      uint64_t borrowOut = (words[i] < rhs) | (difference < borrow);
      words[i] = difference - borrow;
      borrow = borrowOut;
    }
    assert(!borrow && "subtracting a larger number");
    trim();
  }
  friend int compare(const Natural &lhs, const Natural &rhs) {
    // Comparing lengths first is valid only because neither number has zero top words, so each
    // operation must keep them trimmed.
    if (lhs.words.size() != rhs.words.size())
      return lhs.words.size() < rhs.words.size() ? -1 : 1;
    for (size_t i = lhs.words.size(); i-- > 0;)
      if (lhs.words[i] != rhs.words[i])
        return lhs.words[i] < rhs.words[i] ? -1 : 1;
    return 0;
  }
  static Natural powerOfTen(unsigned exponent) {
    Natural result{{1}};
    // 10^19 is the largest power of ten that fits in 64 bits, so the exponent is used up 19 at a
    // time. For 10^40 that is two large factors and a rest of 100.
    for (; exponent >= 19; exponent -= 19)
      result.mulAdd(10000000000000000000ULL, 0);
    uint64_t rest = 1;
    while (exponent--)
      rest *= 10;
    result.mulAdd(rest, 0);
    return result;
  }
};

/// A positive rational numerator / denominator.
struct Rational {
  Natural numerator;
  Natural denominator;
};

/// Rounds `value` to `layout`; the result is as if the exact quotient were
/// rounded once.
uint128 roundRational(const Layout &layout, bool negative, Rational value) {
  // Zero has no leading bit to scale by, so it is answered before the shift is computed.
  if (value.numerator.isZero())
    return layout.zero(negative);
  int precision = static_cast<int>(layout.precision());
  // Scale so that the quotient has precision + 3 or + 4 bits: enough for the
  // kept bits, the rounding bit and one guard bit; the remainder is sticky.
  long shift = precision + 3 - static_cast<long>(value.numerator.bitLength()) +
               static_cast<long>(value.denominator.bitLength());
  // Either side may be shifted, since only the ratio counts. For 0.1 in half the shift is 11 + 3 -
  // 1 + 4 = 17, giving 131072 / 10.
  if (shift > 0)
    value.numerator.shiftLeft(static_cast<size_t>(shift));
  else
    value.denominator.shiftLeft(static_cast<size_t>(-shift));
  unsigned quotientBits = static_cast<unsigned>(precision + 4);
  Natural divisor = value.denominator;
  divisor.shiftLeft(quotientBits - 1);
  uint128 q = 0;
  // Binary long division, highest quotient bit first. At step `i` the divisor is the denominator
  // times 2^i, and the numerator shrinks to the remainder. 131072 / 10 gives 13107 with remainder
  // 2, which makes the result sticky.
  for (unsigned i = quotientBits; i-- > 0;) {
    if (compare(value.numerator, divisor) >= 0) {
      value.numerator.subtract(divisor);
      q |= uint128(1) << i;
    }
    divisor.shiftRightOne();
  }
  // `shift` undoes the scaling and may be negative. In the 0.1 example, 13107 loses 3 bits to
  // become 1638, and the half pattern is 0x2E66.
  return layout.round(negative, q, static_cast<int>(shift), !value.numerator.isZero());
}

/// A decimal number split into its parts: the value is digits * 10^exponent.
struct Decimal {
  enum class Class { Finite, Infinity, NaN } cls = Class::Finite;
  bool negative = false;
  // Holds no leading zeros, so an empty string means the value is zero whatever the exponent says.
  std::string digits;
  long exponent = 0;
  /// Digits beyond those kept that are not all zero.
  bool truncatedNonZero = false;
};

// Enough digits to decide the rounding of every halfway case of the widest
// format (binary128 needs about 11500 significant digits); the rest only
// matter through whether they are zero.
constexpr size_t MaxSignificantDigits = 12000;
// Decimal magnitudes past these bounds overflow or underflow every format.
constexpr long MaxDecimalMagnitude = 4940;
// The limits leave slack around binary128, whose largest value is about 1.19e4932 and smallest
// subnormal about 6.5e-4966. They also bound the powers of ten built during conversion, so a wider
// format would need them raised.
constexpr long MinDecimalMagnitude = -4990;

bool equalsLower(StringRef text, StringRef lower) {
  if (text.size() != lower.size())
    return false;
  for (size_t i = 0; i != text.size(); ++i)
    if ((text[i] | 0x20) != lower[i])
      return false;
  return true;
}

LogicalResult parseDecimal(StringRef text, Decimal &result, std::string &error) {
  StringRef original = text;
  if (text.consume_front("-"))
    result.negative = true;
  else
    (void)text.consume_front("+");
  if (equalsLower(text, "inf") || equalsLower(text, "infinity")) {
    result.cls = Decimal::Class::Infinity;
    return success();
  }
  if (equalsLower(text, "nan")) {
    result.cls = Decimal::Class::NaN;
    return success();
  }
  auto invalid = [&] {
    error = "invalid floating-point literal '" + original.str() + "'";
    return failure();
  };
  size_t i = 0;
  long fractionDigits = 0;
  bool sawDigit = false;
  bool sawPoint = false;
  for (; i != text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (sawPoint)
        return invalid();
      sawPoint = true;
      continue;
    }
    if (c < '0' || c > '9')
      break;
    sawDigit = true;
    // Counted before leading zeros are skipped, since they still scale the value: 0.001 has the
    // digits "1" and three fraction digits, so its exponent is -3.
    if (sawPoint)
      ++fractionDigits;
    if (result.digits.empty() && c == '0') {
      continue;
    }
    if (result.digits.size() < MaxSignificantDigits) {
      result.digits.push_back(c);
    } else {
      // A dropped digit scales the value like a kept one.
      if (!sawPoint)
        ++result.exponent;
      else
        --fractionDigits;
      result.truncatedNonZero |= c != '0';
    }
  }
  // Rejects an empty text, a lone sign, a lone point and an exponent without digits before it.
  if (!sawDigit)
    return invalid();
  long exponent = 0;
  if (i != text.size()) {
    if (text[i] != 'e' && text[i] != 'E')
      return invalid();
    ++i;
    bool negativeExponent = false;
    if (i != text.size() && (text[i] == '+' || text[i] == '-'))
      negativeExponent = text[i++] == '-';
    if (i == text.size())
      return invalid();
    for (; i != text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9')
        return invalid();
      // Larger exponents all mean overflow or underflow.
      if (exponent < 100000000)
        exponent = exponent * 10 + (text[i] - '0');
    }
    if (negativeExponent)
      exponent = -exponent;
  }
  // "12.5e3" has the digits "125", one fraction digit and a written exponent of 3, so the value is
  // 125 * 10^2.
  result.exponent += exponent - fractionDigits;
  return success();
}

/// The decimal as an exact rational, or a verdict when it is certainly out
/// of range: +1 overflows, -1 underflows.
int decimalToRational(const Decimal &decimal, Rational &value) {
  if (decimal.digits.empty())
    return 0;
  // With a nonzero first digit, the value lies from 10^(magnitude - 1) up to but not including
  // 10^magnitude. "1.5" has two digits and exponent -1, so its magnitude is 1.
  long magnitude = decimal.exponent + static_cast<long>(decimal.digits.size());
  if (magnitude > MaxDecimalMagnitude)
    return 1;
  if (magnitude < MinDecimalMagnitude)
    return -1;
  std::string digits = decimal.digits;
  long exponent = decimal.exponent;
  if (decimal.truncatedNonZero) {
    // A nonzero digit past every digit that matters stands for the dropped
    // ones: it moves the value off any halfway point in the right direction.
    digits.push_back('1');
    --exponent;
  }
  Natural number;
  // Nineteen digits at a time keep both `chunk` and `scale` within 64 bits. A shorter last chunk
  // scales by its own length, so 20 digits multiply by 10^19 and then by 10.
  for (size_t at = 0; at < digits.size(); at += 19) {
    size_t n = std::min<size_t>(19, digits.size() - at);
    uint64_t chunk = 0, scale = 1;
    for (size_t k = 0; k != n; ++k) {
      chunk = chunk * 10 + static_cast<uint64_t>(digits[at + k] - '0');
      scale *= 10;
    }
    number.mulAdd(scale, chunk);
  }
  if (exponent >= 0) {
    Natural power = Natural::powerOfTen(static_cast<unsigned>(exponent));
    // number * power, one 64-bit word of power at a time.
    Natural product;
    // Goes from the highest word down: each round moves the sum up one word and adds `number`
    // times the next word.
    for (size_t i = power.words.size(); i-- > 0;) {
      product.shiftLeft(64);
      Natural partial = number;
      partial.mulAdd(power.words[i], 0);
      // product += partial
      uint64_t carry = 0;
      if (product.words.size() < partial.words.size())
        product.words.resize(partial.words.size(), 0);
      for (size_t k = 0; k != product.words.size(); ++k) {
        uint64_t add = k < partial.words.size() ? partial.words[k] : 0;
        uint128 sum = uint128(product.words[k]) + add + carry;
        product.words[k] = static_cast<uint64_t>(sum);
        carry = static_cast<uint64_t>(sum >> 64);
      }
      if (carry)
        product.words.push_back(carry);
    }
    value.numerator = std::move(product);
    value.denominator = Natural{{1}};
  } else {
    value.numerator = std::move(number);
    value.denominator = Natural::powerOfTen(static_cast<unsigned>(-exponent));
  }
  return 0;
}

uint128 decimalToLayout(const Layout &layout, const Decimal &decimal) {
  switch (decimal.cls) {
  case Decimal::Class::Infinity:
    return layout.infinity(decimal.negative);
  case Decimal::Class::NaN:
    return layout.quietNaN(decimal.negative);
  case Decimal::Class::Finite:
    break;
  }
  Rational value;
  // The digits are read only for finite values. A zero also returns 0 here but leaves `value`
  // unset, which is why empty digits are tested before rounding.
  int range = decimalToRational(decimal, value);
  if (range > 0)
    return layout.infinity(decimal.negative);
  if (range < 0 || decimal.digits.empty())
    return layout.zero(decimal.negative);
  return roundRational(layout, decimal.negative, std::move(value));
}

/// The two doubles hi + lo nearest to the decimal: hi rounds the value, lo
/// rounds the remainder.
uint128 decimalToDoubleDouble(const Decimal &decimal) {
  Layout layout = Layout::ofDouble();
  uint128 hi = decimalToLayout(layout, decimal);
  uint128 lo = layout.zero(false);
  // With an infinite, NaN or zero leading part the trailing double stays +0. Otherwise the decimal
  // is within range, so the second `decimalToRational` call fills `value`.
  if (decimal.cls == Decimal::Class::Finite && !layout.isInfinity(hi) && !layout.isZero(hi)) {
    Rational value;
    decimalToRational(decimal, value);
    // hi = significand * 2^exponent exactly.
    unsigned field = layout.exponentField(hi);
    uint64_t significand =
        static_cast<uint64_t>(layout.fraction(hi) | (field ? layout.integerBit() : 0));
    int exponent = (field ? static_cast<int>(field) : 1) - layout.bias() -
                   static_cast<int>(layout.fractionBits());
    // Brings the leading double over the same denominator as the decimal. A negative binary
    // exponent is cleared by scaling the numerator and denominator instead, so no bits are lost;
    // `scaled` must be copied before that shift.
    Natural scaled = value.denominator;
    scaled.mulAdd(significand, 0);
    if (exponent >= 0)
      scaled.shiftLeft(static_cast<size_t>(exponent));
    else {
      value.numerator.shiftLeft(static_cast<size_t>(-exponent));
      value.denominator.shiftLeft(static_cast<size_t>(-exponent));
    }
    // remainder = value - hi = (numerator - scaled) / denominator
    bool negative = compare(value.numerator, scaled) < 0;
    if (negative) {
      scaled.subtract(value.numerator);
      value.numerator = std::move(scaled);
    } else {
      value.numerator.subtract(scaled);
    }
    if (!value.numerator.isZero())
      lo = roundRational(layout, negative != decimal.negative, std::move(value));
  }
  return hi | (lo << 64);
}

/// A NaN or an infinity as a double, with its sign; nothing for a finite
/// value.
std::optional<double> nonFiniteToDouble(const Layout &layout, uint128 bits) {
  bool negative = layout.sign(bits);
  // Only the sign of a NaN is carried over; its payload is not.
  if (layout.isNaN(bits))
    return negative ? -std::nan("") : std::nan("");
  if (layout.isInfinity(bits))
    return negative ? -HUGE_VAL : HUGE_VAL;
  return std::nullopt;
}

/// The exact value of a format no wider than double, as a double.
double widenToDouble(const Layout &layout, uint128 bits) {
  if (std::optional<double> nonFinite = nonFiniteToDouble(layout, bits))
    return *nonFinite;
  bool negative = layout.sign(bits);
  unsigned field = layout.exponentField(bits);
  // A zero exponent field means no implicit leading bit and the exponent of field 1. Half 0x3C00
  // gives 1024 * 2^-10 = 1.0.
  uint128 significand = layout.fraction(bits) | (field ? layout.integerBit() : 0);
  int exponent = (field ? static_cast<int>(field) : 1) - layout.bias() -
                 static_cast<int>(layout.fractionBits());
  // Exact for half and bfloat, whose significands have at most 11 bits and whose smallest
  // subnormals are normal doubles.
  double magnitude = std::ldexp(static_cast<double>(significand), exponent);
  return negative ? -magnitude : magnitude;
}

/// A wider format's value rounded to double.
double roundToDouble(const Layout &layout, uint128 bits) {
  if (std::optional<double> nonFinite = nonFiniteToDouble(layout, bits))
    return *nonFinite;
  bool negative = layout.sign(bits);
  unsigned field = layout.exponentField(bits);
  // x87 stores its integer bit, so the bit is taken as it stands rather than derived from the
  // exponent field.
  uint128 significand = layout.explicitIntegerBit
                            ? layout.stored(bits)
                            : layout.fraction(bits) | (field ? layout.integerBit() : 0);
  // Turns the value into significand * 2^-shift as `round` expects. For binary128 1.0 the
  // significand is 2^112 and the shift is 112 + 16383 - 16383 = 112.
  int shift = static_cast<int>(layout.fractionBits()) + layout.bias() -
              (field ? static_cast<int>(field) : 1);
  uint128 result = Layout::ofDouble().round(negative, significand, shift, false);
  return std::bit_cast<double>(static_cast<uint64_t>(result));
}

} // namespace

//===----------------------------------------------------------------------===//
// APFloat
//===----------------------------------------------------------------------===//

APFloat::APFloat(double value)
    : Semantics(&semIEEEdouble), Bits(64, std::bit_cast<uint64_t>(value)) {}

APFloat::APFloat(float value)
    : Semantics(&semIEEEsingle), Bits(32, std::bit_cast<uint32_t>(value)) {}

APFloat::APFloat(const fltSemantics &semantics, const APInt &bits)
    : Semantics(&semantics), Bits(bits) {
  // A pattern of the wrong width ends the program, so later code can rely on the bits matching the
  // format.
  if (bits.getBitWidth() != semantics.sizeInBits)
    report_fatal_error("a " + std::to_string(bits.getBitWidth()) +
                       "-bit pattern for a floating-point format of " +
                       std::to_string(semantics.sizeInBits) + " bits");
}

FailureOr<APFloat> APFloat::fromString(const fltSemantics &semantics, StringRef text,
                                       std::string *error) {
  Decimal decimal;
  std::string message;
  // Runs before the fast path as well, so the accepted syntax and the error text are the same for
  // every format.
  if (failed(parseDecimal(text, decimal, message))) {
    if (error)
      *error = message;
    return failure();
  }
  unsigned width = semantics.sizeInBits;
  if (semantics.kind == Kind::PPCDoubleDouble)
    return APFloat(semantics, fromUint128(width, decimalToDoubleDouble(decimal)));

  Layout layout = Layout::of(semantics);
  if (decimal.cls == Decimal::Class::Finite &&
      (semantics.kind == Kind::IEEEsingle || semantics.kind == Kind::IEEEdouble)) {
    // The common formats take the fast correctly rounded path; out-of-range
    // magnitudes fall through to the exact conversion, which rounds them.
    StringRef body = text;
    // `from_chars` does not accept a leading plus, so the sign is stripped here and applied
    // afterwards. Negating the parsed magnitude also turns "-0" into negative zero.
    if (!body.consume_front("-"))
      (void)body.consume_front("+");
    const char *first = body.data();
    const char *last = body.data() + body.size();
    if (semantics.kind == Kind::IEEEsingle) {
      float value;
      auto result = std::from_chars(first, last, value);
      // The whole text must have been consumed. An out-of-range result is not used, because its
      // value is not set to the infinity, zero or subnormal wanted here.
      if (result.ec == std::errc() && result.ptr == last)
        return APFloat(decimal.negative ? -value : value);
    } else {
      double value;
      auto result = std::from_chars(first, last, value);
      if (result.ec == std::errc() && result.ptr == last)
        return APFloat(decimal.negative ? -value : value);
    }
  }
  return APFloat(semantics, fromUint128(width, decimalToLayout(layout, decimal)));
}

APFloat APFloat::fromDecimal(const fltSemantics &semantics, StringRef text) {
  std::string error;
  FailureOr<APFloat> value = fromString(semantics, text, &error);
  // For text that is known to be valid: a malformed literal ends the program, so input from users
  // belongs in `fromString`.
  if (failed(value))
    report_fatal_error(error);
  return *value;
}

APInt APFloat::bitcastToAPInt() const {
  if (Semantics == &semPPCDoubleDouble)
    return bitcastToAPIntPPCDoubleDouble();
  return Bits;
}

APInt APFloat::bitcastToAPIntPPCDoubleDouble() const {
  assert(Semantics == &semPPCDoubleDouble && "not a double-double");
  uint64_t words[2] = {Bits.getWord(0), Bits.getWord(1)};
  return APInt(128, ArrayRef<uint64_t>(words, 2));
}

double APFloat::convertToDouble() const {
  uint128 bits = toUint128(Bits);
  switch (Semantics->kind) {
  case Kind::IEEEdouble:
    return std::bit_cast<double>(static_cast<uint64_t>(bits));
  case Kind::IEEEsingle:
    return std::bit_cast<float>(static_cast<uint32_t>(bits));
  case Kind::IEEEhalf:
  case Kind::BFloat:
    return widenToDouble(Layout::of(*Semantics), bits);
  case Kind::x87DoubleExtended:
  case Kind::IEEEquad:
    return roundToDouble(Layout::of(*Semantics), bits);
  case Kind::PPCDoubleDouble:
    // The native addition rounds the exact sum of the two halves to one double.
    return std::bit_cast<double>(static_cast<uint64_t>(bits)) +
           std::bit_cast<double>(static_cast<uint64_t>(bits >> 64));
  }
  YOLT_UNREACHABLE("unknown floating-point format");
}

float APFloat::convertToFloat() const {
  switch (Semantics->kind) {
  case Kind::IEEEsingle:
    return std::bit_cast<float>(static_cast<uint32_t>(Bits.getWord(0)));
  case Kind::IEEEhalf:
  case Kind::BFloat:
    // Going through double does not round twice, since every half and bfloat value is exactly
    // representable as a float.
    return static_cast<float>(convertToDouble());
  default:
    report_fatal_error("convertToFloat on a format wider than float");
  }
}

namespace {
/// Applies `test` to the bits of a value: a double-double is classified by
/// its leading double, held in the low 64 bits.
bool classify(const fltSemantics &semantics, uint128 bits, bool (Layout::*test)(uint128) const) {
  // Must come first, since `Layout::of` asserts on a double-double. The cast drops the trailing
  // double, so it has no part in any of these tests.
  if (&semantics == &APFloatBase::semPPCDoubleDouble)
    return (Layout::ofDouble().*test)(static_cast<uint64_t>(bits));
  return (Layout::of(semantics).*test)(bits);
}
} // namespace

bool APFloat::isInfinity() const {
  return classify(*Semantics, toUint128(Bits), &Layout::isInfinity);
}

bool APFloat::isNaN() const { return classify(*Semantics, toUint128(Bits), &Layout::isNaN); }

bool APFloat::isNegative() const { return classify(*Semantics, toUint128(Bits), &Layout::sign); }

bool APFloat::isZero() const { return classify(*Semantics, toUint128(Bits), &Layout::isZero); }

bool APFloat::isDenormal() const {
  return classify(*Semantics, toUint128(Bits), &Layout::isDenormal);
}

bool APFloat::bitwiseIsEqual(const APFloat &rhs) const {
  // Compares representations, not numbers: a NaN equals an identical NaN, and +0 differs from -0.
  // Formats are compared by address, so a copy of a format constant would not match.
  return Semantics == rhs.Semantics && Bits == rhs.Bits;
}

std::string APFloat::toShortestString() const {
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  // `to_chars` writes no terminator, which is why the string ends at `result.ptr`.
  char buffer[64];
  std::to_chars_result result;
  if (Semantics == &semIEEEsingle)
    result = std::to_chars(buffer, buffer + sizeof(buffer), convertToFloat());
  else if (Semantics == &semIEEEdouble)
    result = std::to_chars(buffer, buffer + sizeof(buffer), convertToDouble());
  else
    report_fatal_error("shortest printing is for f32 and f64 values only");
  return std::string(buffer, result.ptr);
}

size_t yolt::hash_value(const APFloat &value) {
  // Consistent with `bitwiseIsEqual`: values with the same format and bits hash alike. Including
  // the kind keeps equal patterns of half and bfloat apart.
  return hashCombine(static_cast<size_t>(value.getSemantics().kind),
                     hash_value(value.bitcastToAPInt()));
}
