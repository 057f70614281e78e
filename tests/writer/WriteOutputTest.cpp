/*
 * Checks the shape of a whole written file: the order of its sections, the header, and how the
 * bytes reach the stream. Most inputs are small modules, written at each version or with a special
 * config. The last test uses a recording stream that keeps the source address of each write, which
 * shows whether a blob was passed on in place or copied first.
 */
#include "helpers/CapturedWrite.h"
#include "helpers/CreateOperation.h"
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"
#include "helpers/RecordingOstream.h"
#include "helpers/WriteAtVersion.h"

#include "dialects/TestDialects.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quor;
using namespace quor::test;

namespace {

/// Hands one caller-owned blob to the builder.
class BlobPrinter final : public AsmResourcePrinter {
public:
  explicit BlobPrinter(ArrayRef<char> blob) : AsmResourcePrinter("blobs"), blob(blob) {}
  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    builder.buildBlob("big", blob, 16);
  }

private:
  // A view only: the caller's buffer has to outlive the write.
  ArrayRef<char> blob;
};

TEST(WriteOutputTest, SectionsComeInTheFixedOrder) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  for (int64_t version = 0; version <= 6; ++version) {
    std::optional<tool::BytecodeFile> file = decodeFile(writeAtVersion(*module, version));
    ASSERT_TRUE(file);
    // Section ids in file order, which do not ascend. From version 5 on the properties section, id
    // 8, comes last.
    std::vector<unsigned> expected = {1, 3, 2, 4, 6, 5, 0};
    if (version >= 5)
      expected.push_back(8);
    EXPECT_EQ(sectionIds(*file), expected) << "version " << version;
    EXPECT_EQ(file->version, uint64_t(version));
  }
}

TEST(WriteOutputTest, AnEmptyProducerLeavesOnlyItsNul) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  BytecodeWriterConfig config("");
  CapturedWrite write = captureWrite(*module, config);
  ASSERT_TRUE(write.succeeded);
  // Four magic bytes, version 6 as 2 * 6 + 1 = 0D, the NUL that ends the empty producer, and the
  // id of the first section.
  EXPECT_EQ(toHex({write.bytes.begin(), write.bytes.begin() + 7}), "51 55 EF 52 0D 00 01");
}

TEST(WriteOutputTest, TheFileIsCopiedOutOnceWithCallerBlobsReferencedInPlace) {
  QuorContext context;
  loadTestDialects(context);
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  // An owned blob written by an attribute encoder, and a resource blob.
  BlobAttr blobAttr = makeBlob(context, "label", "owned bytes", "copied");
  createOp(builder, builder.getUnknownLoc(), "x.a", {}, {}, {}, 0, {}, blobAttr);
  std::vector<char> resource(4096, 'r');
  BytecodeWriterConfig config;
  config.attachResourcePrinter(std::make_unique<BlobPrinter>(resource));

  RecordingOstream os;
  ASSERT_TRUE(succeeded(writeBytecodeToFile(*module, os, config)));
  ASSERT_EQ(os.reservations.size(), 1u);
  // The one reservation equals the final size, so the total is known before the output is
  // complete.
  EXPECT_EQ(os.reservations.front(), os.bytes.size());
  ASSERT_TRUE(decodeFile(os.bytes));
  // Compares addresses, not content, so a copy with equal bytes does not count.
  auto wrote = [&](const char *source) {
    return std::any_of(
        os.writes.begin(), os.writes.end(),
        [&](const RecordingOstream::Write &write) { return write.source == source; });
  };
  EXPECT_TRUE(wrote(resource.data()));
  EXPECT_TRUE(wrote(blobAttr.getOwnedData().data()));
  // The unowned bytes did not come from the attribute's own storage, so they were copied before
  // being written.
  EXPECT_FALSE(wrote(blobAttr.getUnownedData().data()));
}

} // namespace
