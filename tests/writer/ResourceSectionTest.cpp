#include "helpers/CapturedWrite.h"
#include "helpers/CreateOperation.h"
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/Builders.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quor;
using namespace quor::test;
using tool::SectionId;

namespace {

/// A printer whose entries a test supplies.
class LambdaPrinter final : public AsmResourcePrinter {
public:
  LambdaPrinter(StringRef name, std::function<void(AsmResourceBuilder &)> build)
      : AsmResourcePrinter(name), build(std::move(build)) {}
  void buildResources(Operation *, AsmResourceBuilder &builder) const override { build(builder); }

private:
  std::function<void(AsmResourceBuilder &)> build;
};

class ResourceSectionTest : public ::testing::Test {
protected:
  ResourceSectionTest() : builder(&context) {
    root = OwningOpRef<Operation *>(createOp(builder, builder.getUnknownLoc(), "x.a"));
  }

  /// (ResourceOffsets, ResourceData) contents as hex.
  std::pair<std::string, std::string> write(const BytecodeWriterConfig &config) {
    CapturedWrite write = captureWrite(root.get(), config);
    EXPECT_TRUE(write.succeeded);
    std::optional<tool::BytecodeFile> file = decodeFile(write.bytes);
    if (!file)
      return {};
    return {toHex(sectionContent(*file, SectionId::ResourceOffsets)),
            toHex(sectionContent(*file, SectionId::ResourceData))};
  }

  QuorContext context;
  OpBuilder builder;
  OwningOpRef<Operation *> root;
};

TEST_F(ResourceSectionTest, ABlobIsAlignedFromTheStartOfTheData) {
  static const char bytes[] = {'\x11', '\x22'};
  BytecodeWriterConfig config;
  config.attachResourcePrinter(std::make_unique<LambdaPrinter>("p", [](AsmResourceBuilder &b) {
    b.buildBool("t", true);
    b.buildBool("f", false);
    b.buildBool("u", true);
    b.buildBlob("blob", {bytes, 2}, 8);
  }));
  auto [offsets, data] = write(config);
  // After 3 bytes of booleans the alignment and the length bring the data
  // to 5 bytes; three fill bytes reach 8. The blob's entry covers 2 + 3 + 2.
  EXPECT_EQ(data, "01 00 01 11 05 CB CB CB 11 22");
  // Strings: "x", "builtin", "a", then "p" and the keys.
  EXPECT_EQ(offsets, "03 07 09 09 03 01 0B 03 01 0D 03 01 0F 0F 00");
}

TEST_F(ResourceSectionTest, EveryPrinterGivesAGroupAndSizesCarryAcrossGroups) {
  BytecodeWriterConfig config;
  config.attachResourcePrinter(std::make_unique<LambdaPrinter>(
      "first", [](AsmResourceBuilder &b) { b.buildString("s", "value"); }));
  config.attachResourcePrinter(
      std::make_unique<LambdaPrinter>("none", [](AsmResourceBuilder &) {}));
  config.attachResourcePrinter(std::make_unique<LambdaPrinter>(
      "last", [](AsmResourceBuilder &b) { b.buildBool("b", true); }));
  auto [offsets, data] = write(config);
  // "value" (string 3) goes into the table before the printer's name.
  EXPECT_EQ(data, "07 01");
  EXPECT_EQ(offsets, "07 09 03 0B 03 02 0D 01 0F 03 11 03 01");

  config.setElideResourceDataFlag(true);
  std::tie(offsets, data) = write(config);
  // Without data nothing is written and the value never reaches the table.
  EXPECT_EQ(data, "");
  EXPECT_EQ(offsets, "07 07 03 09 01 02 0B 01 0D 03 0F 01 01");
}

} // namespace
