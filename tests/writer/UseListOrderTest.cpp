#include "helpers/CreateOperation.h"
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"
#include "helpers/WriteAtVersion.h"

#include "dialects/TestDialects.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace {

class UseListOrderTest : public ::testing::Test {
protected:
  UseListOrderTest() : builder(&context) { module = createModule(context, builder); }

  Operation *op(StringRef name, ArrayRef<Value> operands = {}, ArrayRef<Type> results = {}) {
    return createOp(builder, builder.getUnknownLoc(), name, operands, results);
  }

  /// The IR section content of `root` written at `version`, as hex.
  std::string writeIR(Operation *root, int64_t version = 6) {
    return toHex(sectionContent(writeAtVersion(root, version), tool::SectionId::IRBody));
  }

  QuorContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

// The tests look for the fields of one record after its name: the mask, the
// location (attribute 0, the unknown location), the result count and types,
// then the use-list orders.
TEST_F(UseListOrderTest, RecordsOnlyValuesOutOfTheDefaultOrder) {
  Type i32 = builder.getI32Type();
  // Operations 1 to 7 under the module; the uses of %v are by 3 and 7.
  Value value = op("x.def", {}, {i32})->getResult(0);
  op("x.a");
  op("x.use", {value});
  for (int i = 0; i < 3; ++i)
    op("x.a");
  op("x.use", {value});

  // Default order: the later user first. Nothing is written, and the mask
  // has only ResultsPresent.
  EXPECT_EQ(writeIR(*module).find("22 01"), std::string::npos);

  // From the first use, operation 3 then operation 7: perm [1, 0], with
  // neither a count nor an index for a single result.
  value.shuffleUseList({1, 0});
  EXPECT_NE(writeIR(*module).find("22 01 03 01 09 03 01"), std::string::npos);
  // Below version 3 there are no use-list orders at all.
  EXPECT_EQ(writeIR(*module, 2).find("22 01"), std::string::npos);
}

TEST_F(UseListOrderTest, NamesTheValueInARangeOfSeveralValues) {
  Type i32 = builder.getI32Type();
  Operation *def = op("x.def", {}, {i32, i32});
  op("x.use", {def->getResult(0)});
  op("x.use", {def->getResult(1)});
  op("x.use", {def->getResult(1)});
  def->getResult(1).shuffleUseList({1, 0});
  // One entry, for value 1.
  EXPECT_NE(writeIR(*module).find("22 01 05 01 01 03 03 09 03 01"), std::string::npos);
}

TEST_F(UseListOrderTest, OrdersUsesBySameOperationByOperandNumber) {
  Type i32 = builder.getI32Type();
  Value value = op("x.def", {}, {i32})->getResult(0);
  op("x.use", {value, value});
  // Operand 1 first is the default order.
  EXPECT_EQ(writeIR(*module).find("22 01"), std::string::npos);
  value.shuffleUseList({1, 0});
  EXPECT_NE(writeIR(*module).find("22 01 03 01 09 03 01"), std::string::npos);
}

TEST_F(UseListOrderTest, ChoosesTheFormByTheNumberOfMovedUses) {
  Type i32 = builder.getI32Type();
  Operation *def = op("x.def", {}, {i32, i32});
  Value four = def->getResult(0);
  Value six = def->getResult(1);
  for (int i = 0; i < 4; ++i)
    op("x.use", {four});
  for (int i = 0; i < 6; ++i)
    op("x.use", {six});
  // Two of four uses swapped: 2 moved is not below 4 / 2, so the full form.
  four.shuffleUseList({0, 1, 3, 2});
  // Six uses with the last two swapped: 2 moved is below 3, so pairs.
  six.shuffleUseList({0, 1, 2, 3, 5, 4});
  EXPECT_NE(writeIR(*module).find("22 01 05 01 01 05 01 11 01 03 07 05 03 13 0B 09 09 0B"),
            std::string::npos);
}

TEST_F(UseListOrderTest, LeavesOutUsesOfTheRootOutsideIt) {
  Type i32 = builder.getI32Type();
  Operation *root = createOp(builder, builder.getUnknownLoc(), "x.root", {}, {i32}, {}, 1);
  Value result = root->getResult(0);
  builder.createBlock(&root->getRegion(0));
  op("x.in", {result});
  op("x.in", {result});
  builder.setInsertionPointToEnd(module->getBody());
  op("x.out", {result});

  // From the first use: the first x.in, x.out, the second x.in. The file
  // holds only the root, so the order covers the two uses inside it.
  result.shuffleUseList({2, 0, 1});
  EXPECT_NE(writeIR(root).find("32 01 03 01 09 03 01"), std::string::npos);

  // The inner uses in default order; the outer one in between changes nothing.
  result.shuffleUseList({2, 1, 0});
  EXPECT_NE(writeIR(root).find("12 01 03 01"), std::string::npos);
}

TEST_F(UseListOrderTest, LeavesOutUsesOfInnerValuesOutsideTheRoot) {
  // A value defined inside the root and used outside it: the outside user is
  // not in the file, so the order covers the uses inside.
  Type i32 = builder.getI32Type();
  Operation *root = createOp(builder, builder.getUnknownLoc(), "x.root", {}, {}, {}, 1);
  builder.createBlock(&root->getRegion(0));
  Value inner = op("x.def", {}, {i32})->getResult(0);
  op("x.in", {inner});
  op("x.in", {inner});
  builder.setInsertionPointToEnd(module->getBody());
  Operation *outside = op("x.out", {inner});

  inner.shuffleUseList({2, 0, 1});
  std::string withOutsideUse = writeIR(root);
  EXPECT_NE(withOutsideUse.find("22 01 03 01 09 03 01"), std::string::npos);
  outside->erase();
  EXPECT_EQ(writeIR(root), withOutsideUse);
}

} // namespace
