#include "ParserTestSupport.h"

#include "quor/IR/BuiltinAttributes.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace {

/// The `n` attribute of each user of `value`, from the front of its list.
std::vector<int64_t> userNumbers(Value value) {
  std::vector<int64_t> numbers;
  for (OpOperand &use : value.getUses())
    numbers.push_back(use.getOwner()->getAttrOfType<IntegerAttr>("n").getInt());
  return numbers;
}

Value definedValue(Operation *root) {
  Value found;
  root->walk([&](Operation *op) {
    if (op->getName().getStringRef() == "t.def")
      found = op->getResult(0);
  });
  return found;
}

// Uses are numbered in text order: an operation's operands come before the
// operations in its regions, although it is built after them, and forward
// uses come before the definition.
constexpr const char *kInterleavedUses = R"("t.r"() ({
  "t.use"(%v) {n = 0} : (i32) -> ()
  "t.loop"(%v) ({
    "t.use"(%v) {n = 2} : (i32) -> ()
    "t.inner"(%v) ({
      "t.use"(%v) {n = 4} : (i32) -> ()
    }) {n = 3} : (i32) -> ()
  }) {n = 1} : (i32) -> ()
  %v = "t.def"() : () -> i32
  "t.use"(%v) {n = 5} : (i32) -> ()
}) : () -> ())";

TEST(UseListOrderTest, WithoutADirectiveTheLastUseComesFirst) {
  QuorContext context;
  ParseOutcome outcome = parseText(context, kInterleavedUses);
  ASSERT_TRUE(outcome.op);
  EXPECT_EQ(userNumbers(definedValue(outcome.op.get())), (std::vector<int64_t>{5, 4, 3, 2, 1, 0}));
}

TEST(UseListOrderTest, ADirectiveListsTheUsesFromTheFront) {
  QuorContext context;
  std::string text = std::string(kInterleavedUses) + "\nuselists {\n  %v = [3, 0, 5, 1, 4, 2]\n}";
  ParseOutcome outcome = parseText(context, text);
  ASSERT_TRUE(outcome.op);
  Value value = definedValue(outcome.op.get());
  EXPECT_EQ(userNumbers(value), (std::vector<int64_t>{3, 0, 5, 1, 4, 2}));
  EXPECT_NE(printOp(outcome.op.get()).find("uselists {\n  %0 = [3, 0, 5, 1, 4, 2]\n}"),
            std::string::npos);
}

TEST(UseListOrderTest, ValuesInAndOutOfTextOrderAreOrderedTogether) {
  // %v is used inside regions built before their operations; %w only in
  // text order, and it alone has a directive.
  QuorContext context;
  ParseOutcome outcome = parseText(context, R"("t.r"() ({
  %v = "t.def"() : () -> i32
  %w = "t.other"() : () -> i32
  "t.use"(%w) {n = 0} : (i32) -> ()
  "t.loop"(%v) ({
    "t.use"(%v, %w) {n = 2} : (i32, i32) -> ()
  }) {n = 1} : (i32) -> ()
  "t.use"(%v, %w) {n = 3} : (i32, i32) -> ()
}) : () -> ()
uselists {
  %w = [1, 0, 2]
})");
  ASSERT_TRUE(outcome.op);
  Block &body = outcome.op->getRegion(0).front();
  EXPECT_EQ(userNumbers(body.front().getResult(0)), (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ(userNumbers(std::next(body.begin())->getResult(0)), (std::vector<int64_t>{2, 0, 3}));
}

TEST(UseListOrderTest, ADirectiveNamesOneResultOfAGroup) {
  QuorContext context;
  ParseOutcome outcome = parseText(context, R"("t.r"() ({
  %p:2 = "t.def"() : () -> (i32, i32)
  "t.use"(%p#1) {n = 0} : (i32) -> ()
  "t.use"(%p#1, %p#0) {n = 1} : (i32, i32) -> ()
}) : () -> ()
uselists {
  %p#1 = [0, 1]
})");
  ASSERT_TRUE(outcome.op);
  Operation *def = &outcome.op->getRegion(0).front().front();
  EXPECT_EQ(userNumbers(def->getResult(1)), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(userNumbers(def->getResult(0)), (std::vector<int64_t>{1}));
}

} // namespace
