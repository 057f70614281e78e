//===- APFloat.h - Floating-point values of every IR format -----*- C++ -*-===//

#ifndef YOLT_APFLOAT_H
#define YOLT_APFLOAT_H

#include "yolt/APInt.h"
#include "yolt/LogicalResult.h"
#include "yolt/StringRef.h"

#include <cstddef>
#include <string>

namespace yolt {

/// Describes one floating-point format. Formats are compared by address: each
/// exists once, behind the APFloatBase accessors.
struct fltSemantics {
  enum class Kind {
    IEEEhalf,
    BFloat,
    IEEEsingle,
    IEEEdouble,
    x87DoubleExtended,
    IEEEquad,
    PPCDoubleDouble
  };
  Kind kind;
  /// The width of the bit pattern.
  unsigned sizeInBits;
  /// The width of the exponent field.
  unsigned exponentBits;
  /// The stored significand bits, x87's explicit integer bit included.
  unsigned significandBits;
};

class APFloatBase {
public:
  static const fltSemantics semIEEEhalf;
  static const fltSemantics semBFloat;
  static const fltSemantics semIEEEsingle;
  static const fltSemantics semIEEEdouble;
  static const fltSemantics semX87DoubleExtended;
  static const fltSemantics semIEEEquad;
  static const fltSemantics semPPCDoubleDouble;

  static const fltSemantics &IEEEhalf() { return semIEEEhalf; }
  static const fltSemantics &BFloat() { return semBFloat; }
  static const fltSemantics &IEEEsingle() { return semIEEEsingle; }
  static const fltSemantics &IEEEdouble() { return semIEEEdouble; }
  static const fltSemantics &x87DoubleExtended() { return semX87DoubleExtended; }
  static const fltSemantics &IEEEquad() { return semIEEEquad; }
  static const fltSemantics &PPCDoubleDouble() { return semPPCDoubleDouble; }

  static unsigned getSizeInBits(const fltSemantics &semantics) { return semantics.sizeInBits; }
};

/// A floating-point value: a format and the raw bit pattern of the value in
/// that format. A PowerPC double-double is stored as two doubles, the leading
/// one (which carries the sign, the class and most of the value) in the low
/// 64 bits and the trailing one in the high 64 bits.
class APFloat : public APFloatBase {
public:
  explicit APFloat(double value);
  explicit APFloat(float value);
  /// The value whose pattern is `bits`, which must be exactly as wide as the
  /// format.
  APFloat(const fltSemantics &semantics, const APInt &bits);

  /// The value nearest to the decimal `text` (round to nearest, ties to even;
  /// see fromString), which must be valid: invalid text is a fatal error.
  static APFloat fromDecimal(const fltSemantics &semantics, StringRef text);
  /// Parses a decimal number (a `+` or `-`, digits with an optional `.`
  /// fraction, an optional exponent), or `inf`/`infinity`/`nan` with an
  /// optional sign, correctly rounded to nearest with ties to even; magnitudes
  /// out of range round to infinity or to zero. A double-double gets the
  /// rounded value as its leading double and the rounded remainder as its
  /// trailing one. On failure `error`, when given, receives the reason.
  static FailureOr<APFloat> fromString(const fltSemantics &semantics, StringRef text,
                                       std::string *error = nullptr);

  const fltSemantics &getSemantics() const { return *Semantics; }

  /// The raw bit pattern, as wide as the format.
  APInt bitcastToAPInt() const;
  /// The double-double pattern: the leading double's bits in the low word and
  /// the trailing double's in the high word.
  APInt bitcastToAPIntPPCDoubleDouble() const;

  /// The value as a double, exactly for formats no wider than double and
  /// rounded to nearest for the extended formats.
  double convertToDouble() const;
  /// The value as a float, for IEEEsingle, IEEEhalf and BFloat (all exact).
  float convertToFloat() const;

  bool isInfinity() const;
  bool isNaN() const;
  bool isFinite() const { return !isInfinity() && !isNaN(); }
  bool isNegative() const;
  bool isZero() const;
  bool isDenormal() const;

  /// Same format and same bit pattern; so NaNs with one pattern are equal,
  /// and +0 and -0 are not.
  bool bitwiseIsEqual(const APFloat &rhs) const;
  bool operator==(const APFloat &rhs) const { return bitwiseIsEqual(rhs); }
  bool operator!=(const APFloat &rhs) const { return !bitwiseIsEqual(rhs); }

  /// The shortest decimal that reads back to the same value, as
  /// std::to_chars without a format prints it; for IEEEsingle and IEEEdouble
  /// only.
  std::string toShortestString() const;

private:
  const fltSemantics *Semantics;
  APInt Bits;
};

size_t hash_value(const APFloat &value);

} // namespace yolt

#endif // YOLT_APFLOAT_H
