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
  /// The operation's ordinal among those with regions.
  size_t ordinal;
  /// The operation's record, written back to the table when it is popped.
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
// non-scanning entry and the owner, which a map of the entries finds.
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
  // The position of each entry on the stack; it holds the ancestors only,
  // so it stays small whatever the size of the IR.
  yolt::DenseMap<Operation *, unsigned> stackPositions;

  // The position of `op` on the stack at `from` or above, if it is there.
  auto findOnStack = [&](Operation *op, unsigned from) -> std::optional<unsigned> {
    auto it = op ? stackPositions.find(op) : stackPositions.end();
    if (it == stackPositions.end() || it->second < from)
      return std::nullopt;
    return it->second;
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
  window.reset();
  blockPositions.clear();
  regionOps.clear();
  regionSlots.clear();
  blocks.clear();
  regions.assign(1, RegionNumbering{0, 0, 0, 0});

  // Use lists are checked against the order of the walk, which is the order
  // of the use keys: a use must be followed by one the walk met before. The
  // owner of that next use is mostly an operation met a moment ago, which a
  // small table of recent operations answers. The other uses are checked
  // once the walk is far enough past them that the window around them holds
  // every operation it will ever hold, while their operations are still in
  // the cache; the few that the window does not answer wait for the end of
  // the walk, when every operation has its number.
  constexpr unsigned kRecentOps = 256;
  std::array<Operation *, kRecentOps> recentOps{};
  auto recentSlot = [](Operation *op) {
    return static_cast<unsigned>(yolt::hashPointer(op) % kRecentOps);
  };
  std::vector<std::pair<OpOperand *, unsigned>> deferredUseChecks, farUseChecks;
  size_t firstDeferred = 0;
  auto checkNextUse = [&](OpOperand *use, unsigned number, std::optional<size_t> nextOwner) {
    if (!nextOwner || *nextOwner > number)
      valuesOutOfOrder.insert(use->get());
  };
  auto checkDeferredUses = [&](size_t numOpsMet) {
    for (; firstDeferred != deferredUseChecks.size(); ++firstDeferred) {
      auto [use, number] = deferredUseChecks[firstDeferred];
      if (number + PositionWindow::kAfter >= numOpsMet)
        break;
      Operation *nextOwner = use->getNextOperandUsingThisValue()->getOwner();
      if (std::optional<size_t> position = findNearPosition(nextOwner, number))
        checkNextUse(use, number, position);
      else
        farUseChecks.emplace_back(use, number);
    }
    // The checks done are dropped now and then, so the list holds about
    // those of the window.
    if (firstDeferred > 4096 && 2 * firstDeferred > deferredUseChecks.size()) {
      deferredUseChecks.erase(deferredUseChecks.begin(), deferredUseChecks.begin() + firstDeferred);
      firstDeferred = 0;
    }
  };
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
    if (checkUseOrders) {
      checkUses(op, number);
      checkDeferredUses(ops.size());
    }
    recentOps[recentSlot(op)] = op;

    if (unsigned numRegions = op->getNumRegions()) {
      OperationNumbering numbering(number);
      if (op->getName().hasTrait<OpTrait::IsIsolatedFromAbove>())
        numbering.isolatedFromAbove = Isolation::Yes;
      numbering.firstRegionSlot = static_cast<unsigned>(regionSlots.size());
      if (!stack.empty())
        numbering.parentOrdinal = static_cast<unsigned>(stack.back().ordinal);
      regionSlots.resize(regionSlots.size() + numRegions, 0);
      size_t ordinal = regionOps.size();
      regionOps.push_back(numbering);
      bool scanOperands = numbering.isolatedFromAbove == Isolation::Undecided;
      unsigned nonScanningEnd = 0;
      if (!stack.empty())
        nonScanningEnd = stack.back().scanOperands ? stack.back().nonScanningEnd
                                                   : static_cast<unsigned>(stack.size());
      stackPositions[op] = static_cast<unsigned>(stack.size());
      stack.push_back({op, ordinal, numbering, scanOperands, nonScanningEnd});
    }
  };

  // What the walk records beside the operations.
  struct Events {
    IRStructure &self;
    decltype(visit) &visitOperation;
    SmallVectorImpl<StackState> &ancestors;
    yolt::DenseMap<Operation *, unsigned> &stackPositions;

    bool operation(const PreorderCursor &cursor) {
      visitOperation(cursor.getOperation(), static_cast<unsigned>(cursor.getPosition()),
                     cursor.getValuePosition());
      return true;
    }
    void region(const PreorderCursor &cursor) {
      unsigned index = cursor.getRegionIndex();
      if (!index)
        return;
      const OperationNumbering &owner = self.regionOps[ancestors.back().ordinal];
      self.regionSlots[owner.firstRegionSlot + cursor.getRegionNumber()] = index;
      self.regions.push_back({0, 0, index, static_cast<unsigned>(cursor.getNumBlocksMet())});
    }
    void block(const PreorderCursor &cursor) {
      self.blocks.push_back({cursor.getCount(), 0, cursor.getValuePosition(),
                             cursor.getRegionIndex(),
                             static_cast<unsigned>(cursor.getNumOperationsMet()),
                             static_cast<unsigned>(cursor.getNumRegionOpsMet()), 0});
    }
    void endBlock(const PreorderCursor &cursor) {
      BlockNumbering &numbering = self.blocks[cursor.getBlockPosition()];
      numbering.numOps = cursor.getCount();
      numbering.endPosition = static_cast<unsigned>(cursor.getNumBlocksMet());
    }
    void endRegion(const PreorderCursor &cursor) {
      if (unsigned index = cursor.getRegionIndex()) {
        RegionNumbering &numbering = self.regions[index];
        numbering.numBlocks = cursor.getCount();
        numbering.numValues = cursor.getValuePosition();
      }
    }
    void endOperation(const PreorderCursor &cursor) {
      StackState state = ancestors.pop_back_val();
      stackPositions.erase(state.op);
      Isolation decision = state.numbering.isolatedFromAbove;
      OperationNumbering &numbering = self.regionOps[state.ordinal];
      numbering.isolatedFromAbove = decision == Isolation::Undecided ? Isolation::Yes : decision;
      numbering.numNestedOps =
          static_cast<unsigned>(cursor.getNumOperationsMet()) - numbering.number - 1;
      numbering.endOrdinal = static_cast<unsigned>(cursor.getNumRegionOpsMet());
    }
  } events{*this, visit, stack, stackPositions};
  PreorderCursor cursor;
  cursor.walk(root, events);

  regionStarts.assign(cursor.getRegionIndexEnd(), 0);
  farUseChecks.insert(farUseChecks.end(), deferredUseChecks.begin() + firstDeferred,
                      deferredUseChecks.end());
  for (auto [use, number] : farUseChecks)
    checkNextUse(use, number,
                 findPosition(use->getNextOperandUsingThisValue()->getOwner(), number));
}

std::optional<size_t> IRStructure::findNearPosition(Operation *op, size_t nearPosition) const {
  if (nearPosition < preorderOps.size()) {
    // The window answers at once while it is where the questions are. Most
    // values are used a few operations after their definition, which a
    // short search back finds without moving the window there, as the
    // questions about a value's operand come one at a time and far apart.
    if (std::optional<size_t> position = window.lookup(op))
      return position;
    constexpr size_t kSearchBack = 32;
    size_t begin = nearPosition > kSearchBack ? nearPosition - kSearchBack : 0;
    for (size_t position = nearPosition + 1; position-- > begin;)
      if (preorderOps[position] == op)
        return position;
    if (std::optional<size_t> position = window.find(preorderOps, op, nearPosition))
      return position;
  }
  return std::nullopt;
}

std::optional<size_t> IRStructure::findPosition(Operation *op, size_t nearPosition) const {
  if (std::optional<size_t> position = findNearPosition(op, nearPosition))
    return position;
  if (operationPositions.empty()) {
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

unsigned IRStructure::getParentRegionIndex(Operation *op, size_t position) const {
  // The operation with regions met last before `op` lies within the
  // operation that holds its region, so that one is among its ancestors.
  Region *region = op->getParentRegion();
  Operation *parent = region->getParentOp();
  auto it = std::lower_bound(
      regionOps.begin(), regionOps.end(), position,
      [](const OperationNumbering &record, size_t position) { return record.number < position; });
  assert(it != regionOps.begin() && "an operation under the root lies in a region");
  const OperationNumbering *record = &*std::prev(it);
  while (preorderOps[record->number] != parent)
    record = &regionOps[record->parentOrdinal];
  return getRegionIndex(*record, region->getRegionNumber());
}

std::optional<size_t> IRStructure::findRegionOpOrdinal(Operation *op) const {
  std::optional<size_t> position = findPosition(op);
  if (!position || !op->getNumRegions())
    return std::nullopt;
  // The records are in pre-order, so their positions increase.
  auto it = std::lower_bound(
      regionOps.begin(), regionOps.end(), *position,
      [](const OperationNumbering &record, size_t position) { return record.number < position; });
  return static_cast<size_t>(it - regionOps.begin());
}

bool IRStructure::isIsolatedFromAbove(Operation *op) const {
  // Regions are what isolation is about; without any, only the trait counts.
  if (op->getNumRegions() == 0) {
    assert(findPosition(op) && "operation not numbered");
    return op->getName().hasTrait<OpTrait::IsIsolatedFromAbove>();
  }
  std::optional<size_t> ordinal = findRegionOpOrdinal(op);
  assert(ordinal && "operation not numbered");
  return isIsolatedFromAbove(regionOps[*ordinal]);
}

std::optional<size_t> IRStructure::findBlockPosition(Block *block) const {
  if (blockPositions.empty() && !blocks.empty()) {
    // The blocks of each region follow one another from its first block,
    // each after those nested in the one before.
    blockPositions.reserve(blocks.size());
    for (const OperationNumbering &record : regionOps) {
      Operation *op = preorderOps[record.number];
      for (unsigned regionNumber = 0, e = op->getNumRegions(); regionNumber != e; ++regionNumber) {
        unsigned index = getRegionIndex(record, regionNumber);
        if (!index)
          continue;
        unsigned position = regions[index].firstBlockPosition;
        for (Block &member : op->getRegion(regionNumber)) {
          blockPositions.try_emplace(&member, position);
          position = blocks[position].endPosition;
        }
      }
    }
  }
  auto it = blockPositions.find(block);
  if (it == blockPositions.end())
    return std::nullopt;
  return it->second;
}

std::optional<unsigned> IRStructure::findRegionIndex(Region *region) const {
  if (region->empty())
    return std::nullopt;
  std::optional<size_t> ordinal = findRegionOpOrdinal(region->getParentOp());
  if (!ordinal)
    return std::nullopt;
  return getRegionIndex(regionOps[*ordinal], region->getRegionNumber());
}

std::pair<unsigned, unsigned> IRStructure::getRegionCounts(Region *region) const {
  std::optional<unsigned> index = findRegionIndex(region);
  if (!index)
    return {0, 0};
  return {regions[*index].numBlocks, regions[*index].numValues};
}

std::optional<ValueNumbering> IRStructure::lookupValue(Value value, size_t nearPosition) const {
  // A value's number is its region's first number plus its position among
  // the values of the region, which the walk counted. The root's results
  // belong to no region of the file and come first, from region index 0.
  if (Operation *owner = value.getDefiningOp()) {
    std::optional<size_t> ownerPosition = findPosition(owner, nearPosition);
    if (!ownerPosition)
      return std::nullopt;
    unsigned position =
        firstResultPositions[*ownerPosition] + value.cast<OpResult>().getResultNumber();
    unsigned regionIndex = owner == root ? 0 : getParentRegionIndex(owner, *ownerPosition);
    return ValueNumbering{regionStarts[regionIndex] + position, regionIndex};
  }
  BlockArgument argument = value.cast<BlockArgument>();
  std::optional<size_t> blockPosition = findBlockPosition(argument.getOwner());
  if (!blockPosition)
    return std::nullopt;
  const BlockNumbering &block = blocks[*blockPosition];
  return ValueNumbering{regionStarts[block.regionIndex] + block.firstArgumentPosition +
                            argument.getArgNumber(),
                        block.regionIndex};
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
  window.reset();
  decltype(blockPositions)().swap(blockPositions);
  decltype(regionOps)().swap(regionOps);
  decltype(regionSlots)().swap(regionSlots);
  decltype(blocks)().swap(blocks);
  decltype(regions)().swap(regions);
  decltype(valuesOutOfOrder)().swap(valuesOutOfOrder);
}
