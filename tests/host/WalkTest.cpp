/*
 * Builds small operation trees by hand and checks the order in which walks visit them. A walk with
 * stages calls back before the first region, between regions and after the last, while the plain
 * walk sees each operation once, parents before their contents. One test compares exact call
 * lists, the other nests 100000 levels deep to show that walking and erasing do not use the call
 * stack per level.
 */
#include "quor/IR/Walk.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/QuorContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quor;

namespace {

class WalkTest : public ::testing::Test {
protected:
  Operation *create(StringRef name, unsigned numRegions = 0) {
    return b.create(b.getUnknownLoc(), name, {}, {}, {}, numRegions);
  }

  QuorContext context;
  OpBuilder b{&context};
};

TEST_F(WalkTest, StagesComeBeforeBetweenAndAfterRegions) {
  OwningOpRef<Operation *> root(create("t.root", 3));
  b.createBlock(&root.get()->getRegion(0));
  create("t.a");
  Operation *inner = create("t.inner", 1);
  b.createBlock(&inner->getRegion(0));
  create("t.b");
  // createBlock moves the insertion point, so this second block stays empty and t.c below lands in
  // the third. Region 1 gets no block at all.
  b.createBlock(&root.get()->getRegion(0));
  b.createBlock(&root.get()->getRegion(0));
  create("t.c");
  b.createBlock(&root.get()->getRegion(2));

  std::vector<std::string> calls;
  detail::walk(root.get(), [&](Operation *op, const WalkStage &stage) {
    calls.push_back(op->getName().getStringRef().str() + "@" +
                    std::to_string(stage.getNextRegion()) + "/" +
                    std::to_string(stage.getNumRegions()));
    // Without regions the single call is both the first and the last stage.
    if (stage.getNumRegions() == 0) {
      EXPECT_TRUE(stage.isBeforeAllRegions() && stage.isAfterAllRegions());
    }
  });
  EXPECT_EQ(calls, (std::vector<std::string>{"t.root@0/3", "t.a@0/0", "t.inner@0/1", "t.b@0/0",
                                             "t.inner@1/1", "t.c@0/0", "t.root@1/3", "t.root@2/3",
                                             "t.root@3/3"}));

  std::vector<std::string> preorder;
  root.get()->walk([&](Operation *op) { preorder.push_back(op->getName().getStringRef().str()); });
  EXPECT_EQ(preorder, (std::vector<std::string>{"t.root", "t.a", "t.inner", "t.b", "t.c"}));

  std::vector<std::string> regionOps;
  for (Operation &op : root.get()->getRegion(0).getOps())
    regionOps.push_back(op.getName().getStringRef().str());
  // getOps runs across the region's blocks, skips the empty middle one and leaves out t.b, which
  // is nested in t.inner.
  EXPECT_EQ(regionOps, (std::vector<std::string>{"t.a", "t.inner", "t.c"}));
  EXPECT_TRUE(root.get()->getRegion(1).getOps().empty());
  EXPECT_TRUE(root.get()->getRegion(2).getOps().empty());
}

TEST_F(WalkTest, DeepNestingIsWalkedAndDestroyedWithoutRecursion) {
  constexpr unsigned depth = 100000;
  Operation *root = create("t.nest", 1);
  Operation *current = root;
  for (unsigned i = 0; i != depth; ++i) {
    // Each level takes its operand from the block argument just outside it, so erasing also has to
    // undo uses between levels.
    Block *block = b.createBlock(&current->getRegion(0), {b.getI32Type()});
    current =
        b.create(b.getUnknownLoc(), "t.nest", {block->getArgument(0)}, {b.getI32Type()}, {}, 1);
  }

  unsigned visited = 0, stages = 0;
  detail::walk(root, [&](Operation *, const WalkStage &) { ++stages; });
  root->walk([&](Operation *) { ++visited; });
  EXPECT_EQ(visited, depth + 1);
  // One region per operation gives a stage before and a stage after it: 2 * 100001 = 200002.
  EXPECT_EQ(stages, 2 * (depth + 1));
  EXPECT_EQ(current->getParentOp()->getParentOp()->getName().getStringRef(), "t.nest");
  root->erase();
}

} // namespace
