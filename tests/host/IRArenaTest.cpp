#include "quor/IR/detail/IRArena.h"
#include "quor/IR/Builders.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace quor;
using quor::detail::IRArena;

namespace {

TEST(IRArenaTest, BlocksAreAlignedDisjointAndReusedByClass) {
  // Sizes at the edges of classes, and past the largest class.
  const size_t sizes[] = {1, 16, 17, 64, 176, 1024, 1025, 5000};
  IRArena arena;
  std::vector<void *> blocks;
  for (size_t size : sizes) {
    void *block = arena.allocate(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % IRArena::kGranule, 0u) << size;
    std::memset(block, static_cast<int>(size), size);
    blocks.push_back(block);
  }
  for (size_t i = 0; i != std::size(sizes); ++i)
    EXPECT_EQ(*static_cast<unsigned char *>(blocks[i]), static_cast<unsigned char>(sizes[i]))
        << "block " << i << " was overwritten by a later one";

  // A freed block comes back for a size of its class, not of another.
  arena.deallocate(blocks[2], 17);
  EXPECT_NE(arena.allocate(16), blocks[2]);
  EXPECT_EQ(arena.allocate(32), blocks[2]);
  for (size_t i : {0, 4, 6, 7})
    arena.deallocate(blocks[i], sizes[i]);
  EXPECT_EQ(arena.allocate(176), blocks[4]);
  EXPECT_EQ(arena.allocate(16), blocks[0]);
}

/// Builds `count` operations in `block`: each uses the two before it, every
/// third has a region with an operation of its own.
void buildOps(OpBuilder &builder, Block &block, unsigned count) {
  builder.setInsertionPointToEnd(&block);
  Type i32 = builder.getI32Type();
  std::vector<Value> values;
  for (unsigned i = 0; i != count; ++i) {
    std::vector<Value> operands;
    if (values.size() >= 2)
      operands = {values[values.size() - 1], values[values.size() - 2]};
    OperationState state(builder.getUnknownLoc(), "test.op");
    state.addOperands(operands);
    state.addTypes({i32});
    if (i % 3 == 0)
      state.addRegion();
    Operation *op = builder.create(state);
    values.push_back(op->getResult(0));
    if (op->getNumRegions()) {
      OpBuilder nested(builder.getContext());
      nested.setInsertionPointToEnd(&op->getRegion(0).emplaceBlock());
      OperationState inner(builder.getUnknownLoc(), "test.inner");
      inner.addOperands({values.back()});
      nested.create(inner);
    }
  }
}

TEST(IRArenaTest, ErasedOperationsMakeRoomForNewOnes) {
  QuorContext context;
  OpBuilder builder(&context);
  Block block;
  const IRArena &arena = context.getImpl().irArena;

  buildOps(builder, block, 3000);
  size_t slabBytes = arena.getSlabBytes();
  for (int round = 0; round != 3; ++round) {
    // Erased from the last, which is used by none.
    while (!block.empty())
      block.back().erase();
    buildOps(builder, block, 3000);
    EXPECT_EQ(arena.getSlabBytes(), slabBytes) << "round " << round;
  }
}

} // namespace
