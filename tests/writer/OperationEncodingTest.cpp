#include "helpers/CreateOperation.h"
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"
#include "helpers/WriteAtVersion.h"

#include "dialects/TestDialects.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace {

std::string writeIR(Operation *root, int64_t version = 6) {
  return toHex(sectionContent(writeAtVersion(root, version), tool::SectionId::IRBody));
}

TEST(OperationEncodingTest, AnOperationWithoutOptionalFieldsTakesThreeBytes) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  createOp(builder, builder.getUnknownLoc(), "x.a");
  // The module record and its nested section, which holds the region header
  // (1 block, 0 values), the block header (1 operation) and x.a: name 1,
  // mask 0, location 0.
  EXPECT_EQ(writeIR(*module), "05 01 10 01 07 04 0D 03 01 05 03 00 01");
}

TEST(OperationEncodingTest, IsolatedRegionsFormANestedSectionFromVersion2) {
  QuorContext context;
  OpBuilder builder(&context);
  // Two empty regions use nothing from outside, so the root is isolated.
  OwningOpRef<Operation *> root(
      createOp(builder, builder.getUnknownLoc(), "x.two", {}, {}, {}, /*numRegions=*/2));
  struct Case {
    int64_t version;
    const char *ir;
  };
  const Case cases[] = {
      {0, "05 01 10 01 0B 01 01"},
      {1, "05 01 10 01 0B 01 01"},
      {2, "05 01 10 01 0B 04 05 01 01"},
      {6, "05 01 10 01 0B 04 05 01 01"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(writeIR(root.get(), c.version), c.ir) << "version " << c.version;
}

TEST(OperationEncodingTest, ABlockHeaderWith64OperationsAndArgumentsTakesTwoBytes) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<Operation *> root(
      createOp(builder, builder.getUnknownLoc(), "x.r", {}, {}, {}, /*numRegions=*/1));
  builder.createBlock(&root->getRegion(0), {builder.getI32Type()});
  for (int i = 0; i < 64; ++i)
    createOp(builder, builder.getUnknownLoc(), "x.a");
  // x.a, referenced 64 times, is name 0 and x.r name 1. The nested section
  // holds 199 bytes: the region (1 block, 1 value), the block header
  // (64 << 1) | 1 = 129 in two bytes, one argument of type 0 without
  // location, the use-list byte, then 64 records of 3 bytes.
  EXPECT_EQ(writeIR(root.get()).substr(0, 44), "05 03 10 01 07 04 1E 03 03 03 06 02 03 01 00");
}

} // namespace
