#ifndef QUOR_PARSER_USELISTORDERS_H
#define QUOR_PARSER_USELISTORDERS_H

#include "quor/IR/Operation.h"
#include "quor/Parser/ParserBase.h"
#include "quor/Parser/ValueScopes.h"

#include <vector>

namespace quor::detail {

/// Gives every use list the order the text asks for. The uses of a value
/// are numbered in text order; without a directive the list holds them
/// last-first, and a `uselists` directive `%v = [p0, p1, ...]` makes the
/// list, from its front, uses p0, p1, ....
class UseListOrders : public ParserBase {
public:
  UseListOrders(ParserState &state, ValueScopes &scopes) : ParserBase(state), scopes(scopes) {}

  /// Parses the `uselists { ... }` trailer; the current token is `uselists`.
  LogicalResult parseDirectives();

  /// Reorders the use lists of the values that asked for it and of those
  /// with a directive.
  LogicalResult apply(Operation *root);

private:
  struct Directive {
    Value value;
    std::string name;
    const char *loc;
    SmallVector<unsigned, 4> order;
    SmallVector<const char *, 4> entryLocs;
  };

  LogicalResult checkPermutation(const Directive &directive, size_t numUses);
  /// Gives the use list of `value` the order `wanted`, a permutation of it.
  void reorder(Value value, ArrayRef<OpOperand *> wanted);

  ValueScopes &scopes;
  std::vector<Directive> directives;
  /// Buffers of the reordering, kept from value to value.
  std::vector<std::pair<OpOperand *, unsigned>> positions;
  SmallVector<unsigned, 8> indices;
};

} // namespace quor::detail

#endif
