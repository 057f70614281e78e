#include "quor/Parser/UseListOrders.h"

#include <algorithm>
#include <iterator>

namespace quor::detail {

LogicalResult UseListOrders::parseDirectives() {
  consumeToken();
  if (failed(parseToken(Token::LBrace, "'{' after 'uselists'")))
    return failure();
  DenseMap<Value, unsigned> seen;
  while (!consumeIf(Token::RBrace)) {
    if (!getToken().is(Token::ValueName))
      return emitWrongToken("value name or '}' in the use-list directives");
    Directive directive;
    directive.loc = getToken().getLoc();
    StringRef name = getToken().getSpelling();
    directive.name = name.str();
    consumeToken();
    unsigned number = 0;
    if (consumeIf(Token::Hash)) {
      std::optional<uint64_t> parsed = parseUnsigned(32, "result number");
      if (!parsed)
        return failure();
      number = static_cast<unsigned>(*parsed);
      directive.name += "#" + std::to_string(number);
    }
    directive.value = scopes.lookupDefined(name, number, directive.loc);
    if (!directive.value)
      return failure();
    auto [it, inserted] = seen.try_emplace(directive.value, unsigned(directives.size()));
    if (!inserted)
      return emitErrorWithNote(directive.loc,
                               "second use-list directive for '" + directive.name + "'",
                               directives[it->second].loc, "first directive here");
    if (failed(parseToken(Token::Equal, "'=' after the value name")) ||
        failed(parseToken(Token::LSquare, "'[' and the use order")))
      return failure();
    while (true) {
      directive.entryLocs.push_back(getToken().getLoc());
      std::optional<uint64_t> index = parseUnsigned(32, "use index");
      if (!index)
        return failure();
      directive.order.push_back(static_cast<unsigned>(*index));
      if (consumeIf(Token::Comma))
        continue;
      if (failed(parseToken(Token::RSquare, "',' or ']' in the use order")))
        return failure();
      break;
    }
    directives.push_back(std::move(directive));
  }
  return success();
}

LogicalResult UseListOrders::checkPermutation(const Directive &directive, size_t numUses) {
  if (directive.order.size() != numUses)
    return emitError(directive.loc, "the use-list directive for '" + directive.name +
                                        "' is not a permutation of its uses: it lists " +
                                        std::to_string(directive.order.size()) +
                                        " indices, but the value has " + std::to_string(numUses) +
                                        (numUses == 1 ? " use" : " uses"));
  std::vector<bool> listed(numUses, false);
  for (size_t i = 0, e = directive.order.size(); i != e; ++i) {
    unsigned index = directive.order[i];
    if (index >= numUses)
      return emitError(directive.entryLocs[i],
                       "the use-list directive for '" + directive.name +
                           "' is not a permutation of its uses: index " + std::to_string(index) +
                           " is out of range (the value has " + std::to_string(numUses) +
                           (numUses == 1 ? " use)" : " uses)"));
    if (listed[index])
      return emitError(directive.entryLocs[i], "the use-list directive for '" + directive.name +
                                                   "' is not a permutation of its uses: index " +
                                                   std::to_string(index) + " appears twice");
    listed[index] = true;
  }
  return success();
}

void UseListOrders::reorder(Value value, ArrayRef<OpOperand *> wanted) {
  // Positions in the current list, sorted by use for lookup; a fresh map
  // per value would cost the size of the largest list every time.
  positions.clear();
  for (OpOperand &use : value.getUses())
    positions.emplace_back(&use, unsigned(positions.size()));
  std::sort(positions.begin(), positions.end());
  indices.clear();
  bool identity = true;
  for (OpOperand *use : wanted) {
    auto found = std::lower_bound(positions.begin(), positions.end(),
                                  std::pair<OpOperand *, unsigned>(use, 0));
    unsigned current = found->second;
    identity &= current == indices.size();
    indices.push_back(current);
  }
  if (!identity)
    value.shuffleUseList(indices);
}

LogicalResult UseListOrders::apply(Operation *root) {
  // The use lists of most values hold their uses last-first already; only
  // those of the values that asked for ordering are out of text order, and
  // only their uses are collected, by a walk that meets operands in the
  // order in which they stand in the text.
  ArrayRef<Value> disordered = scopes.getValuesToOrder();
  DenseMap<Value, unsigned> slots;
  std::vector<SmallVector<OpOperand *, 4>> textUses;
  if (!disordered.empty()) {
    for (Value value : disordered)
      slots.try_emplace(value, unsigned(slots.size()));
    textUses.resize(slots.size());
    root->walk([&](Operation *op) {
      for (OpOperand &operand : op->getOpOperands()) {
        auto it = slots.find(operand.get());
        if (it != slots.end())
          textUses[it->second].push_back(&operand);
      }
    });
  }

  std::vector<bool> directed(textUses.size(), false);
  SmallVector<OpOperand *, 8> wanted;
  for (const Directive &directive : directives) {
    auto it = slots.find(directive.value);
    if (it != slots.end()) {
      const SmallVector<OpOperand *, 4> &uses = textUses[it->second];
      directed[it->second] = true;
      if (failed(checkPermutation(directive, uses.size())))
        return failure();
      wanted.clear();
      for (unsigned index : directive.order)
        wanted.push_back(uses[index]);
      if (wanted.size() >= 2)
        reorder(directive.value, wanted);
      continue;
    }
    // Use i in text order stands at n - 1 - i in the list.
    Value value = directive.value;
    auto numUses = static_cast<size_t>(std::distance(value.use_begin(), value.use_end()));
    if (failed(checkPermutation(directive, numUses)))
      return failure();
    indices.clear();
    bool identity = true;
    for (unsigned index : directive.order) {
      unsigned current = unsigned(numUses - 1 - index);
      identity &= current == indices.size();
      indices.push_back(current);
    }
    if (!identity)
      value.shuffleUseList(indices);
  }

  for (size_t slot = 0, e = textUses.size(); slot != e; ++slot) {
    const SmallVector<OpOperand *, 4> &uses = textUses[slot];
    if (directed[slot] || uses.size() < 2)
      continue;
    wanted.assign(uses.rbegin(), uses.rend());
    reorder(uses.front()->get(), wanted);
  }
  return success();
}

} // namespace quor::detail
