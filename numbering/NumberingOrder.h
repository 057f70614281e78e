#ifndef QUOR_NUMBERING_NUMBERINGORDER_H
#define QUOR_NUMBERING_NUMBERINGORDER_H

#include "writer/InternalHeader.h"

#include "numbering/IRStructure.h"
#include "yolt/SmallVector.h"

#include <array>
#include <cstddef>

namespace quor::bytecode::detail {

/// The pre-order positions of the operations under the root, the root left
/// out, in the order in which the numbering's region walk meets them: the
/// last region pushed is numbered next, each of its blocks in turn, and the
/// regions of the operations met there are pushed once it is done. It reads
/// only the structure's records, never the IR, so it can run ahead of the
/// walk and name the operations that the walk is about to read.
class NumberingOrder {
public:
  explicit NumberingOrder(const IRStructure &structure);

  /// The position of the next operation, or kNoPosition after the last.
  size_t next();

private:
  const IRStructure &structure;
  /// The region indexes still to walk, the next one last.
  SmallVector<unsigned, 8> pendingRegions;
  /// The ordinals of the operations with regions met in the region being
  /// walked.
  SmallVector<size_t, 8> regionOps;
  /// Where the walk stands in its region: the next block and the blocks
  /// left, the next operation of the block and the operations left, and the
  /// ordinal of the next operation with regions.
  size_t blockPosition = 0;
  unsigned blocksLeft = 0;
  size_t position = 0;
  unsigned opsLeft = 0;
  size_t ordinal = 0;
};

/// The positions of the operations that the numbering walk reaches a few
/// operations after the one it stands at, for prefetching.
class NumberingLookahead {
public:
  /// How many operations ahead the positions are.
  static constexpr size_t kDistance = 24;

  explicit NumberingLookahead(const IRStructure &structure);

  /// Moves on to the next operation of the walk.
  void advance() {
    at = next++;
    ring[(at + kDistance) % kRingSize] = order.next();
  }
  /// The position of the operation that the walk reaches `distance`
  /// operations (at most kDistance) after the one it moved to last, or
  /// kNoPosition when there is none.
  size_t getAhead(size_t distance) const { return ring[(at + distance) % kRingSize]; }

private:
  static constexpr size_t kRingSize = 32;
  static_assert(kRingSize > kDistance);
  NumberingOrder order;
  /// The positions of the operations from the current one on, each at its
  /// index in the walk modulo the size.
  std::array<size_t, kRingSize> ring;
  /// The index in the walk of the current operation and of the next one.
  size_t at = 0, next = 0;
};

} // namespace quor::bytecode::detail

#endif
