//===- APInt.cpp - Arbitrary-width integer --------------------------------===//

#include "yolt/APInt.h"
#include "yolt/ErrorHandling.h"
#include "yolt/Hashing.h"
#include "yolt/SmallVector.h"
#include "yolt/raw_ostream.h"

#include <gmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace yolt;

namespace {
constexpr uint64_t AllOnes = ~uint64_t(0);
const char DigitChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void checkWidth(unsigned numBits) {
  if (numBits == 0 || numBits > APInt::MaxBitWidth)
    report_fatal_error("integer bit width " + std::to_string(numBits) +
                       " is outside 1 to 16777216");
}

uint64_t maskFor(unsigned numBits) {
  unsigned used = numBits % APInt::WordBits;
  return used ? AllOnes >> (APInt::WordBits - used) : AllOnes;
}

/// Per byte, the value of the digit it spells in any radix up to 36, or 36
/// when it is no digit: one load per digit of a literal.
constexpr std::array<uint8_t, 256> kDigitValues = [] {
  std::array<uint8_t, 256> values{};
  for (unsigned c = 0; c != values.size(); ++c) {
    if (c >= '0' && c <= '9')
      values[c] = static_cast<uint8_t>(c - '0');
    else if (c >= 'a' && c <= 'z')
      values[c] = static_cast<uint8_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'Z')
      values[c] = static_cast<uint8_t>(c - 'A' + 10);
    else
      values[c] = 36;
  }
  return values;
}();

int digitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

/// Per radix, the most digits whose every value fits in 64 bits (the
/// exponent of the largest power of the radix that does), so that a literal
/// this long is read without big-number arithmetic.
constexpr std::array<unsigned, 37> kDigitsPerWord = [] {
  std::array<unsigned, 37> digits{};
  for (unsigned radix = 2; radix < digits.size(); ++radix) {
    digits[radix] = 1;
    for (uint64_t power = radix; power <= AllOnes / radix; power *= radix)
      ++digits[radix];
  }
  return digits;
}();
static_assert(kDigitsPerWord[10] == 19 && kDigitsPerWord[36] == 12);

/// Literals up to this many digits are read by parseDigitsInChunks, whose
/// time grows with the square of the length; longer ones by GMP.
constexpr size_t kMaxChunkedDigits = 2048;

/// The value of `digits` (valid digits in `radix`, the first nonzero) into
/// `words`, least significant first: the digits are taken in chunks that
/// fit one word, each multiplying what came before by the radix to the
/// chunk's length. Without a leading zero the top word is nonzero.
void parseDigitsInChunks(StringRef digits, unsigned radix, SmallVectorImpl<uint64_t> &words) {
  size_t chunk = kDigitsPerWord[radix];
  size_t length = digits.size() % chunk ? digits.size() % chunk : chunk;
  for (size_t start = 0; start != digits.size(); start += length, length = chunk) {
    uint64_t carry = 0, scale = 1;
    for (char c : digits.substr(start, length)) {
      carry = carry * radix + digitValue(c);
      scale *= radix;
    }
    for (uint64_t &word : words) {
      unsigned __int128 product = static_cast<unsigned __int128>(word) * scale + carry;
      word = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    if (carry)
      words.push_back(carry);
  }
}

/// The words of a value as arithmetic reads them: the stored words, then the
/// fill repeated without the top-word mask, each word xor-ed with `flip`.
struct WordView {
  WordView(const APInt &value, uint64_t flip)
      : words(value.getStoredWords()), fill((value.isNegative() ? AllOnes : 0) ^ flip), flip(flip) {
  }
  uint64_t operator[](size_t index) const {
    return index < words.size() ? words[index] ^ flip : fill;
  }

  ArrayRef<uint64_t> words;
  uint64_t fill;
  uint64_t flip;
};

/// An unsigned GMP integer that frees itself.
struct GmpNatural {
  GmpNatural() { mpz_init(value); }
  ~GmpNatural() { mpz_clear(value); }
  GmpNatural(const GmpNatural &) = delete;
  GmpNatural &operator=(const GmpNatural &) = delete;

  mpz_t value;
};
} // namespace

APInt APInt::fromWords(unsigned numBits, const uint64_t *words, size_t count, bool fillOnes) {
  unsigned numWords = getNumWords(numBits);
  uint64_t mask = maskFor(numBits);
  bool negative = fillOnes;
  if (count >= numWords) {
    count = numWords;
    negative = (words[numWords - 1] >> ((numBits - 1) % WordBits)) & 1;
  }
  auto word = [&](size_t index) {
    uint64_t w = index < count ? words[index] : (negative ? AllOnes : 0);
    return index + 1 == numWords ? w & mask : w;
  };
  auto fill = [&](size_t index) { return negative ? (index + 1 == numWords ? mask : AllOnes) : 0; };
  size_t stored = count;
  while (stored > 1 && word(stored - 1) == fill(stored - 1))
    --stored;
  stored = std::max<size_t>(stored, 1);

  APInt result;
  result.BitWidth = numBits;
  result.Negative = negative;
  result.NumStored = stored;
  if (stored == 1) {
    result.U.VAL = word(0);
  } else {
    result.U.pVal = new uint64_t[stored];
    std::memcpy(result.U.pVal, words, (stored - 1) * sizeof(uint64_t));
    result.U.pVal[stored - 1] = word(stored - 1);
  }
  return result;
}

APInt::APInt(unsigned numBits, uint64_t val, bool isSigned) : BitWidth(numBits), NumStored(1) {
  checkWidth(numBits);
  if (isSingleWord()) {
    U.VAL = val & maskFor(numBits);
    Negative = (U.VAL >> (numBits - 1)) & 1;
  } else {
    U.VAL = val;
    Negative = isSigned && static_cast<int64_t>(val) < 0;
  }
}

APInt::APInt(unsigned numBits, ArrayRef<uint64_t> words) : APInt() {
  checkWidth(numBits);
  *this = fromWords(numBits, words.data(), words.size(), false);
}

APInt::APInt(const APInt &other)
    : BitWidth(other.BitWidth), NumStored(other.NumStored), Negative(other.Negative) {
  if (isHeap()) {
    U.pVal = new uint64_t[NumStored];
    std::memcpy(U.pVal, other.U.pVal, NumStored * sizeof(uint64_t));
  } else {
    U.VAL = other.U.VAL;
  }
}

APInt &APInt::operator=(const APInt &other) {
  if (this == &other)
    return *this;
  if (other.isHeap()) {
    if (NumStored != other.NumStored) {
      uint64_t *copy = new uint64_t[other.NumStored];
      if (isHeap())
        delete[] U.pVal;
      U.pVal = copy;
    }
    std::memcpy(U.pVal, other.U.pVal, other.NumStored * sizeof(uint64_t));
  } else {
    if (isHeap())
      delete[] U.pVal;
    U.VAL = other.U.VAL;
  }
  BitWidth = other.BitWidth;
  NumStored = other.NumStored;
  Negative = other.Negative;
  return *this;
}

APInt &APInt::operator=(APInt &&other) noexcept {
  if (this == &other)
    return *this;
  if (isHeap())
    delete[] U.pVal;
  BitWidth = other.BitWidth;
  NumStored = other.NumStored;
  Negative = other.Negative;
  U = other.U;
  other.reset();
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
  if ((*this)[bit])
    return;
  if (isSingleWord()) {
    U.VAL |= uint64_t(1) << bit;
    Negative = (U.VAL >> (BitWidth - 1)) & 1;
    return;
  }
  std::vector<uint64_t> words(std::max<size_t>(NumStored, bit / WordBits + 1));
  for (size_t i = 0; i != words.size(); ++i)
    words[i] = getWord(i);
  words[bit / WordBits] |= uint64_t(1) << (bit % WordBits);
  *this = fromWords(BitWidth, words.data(), words.size(), Negative);
}

void APInt::clearBit(unsigned bit) {
  assert(bit < BitWidth && "bit out of range");
  if (!(*this)[bit])
    return;
  if (isSingleWord()) {
    U.VAL &= ~(uint64_t(1) << bit);
    Negative = (U.VAL >> (BitWidth - 1)) & 1;
    return;
  }
  std::vector<uint64_t> words(std::max<size_t>(NumStored, bit / WordBits + 1));
  for (size_t i = 0; i != words.size(); ++i)
    words[i] = getWord(i);
  words[bit / WordBits] &= ~(uint64_t(1) << (bit % WordBits));
  *this = fromWords(BitWidth, words.data(), words.size(), Negative);
}

int64_t APInt::getSExtValue() const {
  assert(isSignedIntN(64) && "value does not fit in 64 signed bits");
  if (!isSingleWord())
    return static_cast<int64_t>(storedData()[0]);
  unsigned shift = WordBits - BitWidth;
  return static_cast<int64_t>(U.VAL << shift) >> shift;
}

unsigned APInt::countLeadingZerosSlowCase() const {
  if (Negative)
    return 0;
  // Above the stored words there are only zeros, and the top stored word is
  // nonzero unless it is the only one.
  uint64_t top = storedData()[NumStored - 1];
  if (top == 0)
    return BitWidth;
  return BitWidth - ((NumStored - 1) * WordBits + (WordBits - std::countl_zero(top)));
}

unsigned APInt::countLeadingOnes() const {
  if (!Negative)
    return 0;
  const uint64_t *w = storedData();
  unsigned numWords = getNumWords();
  unsigned count;
  unsigned next = NumStored;
  if (NumStored < numWords) {
    count = BitWidth - NumStored * WordBits;
  } else {
    unsigned topBits = BitWidth - (numWords - 1) * WordBits;
    count = std::countl_one(w[numWords - 1] << (WordBits - topBits));
    if (count < topBits)
      return count;
    next = numWords - 1;
  }
  for (unsigned i = next; i-- > 0;) {
    unsigned ones = std::countl_one(w[i]);
    count += ones;
    if (ones < WordBits)
      break;
  }
  return count;
}

unsigned APInt::countTrailingZeros() const {
  const uint64_t *w = storedData();
  for (unsigned i = 0; i != NumStored; ++i)
    if (w[i] != 0)
      return std::min(i * WordBits + std::countr_zero(w[i]), BitWidth);
  // The fill begins right above the stored words.
  return Negative ? NumStored * WordBits : BitWidth;
}

unsigned APInt::countTrailingOnes() const {
  const uint64_t *w = storedData();
  unsigned count = 0;
  for (unsigned i = 0; i != NumStored; ++i) {
    unsigned ones = std::countr_one(w[i]);
    count += ones;
    if (ones < WordBits)
      return count;
  }
  return Negative ? BitWidth : count;
}

unsigned APInt::countPopulation() const {
  const uint64_t *w = storedData();
  unsigned count = 0;
  for (unsigned i = 0; i != NumStored; ++i)
    count += std::popcount(w[i]);
  if (Negative && NumStored < getNumWords())
    count += BitWidth - NumStored * WordBits;
  return count;
}

bool APInt::operator==(const APInt &rhs) const {
  // The stored form of a value is unique, so equal values store equal words.
  if (BitWidth != rhs.BitWidth || NumStored != rhs.NumStored || Negative != rhs.Negative)
    return false;
  return std::memcmp(storedData(), rhs.storedData(), NumStored * sizeof(uint64_t)) == 0;
}

int APInt::compare(const APInt &rhs) const {
  assert(BitWidth == rhs.BitWidth && "comparing values of different widths");
  // Above both stored parts the words are fills, equal from there to the top
  // or unequal in the same direction all the way up: one comparison there
  // stands for all of them.
  unsigned top = std::min(std::max(NumStored, rhs.NumStored), getNumWords() - 1);
  for (unsigned i = top + 1; i-- > 0;) {
    uint64_t a = getWord(i), b = rhs.getWord(i);
    if (a != b)
      return a < b ? -1 : 1;
  }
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
  if (!Negative)
    return fromWords(numBits, storedData(), NumStored, false);
  // The fill of a negative value turns into explicit ones up to the old width.
  std::vector<uint64_t> words(getNumWords());
  for (size_t i = 0; i != words.size(); ++i)
    words[i] = getWord(i);
  return fromWords(numBits, words.data(), words.size(), false);
}

APInt APInt::sext(unsigned numBits) const {
  assert(numBits >= BitWidth && "sext cannot narrow");
  if (!Negative || NumStored < getNumWords())
    return fromWords(numBits, storedData(), NumStored, Negative);
  // The stored top word holds the sign bit; the bits above it become ones.
  std::vector<uint64_t> words(storedData(), storedData() + NumStored);
  words.back() |= ~topMask();
  return fromWords(numBits, words.data(), words.size(), true);
}

APInt APInt::trunc(unsigned numBits) const {
  assert(numBits <= BitWidth && "trunc cannot widen");
  return fromWords(numBits, storedData(), std::min(NumStored, getNumWords(numBits)), Negative);
}

APInt APInt::zextOrTrunc(unsigned numBits) const {
  return numBits >= BitWidth ? zext(numBits) : trunc(numBits);
}

APInt APInt::sextOrTrunc(unsigned numBits) const {
  return numBits >= BitWidth ? sext(numBits) : trunc(numBits);
}

void APInt::flipAllBits() {
  // Flipping keeps the stored form minimal: the top stored word still differs
  // from the (flipped) fill.
  uint64_t *w = isHeap() ? U.pVal : &U.VAL;
  for (unsigned i = 0; i != NumStored; ++i)
    w[i] = ~w[i];
  if (NumStored == getNumWords())
    w[NumStored - 1] &= topMask();
  Negative = !Negative;
}

namespace {
/// The words of a + b + carry: past the stored words of both operands one
/// more word takes the carry, and above it the sum repeats one fill word.
struct WordSum {
  WordSum(unsigned numBits, const WordView &a, const WordView &b, uint64_t carry)
      : words(std::min<size_t>(std::max(a.words.size(), b.words.size()) + 1,
                               APInt::getNumWords(numBits))) {
    for (size_t i = 0; i != words.size(); ++i) {
      uint64_t partial = a[i] + b[i];
      uint64_t carryOut = partial < a[i];
      words[i] = partial + carry;
      carry = carryOut | (words[i] < partial);
    }
    fillOnes = a.fill + b.fill + carry != 0;
  }

  std::vector<uint64_t> words;
  bool fillOnes;
};
} // namespace

void APInt::negate() {
  if (isSingleWord()) {
    U.VAL = (0 - U.VAL) & topMask();
    Negative = (U.VAL >> (BitWidth - 1)) & 1;
    return;
  }
  APInt zero(BitWidth, 0);
  WordSum sum(BitWidth, WordView(*this, AllOnes), WordView(zero, 0), 1);
  *this = fromWords(BitWidth, sum.words.data(), sum.words.size(), sum.fillOnes);
}

APInt &APInt::operator+=(const APInt &rhs) {
  assert(BitWidth == rhs.BitWidth && "adding values of different widths");
  if (isSingleWord()) {
    U.VAL = (U.VAL + rhs.U.VAL) & topMask();
    Negative = (U.VAL >> (BitWidth - 1)) & 1;
    return *this;
  }
  WordSum sum(BitWidth, WordView(*this, 0), WordView(rhs, 0), 0);
  *this = fromWords(BitWidth, sum.words.data(), sum.words.size(), sum.fillOnes);
  return *this;
}

APInt &APInt::operator-=(const APInt &rhs) {
  assert(BitWidth == rhs.BitWidth && "subtracting values of different widths");
  if (isSingleWord()) {
    U.VAL = (U.VAL - rhs.U.VAL) & topMask();
    Negative = (U.VAL >> (BitWidth - 1)) & 1;
    return *this;
  }
  // a - b = a + ~b + 1
  WordSum sum(BitWidth, WordView(*this, 0), WordView(rhs, AllOnes), 1);
  *this = fromWords(BitWidth, sum.words.data(), sum.words.size(), sum.fillOnes);
  return *this;
}

std::string APInt::toString(unsigned radix, bool isSigned) const {
  assert(radix >= 2 && radix <= 36 && "radix out of range");
  if (isZero())
    return "0";
  bool negative = isSigned && isNegative();
  // The magnitude: for the most negative value the negation is the value
  // itself, which read as unsigned is the right magnitude.
  APInt magnitude = negative ? -*this : *this;
  unsigned activeBits = magnitude.getActiveBits();
  std::string digits;

  if (std::has_single_bit(radix)) {
    // Each digit is a run of bits, taken from the least significant end.
    unsigned shift = std::countr_zero(radix);
    digits.resize(negative + (activeBits + shift - 1) / shift);
    size_t at = digits.size();
    unsigned numWords = magnitude.getNumWords();
    for (unsigned bit = 0; bit < activeBits; bit += shift) {
      unsigned index = bit / WordBits, offset = bit % WordBits;
      uint64_t value = magnitude.getWord(index) >> offset;
      if (offset + shift > WordBits && index + 1 < numWords)
        value |= magnitude.getWord(index + 1) << (WordBits - offset);
      digits[--at] = DigitChars[value & (radix - 1)];
    }
  } else if (activeBits <= WordBits) {
    uint64_t value = magnitude.getWord(0);
    for (; value; value /= radix)
      digits.push_back(DigitChars[value % radix]);
    if (negative)
      digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
  } else {
    std::vector<uint64_t> words(magnitude.getActiveWords());
    for (size_t i = 0; i != words.size(); ++i)
      words[i] = magnitude.getWord(i);
    GmpNatural natural;
    mpz_import(natural.value, words.size(), -1, sizeof(uint64_t), 0, 0, words.data());
    digits.resize(negative + mpz_sizeinbase(natural.value, radix) + 2);
    // A negative base asks for upper-case letters.
    mpz_get_str(digits.data() + negative, -static_cast<int>(radix), natural.value);
    digits.resize(negative + std::strlen(digits.data() + negative));
  }
  if (negative)
    digits[0] = '-';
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

  auto tooWide = [&] {
    return fail("integer literal does not fit in " + std::to_string(numBits) + " bits");
  };
  size_t leadingZeros = 0;
  while (leadingZeros < text.size() && text[leadingZeros] == '0')
    ++leadingZeros;
  StringRef digits = text.substr(leadingZeros);
  if (digits.empty())
    return APInt(numBits, 0);

  SmallVector<uint64_t, 8> value;
  size_t activeBits;
  if (std::has_single_bit(radix)) {
    // Each digit is a run of bits, so the width is known before any word is
    // built and the words are filled in one pass.
    unsigned shift = std::countr_zero(radix);
    activeBits = (digits.size() - 1) * shift + std::bit_width(unsigned(digitValue(digits[0])));
    if (activeBits > numBits)
      return tooWide();
    value.assign((activeBits + WordBits - 1) / WordBits, 0);
    size_t bit = 0;
    for (size_t i = digits.size(); i-- > 0; bit += shift) {
      uint64_t digit = digitValue(digits[i]);
      size_t index = bit / WordBits;
      unsigned offset = bit % WordBits;
      value[index] |= digit << offset;
      if (offset + shift > WordBits && index + 1 < value.size())
        value[index + 1] |= digit >> (WordBits - offset);
    }
  } else if (digits.size() <= kDigitsPerWord[radix]) {
    uint64_t word = 0;
    for (char c : digits)
      word = word * radix + digitValue(c);
    value.push_back(word);
    activeBits = std::bit_width(word);
  } else if ((digits.size() - 1) * std::log2(double(radix)) >= double(numBits) + 1) {
    // A value of n digits is at least radix^(n-1); one bit of margin keeps
    // rounding from rejecting a literal that fits.
    return tooWide();
  } else if (digits.size() <= kMaxChunkedDigits) {
    parseDigitsInChunks(digits, radix, value);
    activeBits = (value.size() - 1) * WordBits + std::bit_width(value.back());
  } else {
    GmpNatural natural;
    int status = mpz_set_str(natural.value, digits.str().c_str(), static_cast<int>(radix));
    assert(status == 0 && "digits were checked above");
    (void)status;
    activeBits = mpz_sizeinbase(natural.value, 2);
    if (activeBits > numBits)
      return tooWide();
    value.resize((activeBits + WordBits - 1) / WordBits);
    size_t written = 0;
    mpz_export(value.data(), &written, -1, sizeof(uint64_t), 0, 0, natural.value);
    value.resize(written);
  }

  if (activeBits > numBits)
    return tooWide();
  // A negative value may reach -(2^(numBits-1)), whose magnitude is one bit.
  if (activeBits == numBits && negative) {
    unsigned setBits = 0;
    for (uint64_t word : value)
      setBits += std::popcount(word);
    if (setBits != 1)
      return tooWide();
  }
  APInt result = numBits <= WordBits ? APInt(numBits, value[0])
                                     : fromWords(numBits, value.data(), value.size(), false);
  if (negative)
    result.negate();
  return result;
}

size_t yolt::hash_value(const APInt &value) {
  ArrayRef<uint64_t> words = value.getStoredWords();
  return hashCombine(hashCombine(value.getBitWidth(), value.isNegative()),
                     hashBytes(words.data(), words.size() * sizeof(uint64_t)));
}
