// A resource group holds each key once, as the text form requires. A
// printer that builds a key twice must have its write refused, or else the
// reader must refuse the file: what a read prints has to parse.

#include "RoundTripHarness.h"

#include "helpers/CapturedWrite.h"

#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Diagnostics.h"
#include "quor/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::roundtrip;

namespace {

class TwiceBuildingPrinter final : public AsmResourcePrinter {
public:
  TwiceBuildingPrinter() : AsmResourcePrinter("twice") {}
  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    builder.buildBool("key", true);
    builder.buildString("key", "again");
  }
};

TEST(DuplicateResourceKeyTest, AReadOfAGroupWithAKeyTwicePrintsTextThatParses) {
  std::unique_ptr<QuorContext> context = makeContext();
  OpBuilder builder(context.get());
  OwningOpRef<ModuleOp> module(ModuleOp::create(builder.getUnknownLoc()));
  BytecodeWriterConfig config("duplicate key");
  config.attachResourcePrinter(std::make_unique<TwiceBuildingPrinter>());
  test::CapturedWrite write = test::captureWrite(module.get(), config);
  if (!write.succeeded)
    return;
  std::unique_ptr<ReadBack> read = readBytes(write.bytes);
  if (!read->root)
    return;
  std::string text = read->print();
  std::unique_ptr<QuorContext> parsing = makeContext();
  parsing->setDiagnosticHandler([](Diagnostic &) {});
  FallbackAsmResourceMap parsedResources;
  EXPECT_TRUE(parseSourceString(text, parsing.get(), "printed.quor", &parsedResources))
      << "the writer and the reader both accept the file, whose read prints\n"
      << text;
}

} // namespace
