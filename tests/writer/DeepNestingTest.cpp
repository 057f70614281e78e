#include "helpers/CreateOperation.h"
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"
#include "helpers/WriteAtVersion.h"

#include "dialects/TestDialects.h"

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
  std::optional<tool::BytecodeFile> file = decodeFile(writeAtVersion(*module, 6));
  ASSERT_TRUE(file);

  // Every isolated level, the module's included, frames its region as a
  // section of its own, which the decoder checks to run exactly to the end
  // of the enclosing one.
  size_t sections = 0;
  for (size_t i = 0; i < file->operations.size(); ++i)
    if (file->operations[i].regionsInSection)
      ++sections;
  EXPECT_EQ(sections, size_t(kDepth) + 1);
}

TEST(DeepNestingTest, WritesRegionsInPlaceWhenNothingIsIsolated) {
  QuorContext context;
  OwningOpRef<ModuleOp> module = buildChain(context, /*useOuterValue=*/true);
  // Only the module frames a section. Its content: the region and block
  // headers (3 bytes), x.def (5), then per level the record of x.nest (name,
  // mask, location, one region without the isolation flag) and its region and
  // block headers (7), and x.use (5) innermost.
  std::vector<uint8_t> ir = sectionContent(writeAtVersion(*module, 6), tool::SectionId::IRBody);
  uint64_t moduleSection = 3 + 5 + uint64_t(kDepth) * 7 + 5;
  EXPECT_EQ(ir.size(), 1 + 4 + 1 + 3 + moduleSection);
  EXPECT_EQ(toHex({ir.begin() + 17, ir.begin() + 24}), "03 10 01 05 03 01 05");
  EXPECT_EQ(toHex({ir.end() - 5, ir.end()}), "07 04 01 03 01");
}

} // namespace
