/*
 * Compares the full printed text of operations with the expected text, including regions, block
 * labels, locations, use-list orders and resources. The tests build the IR through the fixture's
 * builder, whose insertion point decides where each new operation goes, and pass it to printed().
 * Resources live in the builtin dialect of the context or in an external map given through the
 * printing flags.
 */
#include "quor/IR/AsmResources.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

using namespace quor;

namespace {

std::string printed(Operation *op, const OpPrintingFlags &flags = OpPrintingFlags()) {
  std::string text;
  yolt::raw_string_ostream os(text);
  op->print(os, flags);
  return text;
}

class OperationPrintingTest : public ::testing::Test {
protected:
  QuorContext context;
  OpBuilder b{&context};
  // Initialized from `context`, so it has to be declared after it. The dialect belongs to the
  // context.
  BuiltinDialect *builtin = context.getLoadedDialect<BuiltinDialect>();
};

TEST_F(OperationPrintingTest, TheTextFormatExample) {
  Type i32 = b.getI32Type(), f32 = b.getF32Type();
  OwningOpRef<ModuleOp> module(ModuleOp::create(b.getUnknownLoc()));
  Region &body = module.get()->getRegion(0);
  b.setInsertionPointToEnd(module.get().getBody());

  AsmDialectResourceHandle blob = builtin->getOrCreateResource("blob1");
  static const char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // With copy=false the blob refers to `bytes` directly, which is why that array is static and
  // outlives the blob.
  builtin->setBlob(blob, bytes, 8, /*copy=*/false);
  Operation *pair =
      b.create(b.getFileLineColLoc("a.q", 1, 1), "test.pair", {}, {i32, f32},
               {b.getNamedAttr("value", b.getI32IntegerAttr(7)),
                b.getNamedAttr("blob", DenseResourceElementsAttr::get(b.getI8Type(), blob))});
  // This value gets two uses below, one in test.loop and one in test.add, and the shuffle of its
  // use list names both.
  Value c0 = pair->getResult(0);

  // Created outside any region so that test.loop can name it as successor. The module's region
  // takes it over further down, at push_back().
  Block *exit = new Block();
  OperationState loopState(b.getUnknownLoc(), "test.loop");
  loopState.addOperands(c0);
  loopState.addSuccessors(exit);
  loopState.addRegion();
  Operation *loop = b.create(loopState);

  // createBlock() also moves the insertion point into the new block, so test.add and test.yield
  // land inside the loop.
  Block *inner = b.createBlock(&loop->getRegion(0), {i32, f32},
                               {b.getUnknownLoc(), b.getFileLineColLoc("a.q", 2, 5)});
  Operation *add = b.create(b.getUnknownLoc(), "test.add", {inner->getArgument(0), c0}, {i32});
  b.create(b.getUnknownLoc(), "test.yield", {add->getResult(0)});

  body.push_back(exit);
  b.setInsertionPointToEnd(exit);
  OperationState doneState(b.getUnknownLoc(), "test.done");
  doneState.setProperties(b.getDictionaryAttr({b.getNamedAttr("mode", b.getStringAttr("fast"))}));
  b.create(doneState);

  // The use by test.loop comes first in the list, unlike in the default order.
  c0.shuffleUseList({1, 0});

  FallbackAsmResourceMap externals;
  auto &config = externals.getOrCreateGroup("config");
  config.entries.push_back({"verbose", true});
  config.entries.push_back({"name", std::string("demo")});

  // Attributes print sorted by name, so `blob` precedes `value` although it was given second,
  // while external entries keep the order in which they were added. Block numbers start again in
  // the nested region: `inner` is ^bb0 there, and `exit` is ^bb1 of the module's region.
  EXPECT_EQ(printed(module.get(), OpPrintingFlags().setFallbackResourceMap(&externals)),
            R"("builtin.module"() ({
  %0:2 = "test.pair"() {blob = dense_resource<blob1> : i8, value = 7 : i32} : () -> (i32, f32) loc("a.q":1:1)
  "test.loop"(%0#0) [^bb1] ({
  ^bb0(%arg0 : i32, %arg1 : f32 loc("a.q":2:5)):
    %1 = "test.add"(%arg0, %0#0) : (i32, i32) -> i32
    "test.yield"(%1) : (i32) -> ()
  }) : (i32) -> ()
^bb1:
  "test.done"() <{mode = "fast"}> : () -> ()
}) : () -> ()
uselists {
  %0#0 = [0, 1]
}
resources {
  dialect "builtin" {
    "blob1" = blob<8> x"0102030405060708"
  }
  external "config" {
    "verbose" = true,
    "name" = "demo"
  }
}
)");
}

TEST_F(OperationPrintingTest, RegionAndBlockForms) {
  // Declared before `root`, and so destroyed after it: the branch inside `root` uses a result of
  // this operation, which must not go away while it still has a use.
  OwningOpRef<Operation *> outside(
      b.create(b.getUnknownLoc(), "t.outside", {}, {b.getIndexType()}));
  OwningOpRef<Operation *> root(
      b.create(b.getUnknownLoc(), "t.root", {}, {b.getIndexType()}, {}, 3));
  // A value from outside the printed operation has no name. Region 0: an
  // empty entry block needs its label; region 1 has no block;
  // region 2 branches back to its entry block, whose label is then printed.
  b.createBlock(&root.get()->getRegion(0));
  Block *entry = b.createBlock(&root.get()->getRegion(2));
  OperationState branch(b.getNameLoc("br"), "t.br");
  // The block is made its own successor, so the printer needs a label to refer to.
  branch.addSuccessors(entry);
  branch.addOperands(outside.get()->getResult(0));
  b.create(branch);

  EXPECT_EQ(printed(root.get()), R"(%0 = "t.root"() ({
^bb0:
}, {}, {
^bb0:
  "t.br"(<<unknown value>>) [^bb0] : (index) -> () loc("br")
}) : () -> index
)");
}

TEST_F(OperationPrintingTest, ResourcesListOnlyReferencedBlobsWithData) {
  // The three resources separate the two conditions for being printed: "data" has a blob and a
  // reference, "declared" has only a reference, and "unused" has only a blob.
  AsmDialectResourceHandle withData = builtin->getOrCreateResource("data");
  AsmDialectResourceHandle declared = builtin->getOrCreateResource("declared");
  AsmDialectResourceHandle unused = builtin->getOrCreateResource("unused");
  builtin->setBlob(withData, ArrayRef<char>("\xAB\x01", 2), 1);
  builtin->setBlob(unused, ArrayRef<char>("\x02", 1), 1);
  EXPECT_EQ(builtin->getOrCreateResource("data"), withData);
  // createResource() makes a new resource even when the key is taken and alters the key to keep it
  // unique, here to "data_1". getOrCreateResource() returns the existing one.
  AsmDialectResourceHandle renamed = builtin->createResource("data");
  EXPECT_NE(renamed, withData);
  EXPECT_EQ(builtin->getResourceKey(renamed), "data_1");

  OwningOpRef<Operation *> op(
      b.create(b.getUnknownLoc(), "t.op", {}, {},
               {b.getNamedAttr("a", DenseResourceElementsAttr::get(b.getI8Type(), declared)),
                b.getNamedAttr("b", DenseResourceElementsAttr::get(b.getI8Type(), withData))}));
  FallbackAsmResourceMap externals;
  // A group without entries still appears in the output, as `{}`.
  externals.getOrCreateGroup("empty");
  EXPECT_EQ(
      printed(op.get(), OpPrintingFlags().setFallbackResourceMap(&externals)),
      R"("t.op"() {a = dense_resource<declared> : i8, b = dense_resource<data> : i8} : () -> ()
resources {
  dialect "builtin" {
    "data" = blob<1> x"AB01"
  }
  external "empty" {}
}
)");

  AsmState state(&context);
  yolt::raw_null_ostream discard;
  // Printing is what records the referenced resources in `state`. The text itself is not needed,
  // so it goes to a null stream.
  DenseResourceElementsAttr::get(b.getI8Type(), withData).print(discard, state);
  ASSERT_EQ(state.getDialectResources().size(), 1u);
  EXPECT_EQ(state.getDialectResources().front().first, builtin);
}

} // namespace
