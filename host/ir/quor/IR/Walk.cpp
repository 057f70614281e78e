#include "quor/IR/Walk.h"

#include "quor/IR/Operation.h"

namespace quor {
namespace detail {

namespace {
/// A position inside an operation that the walk is descending through.
struct WalkFrame {
  Operation *op;
  unsigned nextRegion;
  /// The block of `nextOp`.
  Block *block;
  /// The next operation to visit in the current region, or null at its end.
  Operation *nextOp;

  /// Moves to the first operation at or after the start of `from`.
  void seek(Block *from) {
    while (from && from->empty())
      from = from->getNextNode();
    block = from;
    nextOp = from ? &from->front() : nullptr;
  }
  void enterRegion() {
    Region &region = op->getRegion(nextRegion);
    seek(region.empty() ? nullptr : &region.front());
  }
  void advance() {
    nextOp = nextOp->getNextNode();
    if (!nextOp)
      seek(block->getNextNode());
  }
};
} // namespace

void walk(Operation *op, function_ref<void(Operation *, const WalkStage &)> callback) {
  SmallVector<WalkFrame, 16> stack;
  auto visit = [&](Operation *visited) {
    unsigned numRegions = visited->getNumRegions();
    callback(visited, WalkStage(numRegions, 0));
    if (numRegions) {
      stack.push_back({visited, 0, nullptr, nullptr});
      stack.back().enterRegion();
    }
  };

  visit(op);
  while (!stack.empty()) {
    WalkFrame &frame = stack.back();
    if (Operation *next = frame.nextOp) {
      frame.advance();
      visit(next);
      continue;
    }
    Operation *current = frame.op;
    unsigned numRegions = current->getNumRegions();
    unsigned nextRegion = ++frame.nextRegion;
    if (nextRegion == numRegions)
      stack.pop_back();
    else
      frame.enterRegion();
    callback(current, WalkStage(numRegions, nextRegion));
  }
}

} // namespace detail
} // namespace quor
