#ifndef QUOR_IR_DETAIL_ATTRTYPEPRINTER_H
#define QUOR_IR_DETAIL_ATTRTYPEPRINTER_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "yolt/raw_ostream.h"

namespace quor {

class AsmState;

namespace detail {

/// Prints the canonical text of an attribute, recording the resources it
/// refers to in `state` when given. `level` counts the attributes and types
/// around it; what would nest deeper than kMaxNestingDepth with them is
/// printed as a marker, and the failure is recorded in `state`.
void printAttribute(raw_ostream &os, Attribute attr, AsmState *state, bool elideType,
                    unsigned level = 0);
void printType(raw_ostream &os, Type type, AsmState *state, unsigned level = 0);
/// Prints each element of `range` with `each`, separated by ", ".
template <class RangeT, class Fn>
void interleaveComma(raw_ostream &os, const RangeT &range, Fn each) {
  bool first = true;
  for (const auto &element : range) {
    if (!first)
      os << ", ";
    first = false;
    each(element);
  }
}
/// `"text"` with the escapes of string literals.
void printEscapedString(raw_ostream &os, StringRef str);
/// `[A-Za-z_][A-Za-z0-9_$.]*`.
bool isBareIdentifier(StringRef str);
/// Bare when `str` is a bare identifier, quoted otherwise.
void printKeywordOrString(raw_ostream &os, StringRef str);
/// A function type's text from its inputs and results, which stand at
/// `level`. An operation's signature is printed at level 0, as it is not an
/// entity of its own.
void printFunctionType(raw_ostream &os, ArrayRef<Type> inputs, ArrayRef<Type> results,
                       AsmState *state, unsigned level = 0);

} // namespace detail
} // namespace quor

#endif
