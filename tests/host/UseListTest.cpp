/*
 * Checks how values track their uses: the order in which uses are linked, how edits and shuffles
 * change it, and how a value finds its definition. The fixture builds small ops into one module,
 * and the tests walk the use list to compare owners and operand numbers.
 */
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/QuorContext.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quor;

namespace {

// Ops are appended to the module body unless a test moves the builder.
class UseListTest : public ::testing::Test {
protected:
  UseListTest() : module(ModuleOp::create(b.getUnknownLoc())) {
    b.setInsertionPointToEnd(module.get().getBody());
  }

  Operation *create(StringRef name, ArrayRef<Value> operands = {}, ArrayRef<Type> types = {}) {
    return b.create(b.getUnknownLoc(), name, operands, types);
  }

  /// The (owner, operand number) of each use, from the first.
  static std::vector<std::pair<Operation *, unsigned>> uses(Value value) {
    std::vector<std::pair<Operation *, unsigned>> result;
    for (OpOperand &use : value.getUses())
      result.emplace_back(use.getOwner(), use.getOperandNumber());
    return result;
  }

  QuorContext context;
  // Must stay between the context, whose address it takes, and the module, whose initializer calls
  // it.
  OpBuilder b{&context};
  OwningOpRef<ModuleOp> module;
};

TEST_F(UseListTest, NewUsesGoToTheFront) {
  Value v = create("t.def", {}, {b.getI32Type()})->getResult(0);
  EXPECT_TRUE(v.use_empty());
  Operation *u0 = create("t.use", {v});
  EXPECT_TRUE(v.hasOneUse());
  Operation *u1 = create("t.use", {v, v});
  Operation *u2 = create("t.use", {v});
  using Uses = std::vector<std::pair<Operation *, unsigned>>;
  // Each operand is linked at the front when its op is created. u1 uses v twice, and its operand 1
  // is linked after operand 0, so it comes first.
  EXPECT_EQ(uses(v), (Uses{{u2, 0}, {u1, 1}, {u1, 0}, {u0, 0}}));
  EXPECT_EQ(v.getFirstUse()->getNextOperandUsingThisValue()->getOwner(), u1);

  // Re-pointing an operand unlinks it and puts it at the front of its new value.
  Value w = create("t.def", {}, {b.getI32Type()})->getResult(0);
  // Gives w an earlier use, so that front() proves the re-pointed operand went ahead of it.
  create("t.use", {w});
  u1->setOperand(1, w);
  EXPECT_EQ(uses(v), (Uses{{u2, 0}, {u1, 0}, {u0, 0}}));
  EXPECT_EQ(uses(w).front(), std::make_pair(u1, 1u));

  // Erasing a user drops its uses.
  u2->erase();
  EXPECT_EQ(uses(v), (Uses{{u1, 0}, {u0, 0}}));
}

TEST_F(UseListTest, ShuffleReordersByOldPositions) {
  Block *block = b.createBlock(&module.get()->getRegion(0), {b.getF32Type()});
  BlockArgument arg = block->getArgument(0);
  std::vector<Operation *> users;
  for (int i = 0; i != 4; ++i)
    users.push_back(create("t.use", {arg}));
  // From the first use: users 3, 2, 1, 0.
  arg.shuffleUseList({2, 0, 3, 1});
  // Entry i of the shuffle is the old position of the use that ends up at i. The first entry, 2,
  // picks users[1] from the order 3, 2, 1, 0.
  std::vector<Operation *> owners;
  for (OpOperand &use : arg.getUses())
    owners.push_back(use.getOwner());
  EXPECT_EQ(owners, (std::vector<Operation *>{users[1], users[3], users[0], users[2]}));

  // The relinked list stays consistent for later edits.
  users[3]->setOperand(0, Value());
  // One use is unlinked by nulling its operand, the other by erasing its op. The remaining two
  // keep their shuffled order.
  users[0]->erase();
  owners.clear();
  for (OpOperand &use : arg.getUses())
    owners.push_back(use.getOwner());
  EXPECT_EQ(owners, (std::vector<Operation *>{users[1], users[2]}));
  EXPECT_EQ(arg.getOwner(), block);
  EXPECT_EQ(arg.getParentRegion(), &module.get()->getRegion(0));
}

TEST_F(UseListTest, ValuesKnowWhereTheyAreDefined) {
  Operation *def = create("t.def", {}, {b.getI32Type(), b.getI64Type()});
  OpResult second = def->getResult(1);
  EXPECT_EQ(second.getOwner(), def);
  EXPECT_EQ(second.getResultNumber(), 1u);
  EXPECT_EQ(second.getDefiningOp(), def);
  EXPECT_EQ(second.getParentBlock(), module.get().getBody());
  EXPECT_TRUE(isa<OpResult>(Value(second)));
  EXPECT_FALSE(isa<BlockArgument>(Value(second)));
  // A failed dyn_cast gives a null handle, equal to a default-constructed one.
  EXPECT_EQ(dyn_cast<BlockArgument>(Value(second)), BlockArgument());

  std::vector<Type> types;
  for (Type type : def->getResults().getTypes())
    types.push_back(type);
  EXPECT_EQ(types, (std::vector<Type>{b.getI32Type(), b.getI64Type()}));
  ValueRange range(def->getResults());
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(range[1], Value(second));
}

} // namespace
