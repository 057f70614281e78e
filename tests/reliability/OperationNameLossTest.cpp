#include "helpers/CapturedWrite.h"

#include "dialects/TestDialects.h"

#include "BytecodeDecoder.h"

#include <gtest/gtest.h>

#include <set>

using namespace quor;
using namespace quor::test;

namespace {

// An operation name is stored as its dialect and the text after the first
// '.', so "x." and "x" both become dialect "x" with an empty short name. A
// file must not hold two names that read back the same: the write has to
// keep them apart or refuse with an error.
TEST(OperationNameLossTest, NamesThatReadBackAlikeAreKeptApartOrRefused) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  builder.create(builder.getUnknownLoc(), "x");
  builder.create(builder.getUnknownLoc(), "x.");
  CapturedWrite write = captureWrite(*module, BytecodeWriterConfig("names"));
  if (!write.succeeded) {
    EXPECT_EQ(write.getErrors().size(), 1u);
    EXPECT_TRUE(write.bytes.empty());
    return;
  }
  tool::DecodeResult decoded = tool::decodeBytecode(write.bytes);
  ASSERT_TRUE(decoded);
  std::set<std::pair<uint64_t, uint64_t>> stored;
  for (const tool::OperationNameEntry &name : decoded->operationNames)
    EXPECT_TRUE(stored.insert({name.dialect, name.shortNameIndex}).second)
        << "'" << decoded->operationName(&name - decoded->operationNames.data())
        << "' is stored twice alike";
}

TEST(OperationNameLossTest, ANameEndingWithItsDialectDotIsRefused) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  builder.create(builder.getUnknownLoc(), "x.");
  CapturedWrite write = captureWrite(*module, BytecodeWriterConfig("names"));
  EXPECT_FALSE(write.succeeded);
  EXPECT_TRUE(write.bytes.empty());
  ASSERT_EQ(write.getErrors().size(), 1u);
  EXPECT_EQ(write.getErrors()[0], "operation name 'x.' would read back as 'x'");
}

} // namespace
