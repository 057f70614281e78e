/*
 * Replays the region walk from the structure's records, one operation per call. next() drains the
 * current block, then the region's remaining blocks, then the stack of pending regions, and
 * returns kNoPosition once all are used up. NumberingLookahead keeps such an order running ahead,
 * with its results in a ring.
 */
#include "numbering/NumberingOrder.h"

using namespace quor;
using namespace quor::bytecode::detail;

NumberingOrder::NumberingOrder(const IRStructure &structure) : structure(structure) {
  // The root is numbered before its regions.
  if (structure.getNumRegionOps() && structure.getRegionOp(0).number == 0)
    regionOps.push_back(0);
}

size_t NumberingOrder::next() {
  while (true) {
    if (opsLeft) {
      --opsLeft;
      size_t met = position;
      if (ordinal < structure.getNumRegionOps() && structure.getRegionOp(ordinal).number == met) {
        const OperationNumbering &record = structure.getRegionOp(ordinal);
        regionOps.push_back(ordinal);
        // Steps over the nested operations, which come later with their own regions: from position
        // 5 with 3 nested, the block goes on at 9.
        position = met + 1 + record.numNestedOps;
        ordinal = record.endOrdinal;
      } else {
        position = met + 1;
      }
      return met;
    }
    if (blocksLeft) {
      --blocksLeft;
      const BlockNumbering &block = structure.getBlock(blockPosition);
      position = block.firstOpNumber;
      opsLeft = block.numOps;
      ordinal = block.firstRegionOpOrdinal;
      blockPosition = block.endPosition;
      continue;
    }
    // Regions are popped from the back, so operations with regions {1, 2} and {3} give the order
    // 3, 2, 1.
    for (size_t met : regionOps)
      for (unsigned index : structure.getRegionIndexes(met))
        pendingRegions.push_back(index);
    regionOps.clear();
    if (pendingRegions.empty())
      return IRStructure::kNoPosition;
    // Empty regions have index 0 and nothing to walk.
    if (unsigned index = pendingRegions.pop_back_val()) {
      const RegionNumbering &region = structure.getRegion(index);
      blockPosition = region.firstBlockPosition;
      blocksLeft = region.numBlocks;
    }
  }
}

NumberingLookahead::NumberingLookahead(const IRStructure &structure) : order(structure) {
  // Fills slots 0 to 23; the first advance() writes slot 24.
  for (size_t distance = 0; distance != kDistance; ++distance)
    ring[distance] = order.next();
}
