#include "quor/IR/Region.h"

#include "quor/IR/Operation.h"

namespace quor {

Region::~Region() {
  // Every use in the region goes first, so that no block argument is freed
  // while an operation of another block still uses it.
  for (Block &block : blocks)
    for (Operation &op : block)
      detail::dropUsesWithin(&op);
  for (Block *block = blocks.releaseAll(); block;) {
    Block *next = block->getNextNode();
    delete block;
    block = next;
  }
}

QuorContext *Region::getContext() const { return container ? container->getContext() : nullptr; }

unsigned Region::getRegionNumber() const {
  return static_cast<unsigned>(this - container->getRegions().data());
}

Block &Region::emplaceBlock() {
  Block *block = new Block();
  push_back(block);
  return *block;
}

bool Region::isAncestor(Region *other) const {
  while (other) {
    if (other == this)
      return true;
    Operation *op = other->getParentOp();
    other = op ? op->getParentRegion() : nullptr;
  }
  return false;
}

} // namespace quor
