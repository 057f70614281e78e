// Operands and successors that refer to values and blocks far from where
// they are used, past what the writer remembers of the IR written last.

#include "helpers/CreateOperation.h"
#include "helpers/DecodedFile.h"
#include "helpers/WriteAtVersion.h"

#include "dialects/TestDialects.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor;
using namespace quor::test;

namespace {

TEST(FarReferenceTest, NumbersFarValuesAndBlocksAsNearOnes) {
  constexpr unsigned kNumBlocks = 600, kNumArguments = 4, kNumUsedBlocks = 50;
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Location loc = builder.getUnknownLoc();
  Type i32 = builder.getI32Type();

  // One region of many blocks, each with arguments and a branch half the
  // region away; the last block also uses the first argument of the first
  // blocks, thousands of values after their definition.
  Operation *cfg = createOp(builder, loc, "x.cfg", {}, {}, {}, 1);
  std::vector<Block *> blocks;
  std::vector<Type> argumentTypes(kNumArguments, i32);
  std::vector<Location> argumentLocs(kNumArguments, loc);
  for (unsigned i = 0; i != kNumBlocks; ++i)
    blocks.push_back(builder.createBlock(&cfg->getRegion(0), argumentTypes, argumentLocs));
  std::vector<Value> farValues;
  for (unsigned i = 0; i != kNumUsedBlocks; ++i)
    farValues.push_back(blocks[i]->getArgument(0));
  for (unsigned i = 0; i != kNumBlocks; ++i) {
    builder.setInsertionPointToEnd(blocks[i]);
    if (i == kNumBlocks - 1)
      createOp(builder, loc, "x.use", farValues);
    createOp(builder, loc, "x.br", {}, {}, {}, 0, {blocks[(i + kNumBlocks / 2) % kNumBlocks]});
  }

  std::optional<tool::BytecodeFile> file = decodeFile(writeAtVersion(*module, 6));
  ASSERT_TRUE(file);
  // In pre-order: the module, x.cfg, then one branch per block, the use
  // before the last one. The values of the region are the arguments alone.
  ASSERT_EQ(file->operations.size(), size_t(kNumBlocks) + 3);
  for (unsigned i = 0; i != kNumBlocks; ++i) {
    const tool::OperationRecord &branch = file->operations[2 + i + (i == kNumBlocks - 1)];
    ASSERT_EQ(branch.successors.size, 1u);
    EXPECT_EQ(file->numbers[branch.successors.begin], (i + kNumBlocks / 2) % kNumBlocks)
        << "block " << i;
  }
  const tool::OperationRecord &use = file->operations[kNumBlocks + 1];
  ASSERT_EQ(use.operands.size, kNumUsedBlocks);
  for (unsigned i = 0; i != kNumUsedBlocks; ++i)
    EXPECT_EQ(file->numbers[use.operands.begin + i], i * kNumArguments) << "operand " << i;
}

} // namespace
