#include "quor/IR/Region.h"

#include "quor/IR/Operation.h"

namespace quor {

Region::~Region() {
  if (blocks.empty())
    return;
  // Destroy every operation of the region in one pass first, so that no
  // block argument is freed while an operation still uses it.
  SmallVector<Operation *, 8> ops;
  SmallVector<Block *, 4> ownedBlocks;
  for (Block *block = blocks.releaseAll(); block;) {
    Block *next = block->getNextNode();
    for (Operation *op = block->getOperations().releaseAll(); op;) {
      Operation *nextOp = op->getNextNode();
      ops.push_back(op);
      op = nextOp;
    }
    ownedBlocks.push_back(block);
    block = next;
  }
  detail::destroyOperations(ops);
  for (Block *block : ownedBlocks)
    delete block;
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
