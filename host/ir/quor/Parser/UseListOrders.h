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
  /// `%v = [p0, p1, ...]` or `%v#n = ...`; its order is `size` entries of
  /// the orders from `first`.
  struct Directive {
    Value value;
    /// The value name, and the `[` of the order.
    const char *loc;
    const char *orderLoc = nullptr;
    unsigned number = 0;
    bool hasNumber = false;
    size_t first = 0;
    size_t size = 0;
  };

  ArrayRef<unsigned> getOrder(const Directive &directive) const {
    return ArrayRef<unsigned>(orders).slice(directive.first, directive.size);
  }
  /// The value as written, quoted, for messages.
  std::string describe(const Directive &directive) const;
  /// Where entry `entry` of the order stands in the text.
  const char *getEntryLoc(const Directive &directive, size_t entry) const;
  LogicalResult checkPermutation(const Directive &directive, size_t numUses);
  /// Gives the use list of `value` the order `wanted`, a permutation of it.
  void reorder(Value value, ArrayRef<OpOperand *> wanted);

  ValueScopes &scopes;
  std::vector<Directive> directives;
  /// The orders of all directives, one after another: most lists are short,
  /// and a list of its own for each would be an allocation each.
  std::vector<unsigned> orders;
  /// Buffers of the reordering, kept from value to value.
  std::vector<std::pair<OpOperand *, unsigned>> positions;
  SmallVector<unsigned, 8> indices;
  std::vector<bool> listed;
};

} // namespace quor::detail

#endif
