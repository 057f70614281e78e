#include "numbering/IRStructure.h"

#include "numbering/PreorderCursor.h"
#include "quor/IR/Block.h"
#include "quor/IR/OpTraits.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Region.h"
#include "yolt/Hashing.h"
#include "yolt/Prefetch.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

using namespace quor;
using namespace quor::bytecode::detail;

namespace {
/// An operation with regions that encloses the current walk position. The
/// stack of these is the chain of ancestors of that position, so their
/// pre-order numbers increase from the bottom up.
struct StackState {
  Operation *op;
  /// The operation's record, written back to the map when it is popped.
  OperationNumbering numbering;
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
void IRStructure::build(Operation *root, bool checkUseOrders) {
  this->root = root;
  using Isolation = OperationNumbering::Isolation;

  SmallVector<StackState, 8> stack;

  // The position of `op` on the stack at `from` or above, if it is there.
  auto findOnStack = [&](Operation *op, unsigned from) -> std::optional<unsigned> {
    auto it = op ? regionOpNumberings.find(op) : regionOpNumberings.end();
    if (it == regionOpNumberings.end())
      return std::nullopt;
    unsigned opNumber = it->second.number;
    auto entry = std::lower_bound(
        stack.begin() + from, stack.end(), opNumber,
        [](const StackState &state, unsigned number) { return state.numbering.number < number; });
    if (entry == stack.end() || entry->op != op)
      return std::nullopt;
    return static_cast<unsigned>(entry - stack.begin());
  };

  // Marks every entry from `boundary` up to the top not isolated, with
  // `scanOperands` = `inherited`.
  auto markNotIsolated = [&](unsigned boundary, bool inherited) {
    for (unsigned end = static_cast<unsigned>(stack.size()); end > boundary;) {
      StackState &state = stack[end - 1];
      if (state.numbering.isolatedFromAbove == Isolation::No && state.scanOperands == inherited) {
        end = state.markedFrom;
        state.markedFrom = std::min(state.markedFrom, boundary);
        continue;
      }
      state.numbering.isolatedFromAbove = Isolation::No;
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

  // Every operation in pre-order with the position of its first result
  // among the values of its region, from which the map of operations is
  // built when it is needed.
  LargeVector<Operation *> &ops = preorderOps;
  ops.clear();
  firstResultPositions.clear();
  operationPositions.clear();
  regionsByIndex.clear();
  blockOpCounts.clear();

  // Use lists are checked against the order of the walk, which is the order
  // of the use keys: a use must be followed by one the walk met before. The
  // owner of that next use is mostly an operation met a moment ago, which a
  // small table of recent operations answers; the other uses are checked
  // once every operation has its number.
  constexpr unsigned kRecentOps = 256;
  std::array<Operation *, kRecentOps> recentOps{};
  auto recentSlot = [](Operation *op) {
    return static_cast<unsigned>(yolt::hashPointer(op) % kRecentOps);
  };
  std::vector<std::pair<OpOperand *, unsigned>> deferredUseChecks;
  auto checkUses = [&](Operation *op, unsigned number) {
    for (OpOperand &use : op->getOpOperands()) {
      OpOperand *next = use.getNextOperandUsingThisValue();
      if (!next)
        continue;
      Operation *nextOwner = next->getOwner();
      if (nextOwner == op) {
        if (next->getOperandNumber() > use.getOperandNumber())
          valuesOutOfOrder.insert(use.get());
      } else if (recentOps[recentSlot(nextOwner)] != nextOwner) {
        deferredUseChecks.emplace_back(&use, number);
      }
    }
  };

  // Numbers `op`, whose results take the values of its region from
  // `firstResult`, decides what its operands tell about isolation, and
  // makes it an ancestor of what follows when it has regions.
  auto visit = [&](Operation *op, unsigned number, unsigned firstResult) {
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

    ops.push_back(op);
    firstResultPositions.push_back(firstResult);
    if (checkUseOrders)
      checkUses(op, number);
    recentOps[recentSlot(op)] = op;

    if (op->getNumRegions()) {
      OperationNumbering numbering(number);
      if (op->getName().hasTrait<OpTrait::IsIsolatedFromAbove>())
        numbering.isolatedFromAbove = Isolation::Yes;
      regionOpNumberings.try_emplace(op, numbering);
      bool scanOperands = numbering.isolatedFromAbove == Isolation::Undecided;
      unsigned nonScanningEnd = 0;
      if (!stack.empty())
        nonScanningEnd = stack.back().scanOperands ? stack.back().nonScanningEnd
                                                   : static_cast<unsigned>(stack.size());
      stack.push_back({op, numbering, scanOperands, nonScanningEnd});
    }
  };

  // What the walk records beside the operations.
  struct Events {
    IRStructure &self;
    decltype(visit) &visitOperation;
    SmallVectorImpl<StackState> &ancestors;

    bool operation(const PreorderCursor &cursor) {
      visitOperation(cursor.getOperation(), static_cast<unsigned>(cursor.getPosition()),
                     cursor.getValuePosition());
      return true;
    }
    void region(const PreorderCursor &) {}
    void block(const PreorderCursor &cursor) {
      self.blockNumberings[cursor.getBlock()] = {
          cursor.getCount(), 0, cursor.getValuePosition(), cursor.getRegionIndex(),
          static_cast<unsigned>(cursor.getNumOperationsMet())};
    }
    void endBlock(const PreorderCursor &cursor) {
      self.blockNumberings[cursor.getBlock()].numOps = cursor.getCount();
      if (cursor.getBlockPosition() >= self.blockOpCounts.size())
        self.blockOpCounts.resize(cursor.getBlockPosition() + 1);
      self.blockOpCounts[cursor.getBlockPosition()] = cursor.getCount();
    }
    void endRegion(const PreorderCursor &cursor) {
      unsigned index = cursor.getRegionIndex();
      if (!index)
        return;
      RegionNumbering numbering{cursor.getCount(), cursor.getValuePosition(), index};
      self.regionNumberings[cursor.getRegion()] = numbering;
      if (index >= self.regionsByIndex.size())
        self.regionsByIndex.resize(size_t(index) + 1);
      self.regionsByIndex[index] = numbering;
    }
    void endOperation(const PreorderCursor &cursor) {
      StackState state = ancestors.pop_back_val();
      Isolation decision = state.numbering.isolatedFromAbove;
      OperationNumbering &numbering = self.regionOpNumberings.at(cursor.getOperation());
      numbering.isolatedFromAbove = decision == Isolation::Undecided ? Isolation::Yes : decision;
      numbering.numNestedOps =
          static_cast<unsigned>(cursor.getNumOperationsMet()) - numbering.number - 1;
    }
  } events{*this, visit, stack};
  PreorderCursor cursor;
  cursor.walk(root, events);

  regionStarts.assign(cursor.getRegionIndexEnd(), 0);
  for (auto [use, number] : deferredUseChecks) {
    std::optional<size_t> nextOwner =
        findPosition(use->getNextOperandUsingThisValue()->getOwner(), number);
    if (!nextOwner || *nextOwner > number)
      valuesOutOfOrder.insert(use->get());
  }
}

std::optional<size_t> IRStructure::findPosition(Operation *op, size_t nearPosition) const {
  if (operationPositions.empty()) {
    constexpr size_t kSearchDistance = 64;
    if (nearPosition < preorderOps.size()) {
      size_t end = nearPosition > kSearchDistance ? nearPosition - kSearchDistance : 0;
      for (size_t position = nearPosition + 1; position-- > end;)
        if (preorderOps[position] == op)
          return position;
    }
    // The buckets of a large map are scattered over memory; loading each a
    // few insertions ahead lets the loads overlap instead of waiting one by
    // one.
    constexpr size_t kPrefetchDistance = 16;
    operationPositions.reserve(preorderOps.size());
    for (size_t i = 0, e = preorderOps.size(); i != e; ++i) {
      if (i + kPrefetchDistance < e)
        operationPositions.prefetch(preorderOps[i + kPrefetchDistance]);
      operationPositions.try_emplace(preorderOps[i], static_cast<unsigned>(i));
    }
  }
  auto it = operationPositions.find(op);
  if (it == operationPositions.end())
    return std::nullopt;
  return it->second;
}

bool IRStructure::isIsolatedFromAbove(Operation *op) const {
  // Regions are what isolation is about; without any, only the trait counts.
  if (op->getNumRegions() == 0) {
    assert(findPosition(op) && "operation not numbered");
    return op->getName().hasTrait<OpTrait::IsIsolatedFromAbove>();
  }
  return regionOpNumberings.at(op).isolatedFromAbove == OperationNumbering::Isolation::Yes;
}

const OperationNumbering *IRStructure::findRegionOp(Operation *op) const {
  auto it = regionOpNumberings.find(op);
  return it == regionOpNumberings.end() ? nullptr : &it->second;
}

const BlockNumbering *IRStructure::findBlock(Block *block) const {
  auto it = blockNumberings.find(block);
  return it == blockNumberings.end() ? nullptr : &it->second;
}

const RegionNumbering *IRStructure::findRegion(Region *region) const {
  auto it = regionNumberings.find(region);
  return it == regionNumberings.end() ? nullptr : &it->second;
}

std::optional<ValueNumbering> IRStructure::lookupValue(Value value, size_t nearPosition) const {
  // A value's number is its region's first number plus its position among
  // the values of the region, which the walk counted.
  auto numberAt = [&](const BlockNumbering &block, unsigned position) {
    return ValueNumbering{regionStarts[block.regionIndex] + position, block.regionIndex};
  };
  if (Operation *owner = value.getDefiningOp()) {
    std::optional<size_t> ownerPosition = findPosition(owner, nearPosition);
    if (!ownerPosition)
      return std::nullopt;
    unsigned position =
        firstResultPositions[*ownerPosition] + value.cast<OpResult>().getResultNumber();
    // The root's results belong to no region of the file and come first.
    if (owner == root)
      return ValueNumbering{position, 0};
    const BlockNumbering *block = findBlock(owner->getBlock());
    if (!block)
      return std::nullopt;
    return numberAt(*block, position);
  }
  BlockArgument argument = value.cast<BlockArgument>();
  const BlockNumbering *block = findBlock(argument.getOwner());
  if (!block)
    return std::nullopt;
  return numberAt(*block, block->firstArgumentPosition + argument.getArgNumber());
}

void IRStructure::prefetchOperation(size_t position) const {
  // The first lines of an operation hold its fields and its first results
  // and operands.
  constexpr size_t kOperationBytes = 192;
  if (position >= preorderOps.size())
    return;
  const char *op = reinterpret_cast<const char *>(preorderOps[position]);
  for (size_t offset = 0; offset < kOperationBytes; offset += 64)
    yolt::prefetch(op + offset);
}

void IRStructure::reset() {
  // Swapping with empty containers frees their storage, which clearing
  // them would keep.
  decltype(preorderOps)().swap(preorderOps);
  decltype(firstResultPositions)().swap(firstResultPositions);
  decltype(operationPositions)().swap(operationPositions);
  decltype(regionOpNumberings)().swap(regionOpNumberings);
  decltype(blockNumberings)().swap(blockNumberings);
  decltype(regionNumberings)().swap(regionNumberings);
  decltype(regionsByIndex)().swap(regionsByIndex);
  decltype(blockOpCounts)().swap(blockOpCounts);
  decltype(valuesOutOfOrder)().swap(valuesOutOfOrder);
}
