#ifndef QUOR_NUMBERING_IRSTRUCTURE_H
#define QUOR_NUMBERING_IRSTRUCTURE_H

#include "writer/InternalHeader.h"

#include "numbering/NumberingRecords.h"
#include "numbering/PositionWindow.h"
#include "quor/IR/Value.h"
#include "yolt/DenseMap.h"
#include "yolt/DenseSet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quor {
class Block;
class Operation;
class Region;
} // namespace quor

namespace quor::bytecode::detail {

/// The shape of the IR under the root, from one walk in pre-order: the
/// position of every operation, the counts of every block and region, which
/// operations are isolated from above, where the values of each region
/// start, and which values may have a use list out of the default order.
///
/// The records are kept in arrays by pre-order position (operations), by
/// ordinal (operations with regions), by block position and by region
/// index, which every walk in pre-order knows without a lookup; from a
/// record, the blocks of a region, the operations of a block and the regions
/// of an operation are reached by position too. A value's number follows
/// from its owner's record, so values need no map of their own. Maps keyed by
/// IR identity are built only when a question by identity cannot be answered
/// otherwise, and are never iterated for output.
class IRStructure {
public:
  /// Stands for a position in pre-order that is not known.
  static constexpr size_t kNoPosition = SIZE_MAX;

  /// Walks `root`; use lists are checked only when `checkUseOrders`.
  void build(Operation *root, bool checkUseOrders);

  /// The number of operations under the root, the root included.
  size_t getNumOperations() const { return preorderOps.size(); }
  /// The operation at `position` in pre-order.
  Operation *getOperation(size_t position) const { return preorderOps[position]; }
  /// The position of `op` in pre-order, or nothing when it is not under the
  /// root. An operation some hundred positions from `nearPosition` at most
  /// is found around there: values are mostly used a little after their
  /// definition, and use lists mostly run to operations met a moment before
  /// or after, so that answers most questions in a file with no other need
  /// of the map of all operations, which is built on the first miss.
  std::optional<size_t> findPosition(Operation *op, size_t nearPosition = kNoPosition) const;
  /// The number and defining region of a value, or nothing when the value is
  /// not defined under the root (the root's own results excepted).
  std::optional<ValueNumbering> lookupValue(Value value, size_t nearPosition = kNoPosition) const;

  /// The record of the operation with regions of ordinal `ordinal`; see
  /// PreorderCursor.
  const OperationNumbering &getRegionOp(size_t ordinal) const { return regionOps[ordinal]; }
  size_t getNumRegionOps() const { return regionOps.size(); }
  /// The indexes of the regions of the operation with ordinal `ordinal`, in
  /// order; 0 for an empty region.
  ArrayRef<unsigned> getRegionIndexes(size_t ordinal) const {
    size_t end = ordinal + 1 < regionOps.size() ? regionOps[ordinal + 1].firstRegionSlot
                                                : regionSlots.size();
    return ArrayRef<unsigned>(regionSlots)
        .slice(regionOps[ordinal].firstRegionSlot, end - regionOps[ordinal].firstRegionSlot);
  }
  /// The index of region `regionNumber` of the operation of `record`; 0 for
  /// an empty region.
  unsigned getRegionIndex(const OperationNumbering &record, unsigned regionNumber) const {
    return regionSlots[record.firstRegionSlot + regionNumber];
  }
  bool isIsolatedFromAbove(const OperationNumbering &record) const {
    return record.isolatedFromAbove == OperationNumbering::Isolation::Yes;
  }
  /// The same for an operation under the root found by identity.
  bool isIsolatedFromAbove(Operation *op) const;

  /// The record of the block at `blockPosition` among all blocks under the
  /// root in pre-order; see PreorderCursor.
  const BlockNumbering &getBlock(size_t blockPosition) const { return blocks[blockPosition]; }
  /// The position of `block` among all blocks under the root in pre-order,
  /// or nothing when it is not under the root.
  std::optional<size_t> findBlockPosition(Block *block) const;
  unsigned getBlockOpCount(size_t blockPosition) const { return blocks[blockPosition].numOps; }

  /// The record of the non-empty region with index `regionIndex`.
  const RegionNumbering &getRegion(unsigned regionIndex) const { return regions[regionIndex]; }
  /// (number of blocks, number of values defined directly in the region);
  /// (0, 0) for an empty region or one not under the root.
  std::pair<unsigned, unsigned> getRegionCounts(Region *region) const;
  /// The index of a non-empty region under the root, or nothing.
  std::optional<unsigned> findRegionIndex(Region *region) const;
  /// One more than the largest region index: the size of a table indexed by
  /// `ValueNumbering::regionIndex`.
  unsigned getRegionIndexEnd() const { return static_cast<unsigned>(regionStarts.size()); }
  /// The number of the first value defined directly in a region; the others
  /// follow in the order of the walk.
  unsigned getFirstValueNumber(unsigned regionIndex) const { return regionStarts[regionIndex]; }
  void setFirstValueNumber(unsigned regionIndex, unsigned number) {
    regionStarts[regionIndex] = number;
  }

  /// Whether a use list of `value` may differ from the default order. When
  /// not, every use of the value under the root comes, in use-list order,
  /// before the uses that the walk from the root meets earlier.
  bool hasValuesOutOfOrder() const { return !valuesOutOfOrder.empty(); }
  bool mayHaveUseListOrder(Value value) const {
    return !valuesOutOfOrder.empty() && valuesOutOfOrder.contains(value);
  }

  /// Starts loading the first lines of the operation at `position`, if any.
  void prefetchOperation(size_t position) const;

  /// Frees every table.
  void reset();

private:
  /// The position of `op` if it lies near `nearPosition`, within the window
  /// around it or a little before; nothing otherwise.
  std::optional<size_t> findNearPosition(Operation *op, size_t nearPosition) const;
  /// The index of the region that holds `op`, which is at `position` and is
  /// not the root.
  unsigned getParentRegionIndex(Operation *op, size_t position) const;
  /// The ordinal of `op` among the operations with regions, or nothing when
  /// it has none or is not under the root.
  std::optional<size_t> findRegionOpOrdinal(Operation *op) const;

  Operation *root = nullptr;
  LargeVector<Operation *> preorderOps;
  /// By pre-order position: the position of the operation's first result
  /// among the values of its region.
  LargeVector<unsigned> firstResultPositions;
  /// The pre-order position of every operation under the root, filled by
  /// findPosition when a search near the use does not find the operation.
  mutable yolt::DenseMap<Operation *, unsigned> operationPositions;
  /// The positions of the operations around the one asked about last.
  mutable PositionWindow window;
  /// The position of every block under the root, filled by
  /// findBlockPosition on its first call.
  mutable yolt::DenseMap<Block *, unsigned> blockPositions;
  /// The operations with regions by ordinal, with their isolation decisions.
  std::vector<OperationNumbering> regionOps;
  /// The region indexes of each operation with regions, from its
  /// `firstRegionSlot` on.
  std::vector<unsigned> regionSlots;
  LargeVector<BlockNumbering> blocks;
  /// By region index; index 0 stands for no region.
  std::vector<RegionNumbering> regions;
  /// Values with a use whose successor in the use list is not a use that
  /// the walk from the root meets earlier.
  yolt::DenseSet<Value> valuesOutOfOrder;
  /// The first value number of each region, by its index; index 0 stands
  /// for the root's results.
  std::vector<unsigned> regionStarts = {0};
};

} // namespace quor::bytecode::detail

#endif
