#include "numbering/IRNumberingState.h"

#include "quor/IR/OpTraits.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Walk.h"

#include <algorithm>

using namespace quor;
using namespace quor::bytecode::detail;

namespace {
/// An operation with regions that encloses the current walk position.
struct StackState {
  Operation *op;
  OperationNumbering *numbering;
  /// Whether uses inside `op` can still change the decision of `op` or of
  /// an operation enclosing it.
  bool scanOperands;
};
} // namespace

void IRNumberingState::computeGlobalNumberingState(Operation *root) {
  using Isolation = OperationNumbering::Isolation;

  SmallVector<StackState, 8> stack;
  unsigned nextOperationNumber = 0;

  // Marks every enclosing operation that a use of a value from `definingRegion`
  // crosses as not isolated. The search stops at the first entry that no
  // longer scans: everything below it is already decided by then.
  auto recordCrossingUse = [&](Region *definingRegion) {
    Operation *definingOp = definingRegion ? definingRegion->getParentOp() : nullptr;
    auto boundary = std::find_if(stack.rbegin(), stack.rend(), [&](const StackState &state) {
      return !state.scanOperands || state.op == definingOp;
    });

    // A value from outside the root crosses every enclosing operation.
    if (boundary == stack.rend()) {
      for (StackState &state : stack) {
        state.numbering->isolatedFromAbove = Isolation::No;
        state.scanOperands = false;
      }
      return;
    }
    for (auto it = stack.rbegin(); it != boundary; ++it) {
      it->scanOperands = boundary->scanOperands;
      it->numbering->isolatedFromAbove = Isolation::No;
    }
  };

  quor::detail::walk(root, [&](Operation *op, const WalkStage &stage) {
    bool hasRegions = op->getNumRegions() != 0;
    if (hasRegions && stage.isAfterAllRegions()) {
      StackState state = stack.pop_back_val();
      if (state.numbering->isolatedFromAbove == Isolation::Undecided)
        state.numbering->isolatedFromAbove = Isolation::Yes;
      return;
    }
    if (!stage.isBeforeAllRegions())
      return;

    // The operands concern only the operations that enclose `op`; its own
    // entry does not exist yet.
    if (!stack.empty() && stack.back().scanOperands) {
      Region *parentRegion = op->getParentRegion();
      for (Value operand : op->getOperands()) {
        Region *definingRegion = operand.getParentRegion();
        if (definingRegion != parentRegion)
          recordCrossingUse(definingRegion);
        // Once the innermost entry stops scanning, no operand can change
        // anything any more.
        if (!stack.back().scanOperands)
          break;
      }
    }

    OperationNumbering *numbering = opAllocator.create(nextOperationNumber++);
    if (op->getName().hasTrait<OpTrait::IsIsolatedFromAbove>())
      numbering->isolatedFromAbove = Isolation::Yes;
    operationNumberings[op] = numbering;

    if (hasRegions)
      stack.push_back({op, numbering, numbering->isolatedFromAbove == Isolation::Undecided});
  });
}
