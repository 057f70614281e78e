/*
 * Builds and tears down a block. Its arguments are objects placed in the IR arena of the context,
 * and the block keeps handles to them in a vector. Teardown needs the block unlinked from its
 * region, then destroys the operations before the arguments.
 */
#include "quor/IR/Block.h"

#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/IRArena.h"
#include "quor/IR/detail/QuorContextImpl.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace quor {

Block::~Block() {
  assert(!getParent() && "a block is destroyed while still in a region");
  // Operations go first, since their operands may use the arguments, which have to be unused
  // below.
  detail::destroyOperations(operations.releaseAll());
  for (BlockArgument arg : arguments) {
    assert(arg.use_empty() && "a block argument is destroyed while still in use");
    auto *impl = static_cast<detail::BlockArgumentImpl *>(arg.getImpl());
    // The arena is looked up before the destructor runs, because the path to it goes through
    // `loc`.
    detail::IRArena &arena = impl->loc.getContext()->getImpl().irArena;
    impl->~BlockArgumentImpl();
    arena.deallocate(impl, sizeof(detail::BlockArgumentImpl));
  }
}

bool Block::isEntryBlock() const {
  Region *region = getParent();
  return region && &region->front() == this;
}

BlockArgument Block::addArgument(Type type, Location loc) {
  // The list has room first, so that nothing is left to undo once the
  // argument is made.
  if (arguments.size() == arguments.capacity())
    arguments.reserve(std::max<size_t>(4, 2 * arguments.size()));
  detail::IRArena &arena = loc.getContext()->getImpl().irArena;
  // The count is read before the push, so the first argument gets index 0.
  auto *impl = ::new (arena.allocate(sizeof(detail::BlockArgumentImpl)))
      detail::BlockArgumentImpl(type, getNumArguments(), this, loc);
  arguments.push_back(BlockArgument(impl));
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
