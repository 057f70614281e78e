#ifndef QUOR_NUMBERING_IRSTRUCTURE_H
#define QUOR_NUMBERING_IRSTRUCTURE_H

#include "writer/InternalHeader.h"

#include "numbering/NumberingRecords.h"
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
/// A value's number follows from its owner's entry, so values need no map of
/// their own. The maps are keyed by IR identity and never iterated for output.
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
  /// root. An operation at most a few positions before `nearPosition` is
  /// found by searching back from there: values are mostly used a little
  /// after their definition, and use lists mostly run back to operations met
  /// a moment before, so that answers most questions in a file with no other
  /// need of the map of all operations, which is built on the first miss.
  std::optional<size_t> findPosition(Operation *op, size_t nearPosition = kNoPosition) const;
  /// The number and defining region of a value, or nothing when the value is
  /// not defined under the root (the root's own results excepted).
  std::optional<ValueNumbering> lookupValue(Value value, size_t nearPosition = kNoPosition) const;

  bool isIsolatedFromAbove(Operation *op) const;
  /// The record of an operation with regions under the root, or null.
  const OperationNumbering *findRegionOp(Operation *op) const;
  /// The record of a block under the root, or null.
  const BlockNumbering *findBlock(Block *block) const;
  const BlockNumbering &getBlock(Block *block) const { return blockNumberings.at(block); }
  /// The number of operations of the block at `blockPosition` among all
  /// blocks under the root in pre-order; see PreorderCursor.
  unsigned getBlockOpCount(size_t blockPosition) const { return blockOpCounts[blockPosition]; }
  /// The record of a non-empty region under the root, or null.
  const RegionNumbering *findRegion(Region *region) const;
  const RegionNumbering &getRegion(Region *region) const { return regionNumberings.at(region); }
  /// The record of the non-empty region with index `regionIndex`.
  const RegionNumbering &getRegion(unsigned regionIndex) const {
    return regionsByIndex[regionIndex];
  }
  /// (number of blocks, number of values defined directly in the region);
  /// (0, 0) for an empty region.
  std::pair<unsigned, unsigned> getRegionCounts(Region *region) const {
    RegionNumbering numbering = regionNumberings.lookup(region);
    return {numbering.numBlocks, numbering.numValues};
  }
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
  Operation *root = nullptr;
  LargeVector<Operation *> preorderOps;
  /// By pre-order position: the position of the operation's first result
  /// among the values of its region.
  LargeVector<unsigned> firstResultPositions;
  /// The pre-order position of every operation under the root, filled by
  /// findPosition when a search near the use does not find the operation.
  mutable yolt::DenseMap<Operation *, unsigned> operationPositions;
  /// The isolation decisions of the operations with regions.
  yolt::DenseMap<Operation *, OperationNumbering> regionOpNumberings;
  yolt::DenseMap<Block *, BlockNumbering> blockNumberings;
  yolt::DenseMap<Region *, RegionNumbering> regionNumberings;
  /// The same records by region index, and the operation counts of the
  /// blocks by pre-order position, for the walks in pre-order, which know
  /// both without a lookup.
  std::vector<RegionNumbering> regionsByIndex;
  LargeVector<unsigned> blockOpCounts;
  /// Values with a use whose successor in the use list is not a use that
  /// the walk from the root meets earlier.
  yolt::DenseSet<Value> valuesOutOfOrder;
  /// The first value number of each region, by its index; index 0 stands
  /// for the root's results.
  std::vector<unsigned> regionStarts = {0};
};

} // namespace quor::bytecode::detail

#endif
