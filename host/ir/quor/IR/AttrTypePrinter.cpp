/*
 * Writes attributes, types and locations as text. A recursive printer carries the stream, an
 * optional AsmState and the current nesting level, and checks each entity's depth against the
 * bound before descending into it. Entities of other dialects go to their dialect through a
 * DialectAsmPrinter, whose methods lead back to the same functions with the level kept, so the
 * bound also holds across that detour. Resource references and depth failures are recorded in the
 * state when there is one. The public entry points that take a state also turn memory exhaustion
 * into a recorded error.
 */
#include "quor/IR/detail/AttrTypePrinter.h"

#include "quor/IR/AsmState.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/DialectAsmPrinter.h"
#include "quor/IR/Location.h"
#include "quor/IR/NestingDepth.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"
#include "yolt/raw_ostream.h"

#include <charconv>
#include <new>
#include <string>

namespace quor {
namespace detail {

void printEscapedString(raw_ostream &os, StringRef str) {
  static const char hexDigits[] = "0123456789ABCDEF";
  os << '"';
  // Read as unsigned char: as a negative char, a byte such as 0xE9 would pass the `< 0x20` test
  // but make the shift below index outside hexDigits.
  for (unsigned char c : str) {
    switch (c) {
    case '\\':
      os << "\\\\";
      break;
    case '"':
      os << "\\\"";
      break;
    case '\n':
      os << "\\n";
      break;
    case '\t':
      os << "\\t";
      break;
    default:
      // Two digits are written even for small values, so 0x07 becomes \07 and a digit that follows
      // in the string cannot be taken for part of the escape. Bytes of a multi-byte UTF-8
      // character are escaped one by one.
      if (c < 0x20 || c >= 0x7F)
        os << '\\' << hexDigits[c >> 4] << hexDigits[c & 0xF];
      else
        os << static_cast<char>(c);
    }
  }
  os << '"';
}

// `_a.b$1` passes, while `1a`, `a-b` and the empty string do not and end up quoted. The empty
// check must come first, as front() needs a character.
bool isBareIdentifier(StringRef str) {
  if (str.empty())
    return false;
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!isLetter(str.front()) && str.front() != '_')
    return false;
  for (char c : str.drop_front())
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '.')
      return false;
  return true;
}

void printKeywordOrString(raw_ostream &os, StringRef str) {
  if (isBareIdentifier(str))
    os << str;
  else
    printEscapedString(os, str);
}

namespace {

/// `0x` and the upper-case hex digits of `bits`, width/4 of them.
void printBitPattern(raw_ostream &os, const APInt &bits) {
  std::string digits = bits.toString(16, false);
  // Rounds up to whole digits, so 16 bits give 4 and 80 bits give 20. The loop restores the
  // leading zeros that the conversion leaves out: a 16-bit pattern of value 1 prints as 0x0001,
  // which keeps the width visible.
  unsigned width = (bits.getBitWidth() + 3) / 4;
  os << "0x";
  for (size_t i = digits.size(); i < width; ++i)
    os << '0';
  os << digits;
}

// to_chars without a precision gives the shortest text that reads back to the same value. Text
// without a point or exponent gets a suffix, so that 1 becomes 1.0 and cannot be mistaken for an
// integer, while 0.5 and 1e+30 stay as they are. Callers must pass finite values, as "inf" would
// become "inf.0".
template <class T> void printShortest(raw_ostream &os, T value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  (void)ec;
  StringRef text(buffer, end - buffer);
  os << text;
  if (!text.contains('.') && !text.contains('e'))
    os << ".0";
}

/// Prints the key that the owning dialect gives the resource, bare or quoted,
/// and records the reference in `state` when given.
void printResourceKey(raw_ostream &os, const AsmDialectResourceHandle &handle, AsmState *state) {
  // Stays empty when the handle has no dialect or the dialect lacks the interface; the key is then
  // printed as a pair of quotes, because an empty string is not a bare identifier.
  std::string key;
  if (Dialect *dialect = handle.getDialect())
    if (auto *iface = dialect->getRegisteredInterface<OpAsmDialectInterface>())
      key = iface->getResourceKey(handle);
  printKeywordOrString(os, key);
  if (state)
    state->addResourceReference(handle);
}

/// The text standing for what nests too deep to be printed.
constexpr const char *kTooDeepMarker = "<<nested more than 1024 levels deep>>";
static_assert(kMaxNestingDepth == 1024, "the marker names the bound");

class AttrTypePrinter {
public:
  /// `level` counts the attributes and types around what is printed.
  AttrTypePrinter(raw_ostream &os, AsmState *state, unsigned level)
      : os(os), state(state), level(level) {}

  void printAttribute(Attribute attr, bool elideType);
  void printType(Type type);
  void printLocation(LocationAttr loc);

private:
  /// Holds one more level of nesting while what an entity holds is printed.
  class NestedLevel {
  public:
    // The level is lowered by the destructor, so it is also restored on an early return or when an
    // exception such as bad_alloc passes through.
    explicit NestedLevel(unsigned &level) : level(level) { ++level; }
    ~NestedLevel() { --level; }
    NestedLevel(const NestedLevel &) = delete;
    NestedLevel &operator=(const NestedLevel &) = delete;

  private:
    unsigned &level;
  };

  /// Whether an entity of nesting depth `depth` may be printed at this
  /// level. Otherwise prints the marker in its place and records the
  /// failure: printing it would recurse past the bound that keeps the
  /// stack safe, and the parser would refuse the text anyway.
  bool fitsAtThisLevel(unsigned depth, const char *what) {
    // At level 1000 an entity of depth 24 still prints and one of depth 25 does not. The whole
    // depth is tested before anything of the entity is written, so the marker replaces it entirely
    // instead of cutting it off inside.
    if (level + depth <= kMaxNestingDepth)
      return true;
    os << kTooDeepMarker;
    // Without a state, the marker in the text is the only sign of the failure.
    if (state)
      state->recordError(std::string("cannot print ") + what + " nested more than " +
                         std::to_string(kMaxNestingDepth) + " levels deep");
    return false;
  }
  void printAttributeBody(Attribute attr, bool elideType);
  void printTypeBody(Type type);
  void printTypeSuffix(Type type, bool elideType) {
    if (!elideType) {
      os << " : ";
      printType(type);
    }
  }
  void printInteger(IntegerAttr attr, bool elideType);
  void printFloat(FloatAttr attr, bool elideType);
  void printResource(DenseResourceElementsAttr attr, bool elideType);
  void printLocationBody(LocationAttr loc);

  raw_ostream &os;
  AsmState *state;
  unsigned level;
};

void AttrTypePrinter::printInteger(IntegerAttr attr, bool elideType) {
  Type type = attr.getType();
  const APInt &value = attr.getValue();
  auto intType = type.dyn_cast<IntegerType>();
  // A signless one-bit integer prints as a bare word with no type, whatever `elideType` says. The
  // signed and unsigned one-bit types go on to print a number.
  if (intType && intType.getWidth() == 1 && intType.isSignless()) {
    os << (value.isZero() ? "false" : "true");
    return;
  }
  // Only unsigned integer types print as unsigned; index values, for which `intType` is null,
  // count as signed. The 8-bit pattern 0xFF gives -1 : i8 but 255 : ui8.
  value.print(os, !intType || !intType.isUnsigned());
  printTypeSuffix(type, elideType);
}

// Decimal text is used only for finite f32 and f64 values. Infinities, NaNs and the other formats
// print their bits, which keeps a NaN's sign and payload: f32 infinity is 0x7F800000 : f32, and
// 1.0 as f16 is 0x3C00 : f16.
void AttrTypePrinter::printFloat(FloatAttr attr, bool elideType) {
  const APFloat &value = attr.getValue();
  FloatType type = attr.getType().cast<FloatType>();
  if (value.isFinite() && type.getKind() == FloatType::Kind::F32)
    printShortest(os, value.convertToFloat());
  else if (value.isFinite() && type.getKind() == FloatType::Kind::F64)
    printShortest(os, value.convertToDouble());
  else
    printBitPattern(os, value.bitcastToAPInt());
  printTypeSuffix(type, elideType);
}

void AttrTypePrinter::printResource(DenseResourceElementsAttr attr, bool elideType) {
  os << "dense_resource<";
  // Only the key is written here, not the data; the reference recorded in the state tells a caller
  // which resources the text depends on.
  printResourceKey(os, attr.getRawHandle(), state);
  os << '>';
  printTypeSuffix(attr.getType(), elideType);
}

void AttrTypePrinter::printAttribute(Attribute attr, bool elideType) {
  if (!attr) {
    os << "<<null attribute>>";
    return;
  }
  // Locations leave before the depth check because printLocationBody does its own; raising the
  // level here as well would count the same entity twice.
  if (auto loc = attr.dyn_cast<LocationAttr>())
    return printLocation(loc);
  if (!fitsAtThisLevel(attr.getNestingDepth(), "an attribute"))
    return;
  NestedLevel nested(level);
  printAttributeBody(attr, elideType);
}

void AttrTypePrinter::printAttributeBody(Attribute attr, bool elideType) {
  if (attr.getDialect().getTypeID() != TypeID::get<BuiltinDialect>()) {
    os << '#' << attr.getDialect().getNamespace() << '.';
    // `level` already includes this attribute, so whatever the dialect prints through this printer
    // counts as nested inside it.
    DialectAsmPrinter printer(os, state, level);
    attr.getDialect().printAttribute(attr, printer);
    return;
  }
  if (auto str = attr.dyn_cast<StringAttr>())
    return printEscapedString(os, str.getValue());
  if (auto intAttr = attr.dyn_cast<IntegerAttr>())
    return printInteger(intAttr, elideType);
  if (auto floatAttr = attr.dyn_cast<FloatAttr>())
    return printFloat(floatAttr, elideType);
  if (attr.isa<UnitAttr>()) {
    os << "unit";
    return;
  }
  if (auto array = attr.dyn_cast<ArrayAttr>()) {
    os << '[';
    // Elements print with their types even when `elideType` is set, as the flag covers only the
    // outermost attribute.
    interleaveComma(os, array.getValue(),
                    [&](Attribute element) { printAttribute(element, false); });
    os << ']';
    return;
  }
  if (auto dict = attr.dyn_cast<DictionaryAttr>()) {
    os << '{';
    interleaveComma(os, dict.getValue(), [&](const NamedAttribute &entry) {
      printKeywordOrString(os, entry.name.getValue());
      os << " = ";
      printAttribute(entry.value, false);
    });
    os << '}';
    return;
  }
  if (auto typeAttr = attr.dyn_cast<TypeAttr>()) {
    os << "type(";
    printType(typeAttr.getValue());
    os << ')';
    return;
  }
  // A root `a` with nested reference `b` prints as @a::@b, and each part is quoted on its own when
  // it is not a bare identifier.
  if (auto symbol = attr.dyn_cast<SymbolRefAttr>()) {
    os << '@';
    printKeywordOrString(os, symbol.getRootReference().getValue());
    for (StringAttr nested : symbol.getNestedReferences()) {
      os << "::@";
      printKeywordOrString(os, nested.getValue());
    }
    return;
  }
  // The namespace comes from the stored data, since the attribute itself belongs to the builtin
  // dialect. An angle bracket follows the name directly, where a dialect's own attribute has a
  // dot.
  if (auto opaque = attr.dyn_cast<OpaqueAttr>()) {
    os << '#' << opaque.getDialectNamespace().getValue() << '<';
    printEscapedString(os, opaque.getAttrData());
    os << '>';
    return;
  }
  if (auto resource = attr.dyn_cast<DenseResourceElementsAttr>())
    return printResource(resource, elideType);
  os << "<<unknown builtin attribute>>";
}

// The `loc(` wrapper is written once, and nested locations go through printLocationBody without
// it, as in loc(callsite("f":1:2 at unknown)).
void AttrTypePrinter::printLocation(LocationAttr loc) {
  os << "loc(";
  printLocationBody(loc);
  os << ')';
}

void AttrTypePrinter::printLocationBody(LocationAttr loc) {
  if (!fitsAtThisLevel(loc.getNestingDepth(), "a location"))
    return;
  NestedLevel nested(level);
  if (loc.isa<UnknownLoc>()) {
    os << "unknown";
    return;
  }
  if (auto fileLoc = loc.dyn_cast<FileLineColLoc>()) {
    printEscapedString(os, fileLoc.getFilename().getValue());
    os << ':' << fileLoc.getLine() << ':' << fileLoc.getColumn();
    return;
  }
  if (auto nameLoc = loc.dyn_cast<NameLoc>()) {
    printEscapedString(os, nameLoc.getName().getValue());
    // The child is optional: a name alone prints as "x", and with a child as "x"(unknown).
    if (LocationAttr child = nameLoc.getChildLoc()) {
      os << '(';
      printLocationBody(child);
      os << ')';
    }
    return;
  }
  if (auto callSite = loc.dyn_cast<CallSiteLoc>()) {
    os << "callsite(";
    printLocationBody(callSite.getCallee());
    os << " at ";
    printLocationBody(callSite.getCaller());
    os << ')';
    return;
  }
  // The cast requires that only fused locations get this far, so a new location kind needs its own
  // branch above.
  auto fused = loc.cast<FusedLoc>();
  os << "fused";
  if (Attribute metadata = fused.getMetadata()) {
    os << '<';
    // Metadata is a full attribute and goes through printAttribute, so metadata that is itself a
    // location gets its own `loc(` wrapper.
    printAttribute(metadata, false);
    os << '>';
  }
  os << '[';
  interleaveComma(os, fused.getLocations(), [&](Location element) { printLocationBody(element); });
  os << ']';
}

void AttrTypePrinter::printType(Type type) {
  if (!type) {
    os << "<<null type>>";
    return;
  }
  if (!fitsAtThisLevel(type.getNestingDepth(), "a type"))
    return;
  NestedLevel nested(level);
  printTypeBody(type);
}

void AttrTypePrinter::printTypeBody(Type type) {
  if (type.getDialect().getTypeID() != TypeID::get<BuiltinDialect>()) {
    os << '!' << type.getDialect().getNamespace() << '.';
    DialectAsmPrinter printer(os, state, level);
    type.getDialect().printType(type, printer);
    return;
  }
  if (auto intType = type.dyn_cast<IntegerType>()) {
    os << (intType.isSigned() ? "si" : intType.isUnsigned() ? "ui" : "i") << intType.getWidth();
    return;
  }
  if (type.isa<IndexType>()) {
    os << "index";
    return;
  }
  if (type.isa<NoneType>()) {
    os << "none";
    return;
  }
  if (auto floatType = type.dyn_cast<FloatType>()) {
    // Indexed by the numeric value of FloatType::Kind, so the names must stay in the order of that
    // enum, and a new kind needs its name at the matching position.
    static const char *const names[] = {"f16", "bf16", "f32", "f64", "f80", "f128"};
    os << names[static_cast<unsigned>(floatType.getKind())];
    return;
  }
  if (auto tuple = type.dyn_cast<TupleType>()) {
    os << "tuple<";
    interleaveComma(os, tuple.getTypes(), [&](Type element) { printType(element); });
    os << '>';
    return;
  }
  if (auto function = type.dyn_cast<FunctionType>()) {
    // The function type has already raised `level`, so its inputs and results are checked as one
    // level deeper.
    printFunctionType(os, function.getInputs(), function.getResults(), state, level);
    return;
  }
  if (auto opaque = type.dyn_cast<OpaqueType>()) {
    os << '!' << opaque.getDialectNamespace().getValue() << '<';
    printEscapedString(os, opaque.getTypeData());
    os << '>';
    return;
  }
  os << "<<unknown builtin type>>";
}

} // namespace

// Each call makes a new printer with its own copy of the level, so a nested call through a dialect
// cannot disturb the count of the printer that led to it.
void printAttribute(raw_ostream &os, Attribute attr, AsmState *state, bool elideType,
                    unsigned level) {
  AttrTypePrinter(os, state, level).printAttribute(attr, elideType);
}

void printType(raw_ostream &os, Type type, AsmState *state, unsigned level) {
  AttrTypePrinter(os, state, level).printType(type);
}

void printFunctionType(raw_ostream &os, ArrayRef<Type> inputs, ArrayRef<Type> results,
                       AsmState *state, unsigned level) {
  AttrTypePrinter printer(os, state, level);
  auto printList = [&](ArrayRef<Type> types) {
    os << '(';
    for (size_t i = 0; i != types.size(); ++i) {
      if (i)
        os << ", ";
      printer.printType(types[i]);
    }
    os << ')';
  };
  printList(inputs);
  os << " -> ";
  // A single result stands without parentheses unless it is itself a function type, whose arrow
  // would otherwise run on from this one. The forms are () -> i32, () -> (() -> i32), () -> (i32,
  // i64) and, with no results, () -> ().
  if (results.size() == 1 && !results[0].isa<FunctionType>())
    printer.printType(results[0]);
  else
    printList(results);
}

} // namespace detail

//===----------------------------------------------------------------------===//
// Public printing entry points
//===----------------------------------------------------------------------===//

void Attribute::print(raw_ostream &os, bool elideType) const {
  // With no state, resource references go unrecorded and bad_alloc reaches the caller.
  detail::printAttribute(os, *this, nullptr, elideType);
}

void Attribute::print(raw_ostream &os, AsmState &state, bool elideType) const {
  try {
    detail::printAttribute(os, *this, &state, elideType);
  } catch (const std::bad_alloc &) {
    // What was already written stays in the stream, so callers must check hadError before using
    // the text. recordError sets its flag before it copies the message, so the failure is kept
    // even if that copy finds no memory either.
    state.recordError("out of memory while printing");
  }
}

void Attribute::dump() const {
  print(yolt::errs());
  yolt::errs() << '\n';
  yolt::errs().flush();
}

raw_ostream &operator<<(raw_ostream &os, Attribute attr) {
  attr.print(os);
  return os;
}

void Type::print(raw_ostream &os) const { detail::printType(os, *this, nullptr); }

void Type::print(raw_ostream &os, AsmState &state) const {
  try {
    detail::printType(os, *this, &state);
  } catch (const std::bad_alloc &) {
    state.recordError("out of memory while printing");
  }
}

void Type::dump() const {
  print(yolt::errs());
  yolt::errs() << '\n';
  yolt::errs().flush();
}

raw_ostream &operator<<(raw_ostream &os, Type type) {
  type.print(os);
  return os;
}

// Passing `nestingLevel` on continues the count of the printer that called the dialect; starting
// afresh would let nesting through dialects escape the bound.
void DialectAsmPrinter::printAttribute(Attribute attr) {
  detail::printAttribute(os, attr, state, false, nestingLevel);
}

// Drops only the outermost type suffix, for a dialect whose syntax gives the type elsewhere.
void DialectAsmPrinter::printAttributeWithoutType(Attribute attr) {
  detail::printAttribute(os, attr, state, true, nestingLevel);
}

void DialectAsmPrinter::printType(Type type) { detail::printType(os, type, state, nestingLevel); }

void DialectAsmPrinter::printString(StringRef str) { detail::printEscapedString(os, str); }

void DialectAsmPrinter::printKeywordOrString(StringRef str) {
  detail::printKeywordOrString(os, str);
}

// Also records the reference when there is a state, so resources used in dialect syntax are listed
// along with those of builtin attributes.
void DialectAsmPrinter::printResourceHandle(const AsmDialectResourceHandle &handle) {
  detail::printResourceKey(os, handle, state);
}

} // namespace quor
