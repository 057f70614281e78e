#include "quor/Parser/UseListOrders.h"

#include <algorithm>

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

LogicalResult UseListOrders::apply(Operation *root) {
  // Every value to reorder, mapped to its slot; the directive first, so
  // that a value with one is taken from it.
  DenseMap<Value, unsigned> slots;
  std::vector<const Directive *> slotDirective;
  for (const Directive &directive : directives)
    if (slots.try_emplace(directive.value, unsigned(slotDirective.size())).second)
      slotDirective.push_back(&directive);
  for (Value value : scopes.getValuesToOrder())
    if (slots.try_emplace(value, unsigned(slotDirective.size())).second)
      slotDirective.push_back(nullptr);
  if (slotDirective.empty())
    return success();

  // The walk meets operands in the order in which they stand in the text.
  std::vector<SmallVector<OpOperand *, 4>> textUses(slotDirective.size());
  root->walk([&](Operation *op) {
    for (OpOperand &operand : op->getOpOperands()) {
      auto it = slots.find(operand.get());
      if (it != slots.end())
        textUses[it->second].push_back(&operand);
    }
  });

  // Positions in the current list, sorted by use for lookup; a fresh map
  // per value would cost the size of the largest list every time.
  std::vector<std::pair<OpOperand *, unsigned>> positions;
  SmallVector<OpOperand *, 8> wanted;
  SmallVector<unsigned, 8> indices;
  for (size_t slot = 0, e = slotDirective.size(); slot != e; ++slot) {
    const SmallVector<OpOperand *, 4> &uses = textUses[slot];
    wanted.clear();
    if (const Directive *directive = slotDirective[slot]) {
      if (failed(checkPermutation(*directive, uses.size())))
        return failure();
      for (unsigned index : directive->order)
        wanted.push_back(uses[index]);
    } else {
      wanted.append(uses.rbegin(), uses.rend());
    }
    if (wanted.size() < 2)
      continue;

    Value value = wanted.front()->get();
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
  return success();
}

} // namespace quor::detail
