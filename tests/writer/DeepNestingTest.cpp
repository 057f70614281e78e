#include "BytecodeFileView.h"
#include "WriterTestSupport.h"

#include "dialects/TestDialects.h"

#include "writer/Section.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace {

constexpr int kDepth = 100000;

/// A module holding a chain of kDepth operations, each with one region of one
/// block that holds the next. With `useOuterValue` the innermost operation
/// uses a value of the module's body, so no operation of the chain is
/// isolated.
OwningOpRef<ModuleOp> buildChain(QuorContext &context, bool useOuterValue) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Value outer =
      createOp(builder, builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})->getResult(0);
  for (int i = 0; i < kDepth; ++i) {
    Operation *op = createOp(builder, builder.getUnknownLoc(), "x.nest", {}, {}, {}, 1);
    builder.createBlock(&op->getRegion(0));
  }
  if (useOuterValue)
    createOp(builder, builder.getUnknownLoc(), "x.use", {outer});
  return module;
}

TEST(DeepNestingTest, NestsOneSectionPerIsolatedLevel) {
  QuorContext context;
  OwningOpRef<ModuleOp> module = buildChain(context, /*useOuterValue=*/false);
  std::vector<uint8_t> bytes = writeAtVersion(*module, 6);
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view.has_value());
  std::vector<uint8_t> ir = view->contentOf(bytecode::Section::IRBody);

  // Walk the chain: every isolated level frames its region as a section that
  // runs exactly to the end of the enclosing one.
  size_t pos = 1;
  size_t end = ir.size();
  int sections = 0;
  bool wellFramed = true;
  while (wellFramed && pos < end) {
    // The record's name and mask; x.def has only a result besides its
    // location, every other operation only its region.
    readVarInt(ir, pos);
    uint8_t mask = ir[pos++];
    if (mask == 0x02) {
      pos += 3;
      continue;
    }
    // The location and the region count, then the section of the region.
    pos += 2;
    wellFramed = mask == 0x10 && ir[pos++] == bytecode::Section::IRBody;
    std::optional<uint64_t> length = readVarInt(ir, pos);
    wellFramed = wellFramed && length && pos + *length == end;
    ++sections;
    // The region header (blocks, values) and the block header.
    for (int i = 0; i < 3; ++i)
      readVarInt(ir, pos);
  }
  EXPECT_TRUE(wellFramed) << "at offset " << pos;
  EXPECT_EQ(sections, kDepth + 1);
}

TEST(DeepNestingTest, WritesRegionsInPlaceWhenNothingIsIsolated) {
  QuorContext context;
  OwningOpRef<ModuleOp> module = buildChain(context, /*useOuterValue=*/true);
  std::vector<uint8_t> bytes = writeAtVersion(*module, 6);
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  ASSERT_TRUE(view.has_value());
  // Only the module frames a section. Its content: the region and block
  // headers (3 bytes), x.def (5), then per level the record of x.nest (name,
  // mask, location, one region without the isolation flag) and its region and
  // block headers (7), and x.use (5) innermost.
  std::vector<uint8_t> ir = view->contentOf(bytecode::Section::IRBody);
  uint64_t moduleSection = 3 + 5 + uint64_t(kDepth) * 7 + 5;
  EXPECT_EQ(ir.size(), 1 + 4 + 1 + 3 + moduleSection);
  EXPECT_EQ(toHex({ir.begin() + 17, ir.begin() + 24}), "03 10 01 05 03 01 05");
  EXPECT_EQ(toHex({ir.end() - 5, ir.end()}), "07 04 01 03 01");
}

} // namespace
