#ifndef QUOR_IR_DETAIL_ATTRTYPEPRINTER_H
#define QUOR_IR_DETAIL_ATTRTYPEPRINTER_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

namespace quor {

class AsmState;

namespace detail {

/// Prints the canonical text of an attribute, recording the resources it
/// refers to in `state` when given.
void printAttribute(raw_ostream &os, Attribute attr, AsmState *state, bool elideType);
void printType(raw_ostream &os, Type type, AsmState *state);
/// `"text"` with the escapes of string literals.
void printEscapedString(raw_ostream &os, StringRef str);
/// `[A-Za-z_][A-Za-z0-9_$.]*`.
bool isBareIdentifier(StringRef str);
/// Bare when `str` is a bare identifier, quoted otherwise.
void printKeywordOrString(raw_ostream &os, StringRef str);
/// A function type's text from its inputs and results.
void printFunctionType(raw_ostream &os, ArrayRef<Type> inputs, ArrayRef<Type> results,
                       AsmState *state);

} // namespace detail
} // namespace quor

#endif
