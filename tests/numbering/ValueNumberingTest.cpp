#include "numbering/NumberingFixture.h"

using namespace quor;
using namespace quor::test;

namespace {

using RegionCounts = std::pair<unsigned, unsigned>;

class ValueNumberingTest : public NumberingFixture {};

TEST_F(ValueNumberingTest, RootWithoutRegionsNumbersOnlyItself) {
  Operation *root =
      createRoot({}, {i32()}, {builder.getNamedAttr("k", builder.getStringAttr("v"))});
  IRNumberingState &state = numberIR(root);

  EXPECT_EQ(state.getNumber(root->getResult(0)), 0u);
  EXPECT_EQ(state.getNumber(root), 0u);
  ASSERT_EQ(state.getOpNames().size(), 1u);
  EXPECT_EQ(state.getOpNames()[0]->name, root->getName());
  EXPECT_TRUE(isNumbered(root->getAttrDictionary()));
  EXPECT_TRUE(isNumbered(unknownLoc()));
  EXPECT_TRUE(isNumbered(i32()));
}

TEST_F(ValueNumberingTest, NestedAndSiblingRegionsOfANonIsolatedRoot) {
  // A value from outside the root keeps the root from being isolated, so its
  // regions start after its one result.
  Value external = createExternalValue();

  Operation *root = createRoot({}, {i32()}, {}, 2);
  Block *first = addBlock(root, 0, {i32()});
  Value a = first->getArgument(0);
  Operation *x = addOp(first, {external}, {i32(), i32()}, 1);
  Operation *z = addOp(first, {}, {i32()}, 1);
  Block *second = addBlock(root, 0, {i32()});
  Operation *w = addOp(second, {}, {i32()});

  Block *xBody = addBlock(x, 0, {i32()});
  Operation *y = addOp(xBody, {a}, {i32()});
  Block *zBody = addBlock(z, 0, {i32()});
  addOp(zBody, {a});

  Block *sibling = addBlock(root, 1, {i32()});
  addOp(sibling);

  IRNumberingState &state = numberIR(root);
  EXPECT_FALSE(state.isIsolatedFromAbove(root));
  EXPECT_EQ(state.getNumber(root->getResult(0)), 0u);

  // Arguments of a block come before the results of its operations; the
  // second block follows the operations of the first.
  EXPECT_EQ(state.getNumber(a), 1u);
  EXPECT_EQ(state.getNumber(x->getResult(0)), 2u);
  EXPECT_EQ(state.getNumber(x->getResult(1)), 3u);
  EXPECT_EQ(state.getNumber(z->getResult(0)), 4u);
  EXPECT_EQ(state.getNumber(second->getArgument(0)), 5u);
  EXPECT_EQ(state.getNumber(w->getResult(0)), 6u);
  EXPECT_EQ(state.getRegionCounts(&root->getRegion(0)), RegionCounts(2, 6));

  // Regions of operations in one block share the start after their region.
  EXPECT_EQ(state.getNumber(xBody->getArgument(0)), 7u);
  EXPECT_EQ(state.getNumber(y->getResult(0)), 8u);
  EXPECT_EQ(state.getNumber(zBody->getArgument(0)), 7u);
  EXPECT_EQ(state.getRegionCounts(&x->getRegion(0)), RegionCounts(1, 2));
  EXPECT_EQ(state.getRegionCounts(&z->getRegion(0)), RegionCounts(1, 1));

  // The sibling region of the root reuses the numbers of the first.
  EXPECT_EQ(state.getNumber(sibling->getArgument(0)), 1u);
  EXPECT_EQ(state.getRegionCounts(&root->getRegion(1)), RegionCounts(1, 1));

  EXPECT_EQ(state.getNumber(first), 0u);
  EXPECT_EQ(state.getNumber(second), 1u);
  EXPECT_EQ(state.getNumber(xBody), 0u);
  EXPECT_EQ(state.getBlockOpCount(first), 2u);
  EXPECT_EQ(state.getBlockOpCount(second), 1u);
}

TEST_F(ValueNumberingTest, IsolatedRegionsRestartAtZero) {
  Operation *root = createRoot({}, {i32(), i32()}, {}, 1);
  Block *body = addBlock(root, 0, {i32()});
  addOp(body, {}, {i32()});
  builder.setInsertionPointToEnd(body);
  Operation *isolated = IsolatedOp::create(builder, unknownLoc(), {}, {i32()});
  Block *isolatedBody = addBlock(isolated, 0, {i32()});
  Operation *inner = addOp(isolatedBody, {}, {i32()});

  IRNumberingState &state = numberIR(root);
  // Nothing inside the root uses an outer value, so the root restarts too,
  // although it has results.
  EXPECT_TRUE(state.isIsolatedFromAbove(root));
  EXPECT_EQ(state.getNumber(root->getResult(1)), 1u);
  EXPECT_EQ(state.getNumber(body->getArgument(0)), 0u);
  EXPECT_EQ(state.getNumber(isolated->getResult(0)), 2u);
  EXPECT_TRUE(state.isIsolatedFromAbove(isolated));
  EXPECT_EQ(state.getNumber(isolatedBody->getArgument(0)), 0u);
  EXPECT_EQ(state.getNumber(inner->getResult(0)), 1u);
}

TEST_F(ValueNumberingTest, EmptyRegionHasNoCounts) {
  Operation *root = createRoot({}, {}, {}, 2);
  Block *body = addBlock(root, 1);
  addOp(body);

  IRNumberingState &state = numberIR(root);
  EXPECT_EQ(state.getRegionCounts(&root->getRegion(0)), RegionCounts(0, 0));
  EXPECT_EQ(state.getRegionCounts(&root->getRegion(1)), RegionCounts(1, 0));
}

TEST_F(ValueNumberingTest, DeepNestingDoesNotRecurse) {
  // Deep enough to overflow a recursive traversal's stack under sanitizers.
  Operation *root = createRoot({}, {}, {}, 1);
  Operation *current = root;
  const unsigned depth = 20000;
  for (unsigned i = 0; i != depth; ++i)
    current = addOp(addBlock(current), {}, {i32()}, 1);

  IRNumberingState &state = numberIR(root);
  EXPECT_EQ(state.getNumber(current), depth);
  EXPECT_EQ(state.getNumber(current->getResult(0)), 0u);
}

class IsolationTest : public NumberingFixture {};

TEST_F(IsolationTest, DecisionsAndPreOrderNumbers) {
  Operation *root = createRoot({}, {}, {}, 1);
  Block *rootBody = addBlock(root);
  Operation *v = addOp(rootBody, {}, {i32()});
  // A use three levels below the region that defines the value.
  Operation *a = addOp(rootBody, {}, {}, 1);
  Block *aBody = addBlock(a);
  Operation *b = addOp(aBody, {}, {}, 1);
  Operation *c = addOp(addBlock(b), {}, {}, 1);
  Operation *deepUse = addOp(addBlock(c), {v->getResult(0)});
  // An operation with the trait, and one without that only uses its own values.
  builder.setInsertionPointToEnd(aBody);
  Operation *d = IsolatedOp::create(builder, unknownLoc());
  addOp(addBlock(d), {}, {i32()});
  Operation *e = addOp(aBody, {}, {}, 1);
  Block *eBody = addBlock(e);
  Operation *wDef = addOp(eBody, {}, {i32()});
  Operation *f = addOp(eBody, {}, {}, 1);
  addOp(addBlock(f), {wDef->getResult(0)});
  Operation *g = addOp(rootBody, {}, {}, 1);
  addOp(addBlock(g));

  IRNumberingState &state = numberIR(root);
  EXPECT_TRUE(state.isIsolatedFromAbove(root));
  // Every operation with regions inside the defining region on the way to
  // the use is not isolated.
  EXPECT_FALSE(state.isIsolatedFromAbove(a));
  EXPECT_FALSE(state.isIsolatedFromAbove(b));
  EXPECT_FALSE(state.isIsolatedFromAbove(c));
  EXPECT_TRUE(state.isIsolatedFromAbove(d));
  // A use of a value of E's region inside F crosses only F.
  EXPECT_TRUE(state.isIsolatedFromAbove(e));
  EXPECT_FALSE(state.isIsolatedFromAbove(f));
  EXPECT_TRUE(state.isIsolatedFromAbove(g));

  // Pre-order numbers count operations without regions too.
  EXPECT_EQ(state.getNumber(root), 0u);
  EXPECT_EQ(state.getNumber(v), 1u);
  EXPECT_EQ(state.getNumber(a), 2u);
  EXPECT_EQ(state.getNumber(c), 4u);
  EXPECT_EQ(state.getNumber(deepUse), 5u);
  EXPECT_EQ(state.getNumber(d), 6u);
  EXPECT_EQ(state.getNumber(e), 8u);
  EXPECT_EQ(state.getNumber(g), 12u);
}

TEST_F(IsolationTest, ValueFromOutsideTheRootCrossesEveryEnclosingOperation) {
  Value external = createExternalValue();

  Operation *root = createRoot({}, {}, {}, 1);
  Operation *a = addOp(addBlock(root), {}, {}, 1);
  Block *aBody = addBlock(a);
  Operation *b = addOp(aBody, {}, {}, 1);
  addOp(addBlock(b), {external});
  // Scanning has stopped in the root, but operations entered later still
  // decide for themselves.
  Operation *later = addOp(aBody, {}, {}, 1);
  Block *laterBody = addBlock(later);
  Operation *def = addOp(laterBody, {}, {i32()});
  Operation *user = addOp(laterBody, {}, {}, 1);
  addOp(addBlock(user), {def->getResult(0)});

  IRNumberingState &state = numberIR(root);
  EXPECT_FALSE(state.isIsolatedFromAbove(root));
  EXPECT_FALSE(state.isIsolatedFromAbove(a));
  EXPECT_FALSE(state.isIsolatedFromAbove(b));
  EXPECT_TRUE(state.isIsolatedFromAbove(later));
  EXPECT_FALSE(state.isIsolatedFromAbove(user));
}

TEST_F(IsolationTest, OwnOperandsDoNotCount) {
  Operation *root = createRoot({}, {}, {}, 1);
  Block *body = addBlock(root);
  Operation *def = addOp(body, {}, {i32()});
  Operation *withOperand = addOp(body, {def->getResult(0)}, {}, 1);
  addOp(addBlock(withOperand));

  IRNumberingState &state = numberIR(root);
  EXPECT_TRUE(state.isIsolatedFromAbove(withOperand));
  EXPECT_TRUE(state.isIsolatedFromAbove(root));
}

} // namespace
