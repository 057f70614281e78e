//===- APInt.h - Arbitrary-width integer -------------------------*- C++ -*-===//

#ifndef YOLT_APINT_H
#define YOLT_APINT_H

#include "yolt/ArrayRef.h"
#include "yolt/LogicalResult.h"
#include "yolt/StringRef.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

namespace yolt {

class raw_ostream;

/// A fixed-width bit pattern of 1 to 2^24 bits, read as signed or unsigned as
/// each operation says. The value is held as 64-bit words, least significant
/// first, of which only the low ones are stored: every word above the stored
/// ones is the sign fill, all zeros for a non-negative value and all ones for a
/// negative one. The stored words stop at the highest one that differs from
/// the fill (at least one word is stored), so memory follows the magnitude of
/// the value, not its width: 1 and -1 take one inline word at any width. One
/// stored word lives inline; more live in a heap array. Bits above the width
/// in the top word read as zero.
class APInt {
public:
  static constexpr unsigned MaxBitWidth = 1u << 24;
  static constexpr unsigned WordBits = 64;

  /// A 1-bit zero.
  APInt() : BitWidth(1), NumStored(1), Negative(false) { U.VAL = 0; }
  /// `val` truncated to `numBits`; when `isSigned`, a wider value is
  /// sign-extended from bit 63 rather than zero-extended.
  APInt(unsigned numBits, uint64_t val, bool isSigned = false);
  /// The given words, least significant first, truncated or zero-extended to
  /// `numBits`.
  APInt(unsigned numBits, ArrayRef<uint64_t> words);
  APInt(const APInt &other);
  APInt(APInt &&other) noexcept
      : BitWidth(other.BitWidth), NumStored(other.NumStored), Negative(other.Negative), U(other.U) {
    other.reset();
  }
  ~APInt() {
    if (isHeap())
      delete[] U.pVal;
  }
  APInt &operator=(const APInt &other);
  APInt &operator=(APInt &&other) noexcept;

  static APInt getZero(unsigned numBits) { return APInt(numBits, 0); }
  static APInt getAllOnes(unsigned numBits) { return APInt(numBits, ~uint64_t(0), true); }
  static APInt getMaxValue(unsigned numBits) { return getAllOnes(numBits); }
  static APInt getSignedMaxValue(unsigned numBits);
  static APInt getSignedMinValue(unsigned numBits);
  static APInt getOneBitSet(unsigned numBits, unsigned bit);

  /// Parses an optional `-` and digits in `radix` (2 to 36; 0 picks 16 for a
  /// `0x` prefix and 10 otherwise; with 16 the `0x` prefix is optional) into
  /// `numBits` bits. The value must fit: a negative one from -(2^(numBits-1))
  /// on, a non-negative one up to 2^numBits - 1. On failure `error`, when
  /// given, receives the reason.
  static FailureOr<APInt> fromString(unsigned numBits, StringRef text, unsigned radix,
                                     std::string *error = nullptr);

  unsigned getBitWidth() const { return BitWidth; }
  unsigned getNumWords() const { return getNumWords(BitWidth); }
  static unsigned getNumWords(unsigned numBits) { return (numBits + WordBits - 1) / WordBits; }
  bool isSingleWord() const { return BitWidth <= WordBits; }
  /// Word `index` of the value, stored or fill, in constant time.
  uint64_t getWord(unsigned index) const {
    assert(index < getNumWords());
    return index < NumStored ? storedData()[index] : fillWord(index);
  }
  /// The words held explicitly, least significant first; every word above
  /// them is the sign fill (see the class comment). At least one word.
  ArrayRef<uint64_t> getStoredWords() const { return ArrayRef<uint64_t>(storedData(), NumStored); }

  /// The value read as unsigned; it must fit in 64 bits.
  uint64_t getZExtValue() const {
    assert(getActiveBits() <= 64 && "value does not fit in 64 bits");
    return storedData()[0];
  }
  /// The value read as signed; it must fit in 64 bits.
  int64_t getSExtValue() const;

  bool isZero() const { return !Negative && NumStored == 1 && storedData()[0] == 0; }
  bool isOne() const { return getActiveBits() == 1; }
  bool isAllOnes() const { return Negative && NumStored == 1 && storedData()[0] == fillWord(0); }
  bool isNegative() const { return Negative; }
  bool isNonNegative() const { return !isNegative(); }
  bool isStrictlyPositive() const { return isNonNegative() && !isZero(); }
  bool isSignMask() const { return isNegative() && countTrailingZeros() == BitWidth - 1; }

  bool operator[](unsigned bit) const {
    assert(bit < BitWidth && "bit out of range");
    return (getWord(bit / WordBits) >> (bit % WordBits)) & 1;
  }
  void setBit(unsigned bit);
  void clearBit(unsigned bit);

  unsigned countLeadingZeros() const {
    if (isSingleWord())
      return std::countl_zero(U.VAL) - (WordBits - BitWidth);
    return countLeadingZerosSlowCase();
  }
  /// countLeadingZeros for values wider than 64 bits.
  unsigned countLeadingZerosSlowCase() const;
  unsigned countLeadingOnes() const;
  unsigned countTrailingZeros() const;
  unsigned countTrailingOnes() const;
  unsigned countPopulation() const;

  /// The bits up to and including the highest set bit (0 for zero).
  unsigned getActiveBits() const { return BitWidth - countLeadingZeros(); }
  /// The words up to and including the one with the highest set bit; 1 for
  /// zero.
  unsigned getActiveWords() const {
    unsigned active = getActiveBits();
    return active ? (active - 1) / WordBits + 1 : 1;
  }
  /// The copies of the sign bit at the top.
  unsigned getNumSignBits() const {
    return isNegative() ? countLeadingOnes() : countLeadingZeros();
  }
  /// The fewest bits that hold the value as a signed number.
  unsigned getSignificantBits() const { return BitWidth - getNumSignBits() + 1; }
  unsigned getMinSignedBits() const { return getSignificantBits(); }
  /// Whether the value, read as unsigned, fits in `n` bits.
  bool isIntN(unsigned n) const { return getActiveBits() <= n; }
  /// Whether the value, read as signed, fits in `n` bits.
  bool isSignedIntN(unsigned n) const { return getSignificantBits() <= n; }

  /// Equal widths and bits; values of different widths are never equal.
  bool operator==(const APInt &rhs) const;
  bool operator!=(const APInt &rhs) const { return !(*this == rhs); }
  /// Compares the value, read as unsigned, with `value`.
  bool operator==(uint64_t value) const { return isIntN(64) && storedData()[0] == value; }
  bool operator!=(uint64_t value) const { return !(*this == value); }

  /// Unsigned and signed comparisons of values of the same width.
  int compare(const APInt &rhs) const;
  int compareSigned(const APInt &rhs) const;
  bool ult(const APInt &rhs) const { return compare(rhs) < 0; }
  bool ule(const APInt &rhs) const { return compare(rhs) <= 0; }
  bool ugt(const APInt &rhs) const { return compare(rhs) > 0; }
  bool uge(const APInt &rhs) const { return compare(rhs) >= 0; }
  bool slt(const APInt &rhs) const { return compareSigned(rhs) < 0; }
  bool sle(const APInt &rhs) const { return compareSigned(rhs) <= 0; }
  bool sgt(const APInt &rhs) const { return compareSigned(rhs) > 0; }
  bool sge(const APInt &rhs) const { return compareSigned(rhs) >= 0; }

  /// Width changes: zext and sext widen (or keep) the width, trunc narrows (or
  /// keeps) it.
  APInt zext(unsigned numBits) const;
  APInt sext(unsigned numBits) const;
  APInt trunc(unsigned numBits) const;
  APInt zextOrTrunc(unsigned numBits) const;
  APInt sextOrTrunc(unsigned numBits) const;

  /// Two's complement negation, modulo 2^width.
  APInt operator-() const {
    APInt result(*this);
    result.negate();
    return result;
  }
  void negate();
  APInt operator~() const {
    APInt result(*this);
    result.flipAllBits();
    return result;
  }
  void flipAllBits();
  /// Addition and subtraction modulo 2^width of values of the same width.
  APInt &operator+=(const APInt &rhs);
  APInt &operator-=(const APInt &rhs);
  APInt operator+(const APInt &rhs) const {
    APInt result(*this);
    return result += rhs;
  }
  APInt operator-(const APInt &rhs) const {
    APInt result(*this);
    return result -= rhs;
  }

  /// Digits in `radix` (2 to 36), upper-case letters, no prefix, with a `-`
  /// for a negative value when `isSigned`.
  std::string toString(unsigned radix, bool isSigned) const;
  void print(raw_ostream &os, bool isSigned) const;

private:
  /// The value of `numBits` bits whose low words are the `count` words at
  /// `words` and whose words above them are all ones when `fillOnes`, zeros
  /// otherwise; words beyond the width are dropped, the top word is masked.
  static APInt fromWords(unsigned numBits, const uint64_t *words, size_t count, bool fillOnes);

  bool isHeap() const { return NumStored > 1; }
  const uint64_t *storedData() const { return isHeap() ? U.pVal : &U.VAL; }
  /// The bits of the top word that lie inside the width.
  uint64_t topMask() const {
    unsigned used = BitWidth % WordBits;
    return used ? ~uint64_t(0) >> (WordBits - used) : ~uint64_t(0);
  }
  /// Word `index` of the sign fill.
  uint64_t fillWord(unsigned index) const {
    if (!Negative)
      return 0;
    return index + 1 == getNumWords() ? topMask() : ~uint64_t(0);
  }
  /// Makes this a 1-bit zero without releasing storage.
  void reset() {
    BitWidth = 1;
    NumStored = 1;
    Negative = false;
    U.VAL = 0;
  }

  unsigned BitWidth;
  /// The stored words: from 1 to getNumWords().
  unsigned NumStored : 31;
  /// The sign bit, which is also the fill above the stored words.
  unsigned Negative : 1;
  union {
    uint64_t VAL;
    uint64_t *pVal;
  } U;
};

size_t hash_value(const APInt &value);

} // namespace yolt

#endif // YOLT_APINT_H
