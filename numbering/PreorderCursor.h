#ifndef QUOR_NUMBERING_PREORDERCURSOR_H
#define QUOR_NUMBERING_PREORDERCURSOR_H

#include "writer/InternalHeader.h"

#include "quor/IR/Block.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Region.h"
#include "yolt/SmallVector.h"

#include <cstddef>
#include <cstdint>

namespace quor::bytecode::detail {

/// Walks a root and everything nested in it in pre-order: an operation, then
/// its regions in order, each region's blocks in order and each block's
/// operations, with an explicit stack so that the depth of nesting costs heap,
/// not call stack. Each step hands out one enter or leave event with where
/// the walk stands, so that every walk that relies on pre-order positions,
/// region indexes and value positions reads them from here:
///
/// - the pre-order position of an operation counts the operations met
///   before it, the root being 0; an operation with regions also has an
///   ordinal among the operations with regions, counted the same way;
/// - the position of a block counts the blocks met before it;
/// - a region with blocks has an index, counted from 1 in the order in which
///   the walk enters such regions; 0 stands for an empty region, and for the
///   root's results, which belong to no region;
/// - the values that a region defines directly, its block arguments and the
///   results of its operations, have positions from 0 in the order in which
///   the walk defines them: a block's arguments on entering the block, an
///   operation's results on meeting it.
///
/// The events go to a handler, whose calls the walk makes inline: each takes
/// the cursor, from which it reads where the walk stands.
/// - `bool operation(cursor)`: an operation is met; its regions, if any,
///   follow, then `endOperation`. Returning false stops the walk.
/// - `region(cursor)`: a region of the current operation begins; its blocks
///   follow, then `endRegion`.
/// - `block(cursor)`: a block of the current region begins; its operations
///   follow, then `endBlock`.
class PreorderCursor {
public:
  /// Walks `root` and everything in it, once; false when the handler
  /// stopped it.
  template <class Handler> bool walk(Operation *root, Handler &handler) {
    regionIndex = 0;
    if (!meet(root, 0, handler))
      return false;
    while (!frames.empty()) {
      Frame &frame = frames.back();
      if (Operation *next = frame.nextOp) {
        frame.nextOp = next->getNextNode();
        ++frame.numOps;
        unsigned firstResult = frame.numValues;
        frame.numValues += next->getNumResults();
        regionIndex = frame.regionIndex;
        // May add a frame, after which `frame` is not to be used.
        if (!meet(next, firstResult, handler))
          return false;
        continue;
      }
      if (Block *done = frame.block) {
        frame.block = nullptr;
        block = done;
        blockPosition = frame.blockPosition;
        count = frame.numOps;
        regionIndex = frame.regionIndex;
        handler.endBlock(*this);
      }
      if (Block *next = frame.nextBlock) {
        frame.nextBlock = next->getNextNode();
        frame.block = next;
        frame.blockPosition = nextBlockPosition++;
        frame.numOps = 0;
        frame.nextOp = next->empty() ? nullptr : &next->front();
        block = next;
        blockPosition = frame.blockPosition;
        count = frame.numBlocks++;
        valuePosition = frame.numValues;
        frame.numValues += next->getNumArguments();
        regionIndex = frame.regionIndex;
        handler.block(*this);
        continue;
      }
      if (Region *done = frame.region) {
        frame.region = nullptr;
        region = done;
        count = frame.numBlocks;
        valuePosition = frame.numValues;
        regionIndex = frame.regionIndex;
        handler.endRegion(*this);
      }
      if (frame.nextRegion != frame.op->getNumRegions()) {
        regionNumber = frame.nextRegion;
        Region &next = frame.op->getRegion(frame.nextRegion++);
        frame.region = &next;
        frame.regionIndex = next.empty() ? 0 : nextRegionIndex++;
        frame.numBlocks = frame.numValues = 0;
        frame.nextBlock = next.empty() ? nullptr : &next.front();
        region = &next;
        regionIndex = frame.regionIndex;
        handler.region(*this);
        continue;
      }
      op = frame.op;
      position = frame.position;
      regionOpOrdinal = frame.regionOpOrdinal;
      frames.pop_back();
      handler.endOperation(*this);
    }
    return true;
  }

  /// The operation of `operation` and `endOperation`.
  Operation *getOperation() const { return op; }
  /// The pre-order position of that operation.
  size_t getPosition() const { return position; }
  /// The number of operations met so far.
  size_t getNumOperationsMet() const { return nextPosition; }
  /// For `operation` and `endOperation` of an operation with regions, its
  /// ordinal among those in pre-order, from 0.
  size_t getRegionOpOrdinal() const { return regionOpOrdinal; }
  /// The number of operations with regions met so far.
  size_t getNumRegionOpsMet() const { return nextRegionOpOrdinal; }
  /// The number of blocks met so far.
  size_t getNumBlocksMet() const { return nextBlockPosition; }
  /// The region of `region` and `endRegion`.
  Region *getRegion() const { return region; }
  /// The block of `block` and `endBlock`.
  Block *getBlock() const { return block; }
  /// The position of that block among all blocks in pre-order, from 0.
  size_t getBlockPosition() const { return blockPosition; }
  /// For `region` and `endRegion`, the region's index; for the other calls,
  /// the index of the region that holds the operation or block.
  unsigned getRegionIndex() const { return regionIndex; }
  /// For `region`, the position of the region among those of its operation.
  unsigned getRegionNumber() const { return regionNumber; }
  /// For `operation`, the position of its first result among the values of
  /// its region; for `block`, that of its first argument; for `endRegion`,
  /// the number of values that the region defines directly.
  unsigned getValuePosition() const { return valuePosition; }
  /// For `block`, the position of the block in its region; for `endBlock`,
  /// the number of its operations; for `endRegion`, the number of blocks.
  unsigned getCount() const { return count; }
  /// One more than the largest region index handed out so far.
  unsigned getRegionIndexEnd() const { return nextRegionIndex; }

private:
  /// An operation whose regions the walk is in, and where it stands there.
  struct Frame {
    Operation *op;
    size_t position;
    size_t regionOpOrdinal;
    unsigned nextRegion = 0;
    /// The region being walked and what has been counted in it.
    Region *region = nullptr;
    unsigned regionIndex = 0;
    unsigned numBlocks = 0;
    unsigned numValues = 0;
    /// The block being walked, its operations counted so far, and the next
    /// operation; the next block of the region.
    Block *block = nullptr;
    size_t blockPosition = 0;
    unsigned numOps = 0;
    Operation *nextOp = nullptr;
    Block *nextBlock = nullptr;
  };

  template <class Handler> bool meet(Operation *met, unsigned firstResult, Handler &handler) {
    op = met;
    position = nextPosition++;
    valuePosition = firstResult;
    bool hasRegions = met->getNumRegions() != 0;
    if (hasRegions)
      regionOpOrdinal = nextRegionOpOrdinal++;
    if (!handler.operation(*this))
      return false;
    if (hasRegions)
      frames.push_back({met, position, regionOpOrdinal});
    return true;
  }

  SmallVector<Frame, 8> frames;
  size_t nextPosition = 0;
  size_t nextRegionOpOrdinal = 0;
  size_t nextBlockPosition = 0;
  unsigned nextRegionIndex = 1;

  // What the last event is about.
  Operation *op = nullptr;
  size_t position = 0;
  size_t regionOpOrdinal = 0;
  Region *region = nullptr;
  unsigned regionNumber = 0;
  Block *block = nullptr;
  size_t blockPosition = 0;
  unsigned regionIndex = 0;
  unsigned valuePosition = 0;
  unsigned count = 0;
};

} // namespace quor::bytecode::detail

#endif
