#ifndef QUOR_IR_DIALECTASMPRINTER_H
#define QUOR_IR_DIALECTASMPRINTER_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

#include <concepts>

namespace quor {

class AsmDialectResourceHandle;
class AsmState;

/// What a dialect prints its own attributes and types with. Nested
/// attributes and types print in their canonical form, and resources they
/// refer to are recorded in the printer's state.
class DialectAsmPrinter {
public:
  /// `nestingLevel` counts the attributes and types around what the dialect
  /// prints, itself included: what it prints through this printer nests
  /// that much deeper, towards kMaxNestingDepth.
  DialectAsmPrinter(raw_ostream &os, AsmState *state, unsigned nestingLevel = 0)
      : os(os), state(state), nestingLevel(nestingLevel) {}

  raw_ostream &getStream() const { return os; }

  void printAttribute(Attribute attr);
  /// Prints an attribute without the ` : type` of a typed literal.
  void printAttributeWithoutType(Attribute attr);
  void printType(Type type);
  /// Prints `str` as a quoted string literal with escapes.
  void printString(StringRef str);
  /// Prints `str` bare when it is a bare identifier, quoted otherwise.
  void printKeywordOrString(StringRef str);
  /// Prints the key of a resource, bare when it is a bare identifier, quoted
  /// otherwise, and records the reference under the resource's dialect in the
  /// printer's state.
  void printResourceHandle(const AsmDialectResourceHandle &handle);

  DialectAsmPrinter &operator<<(Attribute attr) {
    printAttribute(attr);
    return *this;
  }
  DialectAsmPrinter &operator<<(Type type) {
    printType(type);
    return *this;
  }
  DialectAsmPrinter &operator<<(StringRef str) {
    os << str;
    return *this;
  }
  DialectAsmPrinter &operator<<(const char *str) {
    os << str;
    return *this;
  }
  DialectAsmPrinter &operator<<(char c) {
    os << c;
    return *this;
  }
  template <std::integral I>
  requires(!std::same_as<I, char> && !std::same_as<I, bool>) DialectAsmPrinter &
  operator<<(I value) {
    os << value;
    return *this;
  }

private:
  raw_ostream &os;
  AsmState *state;
  unsigned nestingLevel;
};

} // namespace quor

#endif
