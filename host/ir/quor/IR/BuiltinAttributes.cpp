/*
 * Brings values into one canonical form before they are uniqued, so that equal content gives equal
 * handles. Integers have the width of their type, floats its format, and dictionary entries are
 * sorted by name without repeats. NamedAttrList is the editable counterpart of a dictionary: it
 * keeps insertion order, can hold a name twice after append(), and is sorted only when
 * getDictionary() is called. Lookup in a dictionary is a binary search that depends on the sorting
 * done when it was made.
 */
#include "quor/IR/BuiltinAttributes.h"

#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/QuorContext.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

namespace quor {

// Only the text before the first dot counts: "a.b.c" looks up "a". A string without a dot refers
// to no dialect.
Dialect *StringAttr::getReferencedDialect() const {
  StringRef value = getValue();
  size_t dot = value.find('.');
  if (dot == StringRef::npos)
    return nullptr;
  return getContext()->getLoadedDialect(value.substr(0, dot));
}

//===----------------------------------------------------------------------===//
// NamedAttrList
//===----------------------------------------------------------------------===//

NamedAttrList::NamedAttrList(ArrayRef<NamedAttribute> attributes)
    : attrs(attributes.begin(), attributes.end()) {}

NamedAttrList::NamedAttrList(DictionaryAttr dictionary) {
  // A null dictionary gives an empty list.
  if (dictionary)
    append(dictionary.getValue());
}

void NamedAttrList::append(StringRef name, Attribute value) {
  assert(value && "a named attribute needs a value");
  attrs.push_back({StringAttr::get(value.getContext(), name), value});
}

void NamedAttrList::append(ArrayRef<NamedAttribute> attributes) {
  attrs.append(attributes.begin(), attributes.end());
}

// Overwrites the first entry of that name in place, so its position in the list is kept, and
// appends if there is none. Names are uniqued, so comparing handles is enough.
void NamedAttrList::set(StringAttr name, Attribute value) {
  for (NamedAttribute &attr : attrs)
    if (attr.name == name) {
      attr.value = value;
      return;
    }
  attrs.push_back({name, value});
}

void NamedAttrList::set(StringRef name, Attribute value) {
  assert(value && "a named attribute needs a value");
  set(StringAttr::get(value.getContext(), name), value);
}

// Removes every entry of that name but returns the value of the first, or null if there was none.
// Erasing "a" from a=1, b=2, a=3 leaves b=2 and returns 1.
Attribute NamedAttrList::erase(StringRef name) {
  Attribute first;
  auto kept = std::remove_if(attrs.begin(), attrs.end(), [&](const NamedAttribute &attr) {
    if (attr.name.getValue() != name)
      return false;
    if (!first)
      first = attr.value;
    return true;
  });
  attrs.erase(kept, attrs.end());
  return first;
}

Attribute NamedAttrList::get(StringRef name) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.name.getValue() == name)
      return attr.value;
  return Attribute();
}

// The list itself stays unsorted. A name that was appended twice trips the assertion in
// DictionaryAttr::get.
DictionaryAttr NamedAttrList::getDictionary(QuorContext *context) const {
  return DictionaryAttr::get(context, attrs);
}

//===----------------------------------------------------------------------===//
// Integers and floats
//===----------------------------------------------------------------------===//

namespace {
unsigned getIntOrIndexWidth(Type type) {
  if (auto intType = type.dyn_cast<IntegerType>())
    return intType.getWidth();
  assert(type.isa<IndexType>() && "integer attributes need an integer or index type");
  // An index type carries no width of its own, so this constant is used for all of them.
  return IndexType::kWidth;
}
} // namespace

IntegerAttr IntegerAttr::get(Type type, const APInt &value) {
  assert(value.getBitWidth() == getIntOrIndexWidth(type) && "value width differs from the type's");
  return Base::get(type.getContext(), type, value);
}

IntegerAttr IntegerAttr::get(Type type, int64_t value) {
  // The last argument marks the value as signed, so that it is sign-extended when the type is
  // wider than 64 bits.
  return get(type, APInt(getIntOrIndexWidth(type), static_cast<uint64_t>(value), true));
}

BoolAttr BoolAttr::get(QuorContext *context, bool value) {
  IntegerAttr attr = IntegerAttr::get(IntegerType::get(context, 1), APInt(1, value ? 1 : 0));
  // A BoolAttr has no storage of its own; it is a second view of the i1 integer attribute.
  return BoolAttr(attr.getImpl());
}

bool BoolAttr::classof(Attribute attr) {
  auto intAttr = attr.dyn_cast<IntegerAttr>();
  if (!intAttr)
    return false;
  auto type = intAttr.getType().dyn_cast<IntegerType>();
  // A signed or unsigned i1 is an integer attribute but not a boolean.
  return type && type.getWidth() == 1 && type.isSignless();
}

FloatAttr FloatAttr::get(Type type, const APFloat &value) {
  // The semantics are compared by address, so the value has to be built with the very object that
  // the type returns.
  assert(&value.getSemantics() == &type.cast<FloatType>().getFloatSemantics() &&
         "value semantics differ from the type's");
  return Base::get(type.getContext(), type, value);
}

namespace {
/// The bit pattern of an infinity or a quiet NaN in `semantics`.
APInt getSpecialFloatBits(const yolt::fltSemantics &semantics, bool isNaN, bool negative) {
  using Kind = yolt::fltSemantics::Kind;
  unsigned width = semantics.sizeInBits;
  unsigned exponentBits = semantics.exponentBits;
  // The sign is the top bit, with the exponent below it and the mantissa at the bottom. A 16-bit
  // format with 5 exponent bits has 10 mantissa bits, so the exponent takes bits 10 to 14; an
  // infinity is 0x7C00 and a quiet NaN 0x7E00.
  unsigned mantissaBits = width - 1 - exponentBits;
  APInt bits = APInt::getZero(width);
  for (unsigned i = 0; i != exponentBits; ++i)
    bits.setBit(mantissaBits + i);
  // The 80-bit format stores the integer bit of its significand explicitly.
  bool explicitIntegerBit = semantics.kind == Kind::x87DoubleExtended;
  if (explicitIntegerBit)
    bits.setBit(mantissaBits - 1);
  // The quiet bit is the highest fraction bit. In the 80-bit format the mantissa has 64 bits, of
  // which bit 63 is the integer bit, so the quiet bit is 62.
  if (isNaN)
    bits.setBit(mantissaBits - (explicitIntegerBit ? 2 : 1));
  if (negative)
    bits.setBit(width - 1);
  return bits;
}
} // namespace

FloatAttr FloatAttr::get(Type type, double value) {
  FloatType floatType = type.cast<FloatType>();
  switch (floatType.getKind()) {
  case FloatType::Kind::F64:
    return get(type, APFloat(value));
  case FloatType::Kind::F32:
    // The cast rounds once, straight from the double, so the decimal route below is not needed.
    return get(type, APFloat(static_cast<float>(value)));
  default:
    break;
  }
  const yolt::fltSemantics &semantics = floatType.getFloatSemantics();
  // Infinities and NaNs have no decimal expansion, so their bits are set directly.
  if (std::isnan(value) || std::isinf(value))
    return get(type, APFloat(semantics, getSpecialFloatBits(semantics, std::isnan(value),
                                                            std::signbit(value))));
  // The exact decimal expansion of the double, so that rounding happens once.
  char buffer[1100];
  // A double has at most 767 significant digits, so 800 after the point lose nothing. With sign,
  // leading digit, point and exponent the text takes at most 808 characters.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, 800);
  assert(ec == std::errc() && "the exact expansion fits the buffer");
  (void)ec;
  return get(type, APFloat::fromDecimal(semantics, StringRef(buffer, end - buffer)));
}

//===----------------------------------------------------------------------===//
// DictionaryAttr
//===----------------------------------------------------------------------===//

namespace {
/// Sorts the entries by name; returns the first repeated name, if any.
StringAttr sortEntries(SmallVectorImpl<NamedAttribute> &entries) {
  // Sorting brings equal names together, so comparing neighbours finds any repeat: b, a, b becomes
  // a, b, b.
  std::stable_sort(entries.begin(), entries.end());
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i - 1].name == entries[i].name)
      return entries[i].name;
  return StringAttr();
}

// The comparison is strict, so a repeated name fails as well as a wrong order. Empty and one-entry
// lists pass.
bool isSortedAndUnique(ArrayRef<NamedAttribute> entries) {
  for (size_t i = 1; i < entries.size(); ++i)
    if (!(entries[i - 1] < entries[i]))
      return false;
  return true;
}
} // namespace

DictionaryAttr DictionaryAttr::get(QuorContext *context, ArrayRef<NamedAttribute> value) {
  // Input already in order is uniqued without a copy. Other input is sorted first, so the order in
  // which entries are given does not affect the result.
  if (isSortedAndUnique(value))
    return Base::get(context, value);
  SmallVector<NamedAttribute, 8> sorted(value.begin(), value.end());
  [[maybe_unused]] StringAttr duplicate = sortEntries(sorted);
  assert(!duplicate && "a dictionary holds each name once");
  return Base::get(context, ArrayRef<NamedAttribute>(sorted));
}

// For callers that already have the entries in order; it checks this by assertion only and never
// sorts.
DictionaryAttr DictionaryAttr::getWithSorted(QuorContext *context, ArrayRef<NamedAttribute> value) {
  assert(isSortedAndUnique(value) && "entries must be sorted with unique names");
  return Base::get(context, value);
}

// Reports a repeated name as a failure instead of asserting, for input that may contain one.
// `duplicate` may be null, and is written only on failure.
FailureOr<DictionaryAttr> DictionaryAttr::getChecked(QuorContext *context,
                                                     ArrayRef<NamedAttribute> value,
                                                     StringAttr *duplicate) {
  if (isSortedAndUnique(value))
    return Base::get(context, value);
  SmallVector<NamedAttribute, 8> sorted(value.begin(), value.end());
  if (StringAttr repeated = sortEntries(sorted)) {
    if (duplicate)
      *duplicate = repeated;
    return failure();
  }
  return Base::get(context, ArrayRef<NamedAttribute>(sorted));
}

// Returns null if the name is missing.
Attribute DictionaryAttr::get(StringRef name) const {
  std::optional<NamedAttribute> entry = getNamed(name);
  return entry ? entry->value : Attribute();
}

std::optional<NamedAttribute> DictionaryAttr::getNamed(StringRef name) const {
  ArrayRef<NamedAttribute> entries = getValue();
  // Finds the first entry whose name is not less than `name`. That may be a different one: looking
  // for "b" among "a" and "c" stops at "c", hence the comparison afterwards.
  auto it = std::lower_bound(
      entries.begin(), entries.end(), name,
      [](const NamedAttribute &entry, StringRef key) { return entry.name.getValue() < key; });
  if (it != entries.end() && it->name.getValue() == name)
    return *it;
  return std::nullopt;
}

} // namespace quor
