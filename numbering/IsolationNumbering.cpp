#include "numbering/IRNumberingState.h"

#include "quor/IR/OpTraits.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Walk.h"

#include <algorithm>

using namespace quor;
using namespace quor::bytecode::detail;

namespace {
/// An operation with regions that encloses the current walk position. The
/// stack of these is the chain of ancestors of that position, so their
/// pre-order numbers increase from the bottom up.
struct StackState {
  Operation *op;
  OperationNumbering *numbering;
  /// Whether uses inside `op` can still change the decision of `op` or of
  /// an operation enclosing it.
  bool scanOperands;
  /// Meaningful while `scanOperands` is true: one past the position of the
  /// topmost entry below this one that does not scan, or 0 when every entry
  /// below scans.
  unsigned nonScanningEnd;
  /// Meaningful once `op` is marked not isolated: every entry from this
  /// position up to this one is marked not isolated too, and has the same
  /// `scanOperands`.
  unsigned markedFrom = 0;
};
} // namespace

// A use that crosses enclosing operations finds the boundary entry E, the
// topmost entry that does not scan or whose operation owns the region of the
// used value, and marks every entry above E not isolated, with E's
// `scanOperands`. Done entry by entry, both the search and the marking cost
// the depth of the stack for every crossing use. Two invariants let them skip
// ahead while reaching exactly the same decisions. A marking leaves every
// entry from its start up to the top marked, with one flag, and changes
// nothing below its start; pushing and popping change no other entry.
//
// (1) `nonScanningEnd` of a scanning entry X is exact. It is exact when X is
// pushed, taken from the entry below. An entry below X can stop scanning
// only in a marking that starts below X, and that stops X scanning too. No
// entry resumes scanning: a marking passes `true` on only from an E above
// every non-scanning entry. So E is the higher of the top's topmost
// non-scanning entry and the owner, which is found by its pre-order number.
//
// (2) `markedFrom` of a marked entry X is exact: every entry from it up to X
// is marked, with X's flag. A marking that changes X visits X and sets
// `markedFrom` to its own start, having left that whole range in X's new
// state. A marking that does not change X either starts above X and touches
// nothing below it, or gives the entries of X's range that it reaches the
// state they and X already have, and then may only lower X's `markedFrom` to
// its own start. So a marking that meets an entry already in the state it
// sets can skip that entry's range.
void IRNumberingState::computeGlobalNumberingState(Operation *root) {
  using Isolation = OperationNumbering::Isolation;

  SmallVector<StackState, 8> stack;
  unsigned nextOperationNumber = 0;

  // The position of `op` on the stack at `from` or above, if it is there.
  auto findOnStack = [&](Operation *op, unsigned from) -> std::optional<unsigned> {
    auto it = op ? operationNumberings.find(op) : operationNumberings.end();
    if (it == operationNumberings.end())
      return std::nullopt;
    unsigned opNumber = it->second->number;
    auto entry = std::lower_bound(
        stack.begin() + from, stack.end(), opNumber,
        [](const StackState &state, unsigned number) { return state.numbering->number < number; });
    if (entry == stack.end() || entry->op != op)
      return std::nullopt;
    return static_cast<unsigned>(entry - stack.begin());
  };

  // Marks every entry from `boundary` up to the top not isolated, with
  // `scanOperands` = `inherited`.
  auto markNotIsolated = [&](unsigned boundary, bool inherited) {
    for (unsigned end = static_cast<unsigned>(stack.size()); end > boundary;) {
      StackState &state = stack[end - 1];
      if (state.numbering->isolatedFromAbove == Isolation::No && state.scanOperands == inherited) {
        end = state.markedFrom;
        state.markedFrom = std::min(state.markedFrom, boundary);
        continue;
      }
      state.numbering->isolatedFromAbove = Isolation::No;
      state.scanOperands = inherited;
      state.markedFrom = boundary;
      --end;
    }
  };

  // Records a use, inside the top entry, of a value from `definingRegion`,
  // which is not the region of the use. When no entry qualifies as the
  // boundary (the value comes from outside the root), every entry is marked
  // and stops scanning, as if a non-scanning boundary lay below the bottom.
  auto recordCrossingUse = [&](Region *definingRegion) {
    unsigned boundary = stack.back().nonScanningEnd;
    bool inherited = false;
    Operation *definingOp = definingRegion ? definingRegion->getParentOp() : nullptr;
    if (std::optional<unsigned> owner = findOnStack(definingOp, boundary)) {
      boundary = *owner + 1;
      inherited = true;
    }
    markNotIsolated(boundary, inherited);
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

    if (hasRegions) {
      bool scanOperands = numbering->isolatedFromAbove == Isolation::Undecided;
      unsigned nonScanningEnd = 0;
      if (!stack.empty())
        nonScanningEnd = stack.back().scanOperands ? stack.back().nonScanningEnd
                                                   : static_cast<unsigned>(stack.size());
      stack.push_back({op, numbering, scanOperands, nonScanningEnd});
    }
  });
}
