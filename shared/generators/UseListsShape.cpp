#include "generators/ShapeBuilder.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace quor::gen {

namespace {

/// Puts the use list of `value` out of its default order: a quarter of the
/// values keep it, a quarter get one pair of uses swapped (few moved uses),
/// and the rest are shuffled throughout.
void reorderUses(Value value, SplitMix64 &random) {
  unsigned numUses = static_cast<unsigned>(std::distance(value.use_begin(), value.use_end()));
  if (numUses < 2)
    return;
  std::vector<unsigned> order(numUses);
  std::iota(order.begin(), order.end(), 0u);
  switch (random.below(4)) {
  case 0:
    return;
  case 1: {
    unsigned first = static_cast<unsigned>(random.below(numUses));
    unsigned second = static_cast<unsigned>(random.below(numUses - 1));
    std::swap(order[first], order[second == first ? numUses - 1 : second]);
    break;
  }
  default:
    for (unsigned i = numUses - 1; i != 0; --i)
      std::swap(order[i], order[random.below(i + 1)]);
    break;
  }
  value.shuffleUseList(order);
}

} // namespace

OwningOpRef<> generateUseLists(ShapeBuilder &b, uint64_t numOps) {
  OwningOpRef<> module = b.createModule();
  if (numOps == 0)
    return module;
  OpBuilder &builder = b.getBuilder();
  SplitMix64 &random = b.getRandom();
  Type i32 = builder.getI32Type();
  OperationName def = b.getName("gen.def");
  OperationName use = b.getName("gen.use");

  // One function whose arguments and defined values are each used
  // `usesPerValue` times, by operations that draw their two operands from
  // the shared values of a group in random order.
  Operation *func = b.create(b.getName("gen.kernel"), {}, {}, {}, {}, 1);
  Block *body = builder.createBlock(&func->getRegion(0), {i32, i32, i32, i32});
  const uint64_t usesPerValue = b.getOptions().usesPerValue;
  constexpr uint64_t kGroupSize = 8;

  // The operations that a group of `count` values costs: their definitions
  // (none for the arguments) and their users, two uses each.
  auto groupCost = [&](uint64_t count, bool defined) {
    return (defined ? count : 0) + (count * usesPerValue + 1) / 2;
  };
  bool argumentsPending = true;
  std::vector<Value> group, pending;
  while (b.getNumCreated() < numOps) {
    uint64_t remaining = numOps - b.getNumCreated();
    group.clear();
    if (argumentsPending && groupCost(body->getNumArguments(), false) <= remaining) {
      group.assign(body->getArguments().begin(), body->getArguments().end());
    } else {
      uint64_t count = kGroupSize;
      while (count && groupCost(count, true) > remaining)
        --count;
      if (count == 0) {
        b.create(def, {}, {i32});
        continue;
      }
      for (uint64_t i = 0; i != count; ++i)
        group.push_back(b.create(def, {}, {i32})->getResult(0));
    }
    argumentsPending = false;
    pending.clear();
    for (Value value : group)
      pending.insert(pending.end(), usesPerValue, value);
    for (size_t i = pending.size() - 1; i != 0; --i)
      std::swap(pending[i], pending[random.below(i + 1)]);
    for (size_t i = 0; i < pending.size(); i += 2) {
      size_t count = std::min<size_t>(2, pending.size() - i);
      b.create(use, ArrayRef<Value>(pending.data() + i, count), {i32});
    }
    for (Value value : group)
      reorderUses(value, random);
  }
  return module;
}

} // namespace quor::gen
