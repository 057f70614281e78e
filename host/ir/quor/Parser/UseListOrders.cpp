/*
 * Reads the explicit use orders at the end of the text and rearranges the use lists of values to
 * match. Parsing resolves each name through the value scopes and stores the indices, but checks
 * them only for syntax; whether they form a permutation is decided in `apply`, once the uses can
 * be counted. `apply` must therefore run after the directives are parsed and every use is attached
 * to its real value. It also handles values that the scopes report as out of order but that have
 * no directive.
 */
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
    consumeToken();
    if (consumeIf(Token::Hash)) {
      std::optional<uint64_t> parsed = parseUnsigned(32, "result number");
      if (!parsed)
        return failure();
      directive.number = static_cast<unsigned>(*parsed);
      directive.hasNumber = true;
    }
    directive.value = scopes.lookupDefined(name, directive.number, directive.loc);
    if (!directive.value)
      return failure();
    // The number stored is the index this directive gets when it is pushed below, so a later
    // duplicate can point back to it. `%v` and `%v#0` name the same value and count as duplicates.
    auto [it, inserted] = seen.try_emplace(directive.value, unsigned(directives.size()));
    if (!inserted)
      return emitErrorWithNote(directive.loc,
                               "second use-list directive for " + describe(directive),
                               directives[it->second].loc, "first directive here");
    if (failed(parseToken(Token::Equal, "'=' after the value name")))
      return failure();
    directive.orderLoc = getToken().getLoc();
    if (failed(parseToken(Token::LSquare, "'[' and the use order")))
      return failure();
    // An offset rather than a pointer, because `orders` may reallocate as later directives are
    // read.
    directive.first = orders.size();
    while (true) {
      std::optional<uint64_t> index = parseUnsigned(32, "use index");
      if (!index)
        return failure();
      orders.push_back(static_cast<unsigned>(*index));
      if (consumeIf(Token::Comma))
        continue;
      if (failed(parseToken(Token::RSquare, "',' or ']' in the use order")))
        return failure();
      break;
    }
    directive.size = orders.size() - directive.first;
    directives.push_back(directive);
  }
  return success();
}

// Lexes the name again from the source, so a directive needs to keep only its location. An
// explicit `#0` is shown because `hasNumber` is tested, not the number.
std::string UseListOrders::describe(const Directive &directive) const {
  Lexer lexer(state.lexer.getBuffer());
  lexer.resetPosition(directive.loc);
  std::string name = "'" + lexer.lex().getSpelling().str();
  if (directive.hasNumber)
    name += "#" + std::to_string(directive.number);
  return name + "'";
}

// Positions of indices are not stored; they are found again only when an error needs one. For
// entry 2 of `[3, 1, 0]` this skips `[`, `3`, `,`, `1` and `,` and returns the location of `0`.
const char *UseListOrders::getEntryLoc(const Directive &directive, size_t entry) const {
  // The order parsed, so it reads `[`, then each index and a `,` after it.
  Lexer lexer(state.lexer.getBuffer());
  lexer.resetPosition(directive.orderLoc);
  lexer.lex();
  for (size_t i = 0; i != entry; ++i) {
    lexer.lex();
    lexer.lex();
  }
  return lexer.lex().getLoc();
}

// Equal length, every index in range and no index repeated together prove a permutation. With
// three uses, `[0, 2, 2]` has the right length but fails at its third entry.
LogicalResult UseListOrders::checkPermutation(const Directive &directive, size_t numUses) {
  ArrayRef<unsigned> order = getOrder(directive);
  if (order.size() != numUses)
    return emitError(directive.loc, "the use-list directive for " + describe(directive) +
                                        " is not a permutation of its uses: it lists " +
                                        std::to_string(order.size()) +
                                        " indices, but the value has " + std::to_string(numUses) +
                                        (numUses == 1 ? " use" : " uses"));
  listed.assign(numUses, false);
  for (size_t i = 0, e = order.size(); i != e; ++i) {
    unsigned index = order[i];
    if (index >= numUses)
      return emitError(getEntryLoc(directive, i),
                       "the use-list directive for " + describe(directive) +
                           " is not a permutation of its uses: index " + std::to_string(index) +
                           " is out of range (the value has " + std::to_string(numUses) +
                           (numUses == 1 ? " use)" : " uses)"));
    if (listed[index])
      return emitError(getEntryLoc(directive, i), "the use-list directive for " +
                                                      describe(directive) +
                                                      " is not a permutation of its uses: index " +
                                                      std::to_string(index) + " appears twice");
    listed[index] = true;
  }
  return success();
}

// Translates the wanted order into current positions, where entry i says where the use that
// belongs at place i stands now. If the list is A, B, C and C, A, B is wanted, the indices are 2,
// 0, 1.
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
    // Each use occurs once, so searching with position 0 lands on its own entry. The result is
    // read without a test, which is why `wanted` must hold only uses of this value.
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
  // Maps each disordered value to its entry in `textUses`. When there are none, both stay empty
  // and the walk over the whole operation is skipped.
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
  // The uses of the other values are counted a batch at a time, following
  // their lists side by side so that the cache misses of one list overlap
  // those of the others.
  constexpr size_t kBatch = 16;
  size_t numUses[kBatch];
  for (size_t begin = 0, e = directives.size(); begin < e; begin += kBatch) {
    size_t batch = std::min(kBatch, e - begin);
    OpOperand *cursors[kBatch];
    for (size_t k = 0; k != batch; ++k) {
      numUses[k] = 0;
      const Directive &directive = directives[begin + k];
      // Values with a slot had their uses collected by the walk, so their cursor starts at null
      // and their count is not used.
      cursors[k] = slots.count(directive.value) ? nullptr : directive.value.getFirstUse();
    }
    // Each round advances every live cursor by one use, and the loop ends after a round in which
    // all were null.
    for (bool moving = true; moving;) {
      moving = false;
      for (size_t k = 0; k != batch; ++k)
        if (OpOperand *use = cursors[k]) {
          ++numUses[k];
          cursors[k] = use->getNextOperandUsingThisValue();
          moving = true;
        }
    }

    for (size_t k = 0; k != batch; ++k) {
      const Directive &directive = directives[begin + k];
      ArrayRef<unsigned> order = getOrder(directive);
      auto it = slots.find(directive.value);
      if (it != slots.end()) {
        const SmallVector<OpOperand *, 4> &uses = textUses[it->second];
        // Keeps the last loop from overwriting the directive's order with the default one.
        directed[it->second] = true;
        if (failed(checkPermutation(directive, uses.size())))
          return failure();
        wanted.clear();
        for (unsigned index : order)
          wanted.push_back(uses[index]);
        if (wanted.size() >= 2)
          reorder(directive.value, wanted);
        continue;
      }
      // Use i in text order stands at n - 1 - i in the list.
      if (failed(checkPermutation(directive, numUses[k])))
        return failure();
      indices.clear();
      bool identity = true;
      for (unsigned index : order) {
        // With three uses, the directive `[2, 1, 0]` becomes 0, 1, 2, which is the existing order
        // and needs no shuffle, while `[0, 1, 2]` reverses the list.
        unsigned current = unsigned(numUses[k] - 1 - index);
        identity &= current == indices.size();
        indices.push_back(current);
      }
      if (!identity)
        Value(directive.value).shuffleUseList(indices);
    }
  }

  for (size_t slot = 0, e = textUses.size(); slot != e; ++slot) {
    const SmallVector<OpOperand *, 4> &uses = textUses[slot];
    if (directed[slot] || uses.size() < 2)
      continue;
    // Without a directive the last use in the text comes first. The value itself is read back from
    // one of its uses, so no map from slot to value is needed.
    wanted.assign(uses.rbegin(), uses.rend());
    reorder(uses.front()->get(), wanted);
  }
  return success();
}

} // namespace quor::detail
