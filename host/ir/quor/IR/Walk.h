#ifndef QUOR_IR_WALK_H
#define QUOR_IR_WALK_H

#include "quor/IR/Support.h"

namespace quor {

class Operation;

/// Where a stage walk stands at an operation: before its first region,
/// between two regions, or after its last one. An operation without regions
/// has a single stage that is both before and after all regions.
class WalkStage {
public:
  WalkStage(unsigned numRegions, unsigned nextRegion)
      : numRegions(numRegions), nextRegion(nextRegion) {}

  unsigned getNumRegions() const { return numRegions; }
  /// The index of the region that is walked next.
  unsigned getNextRegion() const { return nextRegion; }

  bool isBeforeAllRegions() const { return nextRegion == 0; }
  bool isBeforeRegion(unsigned region) const { return nextRegion == region; }
  bool isAfterRegion(unsigned region) const { return nextRegion == region + 1; }
  bool isAfterAllRegions() const { return nextRegion == numRegions; }

private:
  unsigned numRegions;
  unsigned nextRegion;
};

namespace detail {
/// Walks `op` and everything nested in it in pre-order (regions, blocks and
/// operations in order), calling `callback` before the first region of each
/// operation, between each two regions and after the last one. Uses an
/// explicit stack, so deep nesting does not deepen the call stack. The
/// callback must not change the IR. Regions left unread by a lazy reader
/// are read before the callback first sees their operation.
void walk(Operation *op, function_ref<void(Operation *, const WalkStage &)> callback);
/// Calls `callback` on `op` and everything nested in it in pre-order, as
/// `walk` does before all regions, but leaves unread regions unread.
void walkLoadedRegions(Operation *op, function_ref<void(Operation *)> callback);
} // namespace detail

} // namespace quor

#endif
