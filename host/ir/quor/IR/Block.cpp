#include "quor/IR/Block.h"

#include "quor/IR/Operation.h"

#include <cassert>
#include <memory>

namespace quor {

Block::~Block() {
  assert(!getParent() && "a block is destroyed while still in a region");
  detail::destroyOperations(operations.releaseAll());
  for (BlockArgument arg : arguments) {
    assert(arg.use_empty() && "a block argument is destroyed while still in use");
    delete static_cast<detail::BlockArgumentImpl *>(arg.getImpl());
  }
}

bool Block::isEntryBlock() const {
  Region *region = getParent();
  return region && &region->front() == this;
}

BlockArgument Block::addArgument(Type type, Location loc) {
  // Owned here until the list holds it, in case the list runs out of memory.
  auto impl = std::make_unique<detail::BlockArgumentImpl>(type, getNumArguments(), this, loc);
  arguments.push_back(BlockArgument(impl.get()));
  impl.release();
  return arguments.back();
}

void Block::addArguments(ArrayRef<Type> types, ArrayRef<Location> locs) {
  assert(types.size() == locs.size() && "one location per argument");
  for (size_t i = 0; i != types.size(); ++i)
    addArgument(types[i], locs[i]);
}

void Block::erase() {
  if (Region *region = getParent())
    region->getBlocks().remove(this);
  delete this;
}

} // namespace quor
