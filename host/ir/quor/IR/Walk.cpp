#include "quor/IR/Walk.h"

#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"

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

template <bool LoadRegions>
void walkImpl(Operation *op, function_ref<void(Operation *, const WalkStage &)> callback) {
  QuorContext *context = op->getContext();
  const DenseMap<Operation *, LazyRegionLoader *> &lazyRegions = context->getImpl().lazyRegions;
  SmallVector<WalkFrame, 16> stack;
  auto visit = [&](Operation *visited) {
    unsigned numRegions = visited->getNumRegions();
    // Reading a lazy operation's regions adds to regions that the walk has
    // not entered yet, so the walk stays valid.
    if (LoadRegions && numRegions && !lazyRegions.empty())
      (void)context->loadLazyRegions(visited);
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
} // namespace

void walk(Operation *op, function_ref<void(Operation *, const WalkStage &)> callback) {
  walkImpl<true>(op, callback);
}

void walkLoadedRegions(Operation *op, function_ref<void(Operation *)> callback) {
  walkImpl<false>(op, [&](Operation *visited, const WalkStage &stage) {
    if (stage.isBeforeAllRegions())
      callback(visited);
  });
}

} // namespace detail
} // namespace quor
