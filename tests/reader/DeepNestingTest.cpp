// Depth costs the reader heap, not call stack: deeply nested regions,
// nested sections and attribute entries read back.

#include "reader/ReaderTestSupport.h"
#include "tool/BytecodeAssembler.h"

#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"

#include "quor/IR/NestingDepth.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using namespace quor::tool::testing;

namespace {

constexpr int kDepth = 100000;

/// A module holding a chain of kDepth operations, each with one region of
/// one block that holds the next. With `useOuterValue` the innermost one
/// uses a value of the module's body, so no operation of the chain is
/// isolated and every region is inline; otherwise each level is a nested
/// section.
OwningOpRef<> buildChain(QuorContext &context, bool useOuterValue) {
  OpBuilder builder(&context);
  OwningOpRef<> module(ModuleOp::create(builder.getUnknownLoc()).getOperation());
  builder.setInsertionPointToEnd(ModuleOp(module.get()).getBody());
  Value outer =
      builder.create(builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})->getResult(0);
  for (int i = 0; i < kDepth; ++i) {
    Operation *op = builder.create(builder.getUnknownLoc(), "x.nest", {}, {}, {}, 1);
    builder.createBlock(&op->getRegion(0));
  }
  if (useOuterValue)
    builder.create(builder.getUnknownLoc(), "x.use", {outer});
  return module;
}

/// The depth of the chain below `root`'s body, and whether its innermost
/// operation uses the body's first value.
std::pair<int, bool> measureChain(Operation *root) {
  Block *body = ModuleOp(root).getBody();
  Value outer = body->front().getResult(0);
  Operation *op = body->front().getNextNode();
  int depth = 0;
  bool usesOuter = false;
  while (op && op->getName().getStringRef() == "x.nest" && !op->getRegion(0).empty()) {
    ++depth;
    Block &block = op->getRegion(0).front();
    op = block.empty() ? nullptr : &block.front();
  }
  if (op && op->getName().getStringRef() == "x.use")
    usesOuter = op->getOperand(0) == outer;
  return {depth, usesOuter};
}

TEST(DeepNestingTest, ReadsDeepRegionsInlineAndInNestedSections) {
  for (bool useOuterValue : {true, false}) {
    QuorContext context;
    OwningOpRef<> module = buildChain(context, useOuterValue);
    std::optional<std::vector<char>> file = writeFile(module.get(), WriteOptions());
    ASSERT_TRUE(file);
    module.reset();

    BytecodeReaderConfig config(&context);
    BytecodeReadError error;
    OwningOpRef<> read = BytecodeReader(*file, config).read(&error);
    ASSERT_TRUE(read) << error.message;
    EXPECT_EQ(measureChain(read.get()), std::make_pair(kDepth, useOuterValue));
    std::optional<std::vector<char>> again = writeFile(read.get(), WriteOptions());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *file);
  }
}

TEST(DeepNestingTest, MaterializesDeepLazyBodies) {
  QuorContext context;
  OwningOpRef<> module = buildChain(context, /*useOuterValue=*/false);
  std::optional<std::vector<char>> file = writeFile(module.get(), WriteOptions());
  ASSERT_TRUE(file);
  module.reset();

  BytecodeReaderConfig config(&context);
  config.setLazyLoading();
  BytecodeReader reader(*file, config);
  OwningOpRef<> read = reader.read();
  ASSERT_TRUE(read);
  // Only the root's body is read: the chain's first level is not.
  EXPECT_EQ(measureChain(read.get()).first, 0);
  EXPECT_EQ(reader.getNumMaterializable(), 1u);
  ASSERT_TRUE(succeeded(reader.materializeAll()));
  EXPECT_EQ(measureChain(read.get()).first, kDepth);
}

/// A file whose root has the dictionary {a = #2}, where #2 ... #n+1 are
/// arrays that each hold the next, and the last holds `last`.
Bytes nestedArrays(int numArrays, uint64_t last) {
  FileParts parts;
  parts.strings = stringTable({"builtin", "module", "a"});
  Bytes sizes, data;
  auto addEntry = [&](const Bytes &entry) {
    Bytes size = varint(entry.size(), true);
    sizes.insert(sizes.end(), size.begin(), size.end());
    data.insert(data.end(), entry.begin(), entry.end());
  };
  addEntry(Bytes{0x0B, 0x03, 0x05, 0x05});
  for (int i = 0; i < numArrays; ++i)
    addEntry(Bytes{0x09, 0x03} + varint(i + 1 < numArrays ? i + 3 : last));
  addEntry(Bytes{0x07});
  uint64_t numAttributes = numArrays + 3;
  parts.attrTypeOffsets = varint(numAttributes) + varint(0) + varint(0) + varint(1) +
                          varint(13, false) + varint(0) + varint(numAttributes - 1) + sizes;
  parts.attrTypeData = printed("loc(unknown)") + data;
  parts.ir = {0x05, 0x01, 0x11, 0x01, 0x03, 0x07, 0x04, 0x07, 0x03, 0x01, 0x01};
  return assemble(parts).bytes;
}

TEST(DeepNestingTest, ReadsEntriesUpToTheNestingBoundAndFindsLongCycles) {
  QuorContext context;
  BytecodeReaderConfig config(&context);
  // The root's dictionary adds a level, so 1023 arrays around unit are the
  // deepest it can hold.
  int deepest = static_cast<int>(kMaxNestingDepth) - 1;
  Bytes deep = nestedArrays(deepest, deepest + 2);
  BytecodeReadError error;
  OwningOpRef<> read = BytecodeReader(asChars(deep), config).read(&error);
  ASSERT_TRUE(read) << error.message;
  Attribute attr = read->getAttr("a");
  int depth = 0;
  while (auto array = attr.dyn_cast_or_null<ArrayAttr>()) {
    ++depth;
    attr = array.getValue()[0];
  }
  EXPECT_EQ(depth, deepest);
  EXPECT_TRUE(attr.isa<UnitAttr>());

  // One level more, or a hundred thousand, is refused at the first entry
  // past the bound, with a small call stack either way.
  for (int numArrays : {deepest + 1, kDepth}) {
    Bytes tooDeep = nestedArrays(numArrays, numArrays + 2);
    FailedRead failure = readExpectingFailure(asChars(tooDeep), config);
    EXPECT_NE(failure.error.message.find("nested more than 1024 levels deep"), std::string::npos)
        << failure.error.message;
  }

  // The same chain, the last array holding the first: a cycle, whatever its
  // length.
  Bytes cyclic = nestedArrays(1000, 2);
  FailedRead failure = readExpectingFailure(asChars(cyclic), config);
  EXPECT_NE(failure.error.message.find("entries form a cycle"), std::string::npos)
      << failure.error.message;
}

} // namespace
