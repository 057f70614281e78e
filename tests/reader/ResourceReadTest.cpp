// Resources: dialect groups go back to their dialect, external groups to
// the parser configured for their name or else to the fallback map, and
// blobs keep their alignment, in place when the buffer outlives the IR.

#include "reader/ReaderTestSupport.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinDialect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;

namespace {

constexpr const char *kText = R"("builtin.module"() ({
  "demo.weights"() {data = dense_resource<weights> : i32, none = dense_resource<empty> : i8, tag = #vendor<"spoil me">} : () -> ()
}) : () -> ()
resources {
  dialect "builtin" {
    "weights" = blob<16> x"000102030405060708090A0B0C0D0E0F"
  }
  external "build" {
    "optimized" = true,
    "compiler" = "demo 1.0",
    "table" = blob<4> x"01020304"
  }
  external "other" {
    "flag" = false
  }
}
)";

/// What a parser was handed, entry by entry.
struct SeenEntry {
  std::string key;
  AsmResourceEntryKind kind;
  std::string value;
  uint32_t alignment = 0;
  bool outlivesRead = false;
};

class RecordingParser final : public AsmResourceParser {
public:
  RecordingParser(StringRef name, std::vector<SeenEntry> &seen)
      : AsmResourceParser(name), seen(seen) {}

  LogicalResult parseResource(AsmParsedResourceEntry &entry) override {
    SeenEntry record{entry.getKey().str(), entry.getKind(), "", 0, false};
    switch (entry.getKind()) {
    case AsmResourceEntryKind::Bool:
      record.value = *entry.parseAsBool() ? "true" : "false";
      break;
    case AsmResourceEntryKind::String:
      record.value = *entry.parseAsString();
      break;
    case AsmResourceEntryKind::Blob: {
      AsmParsedResourceEntry::Blob blob = *entry.parseAsBlob();
      record.value.assign(blob.data.begin(), blob.data.end());
      record.alignment = blob.alignment;
      record.outlivesRead = blob.outlivesRead;
      break;
    }
    }
    seen.push_back(record);
    // A blob asked for as a bool is refused, with a message about the entry.
    if (entry.getKind() == AsmResourceEntryKind::Blob) {
      EXPECT_TRUE(failed(entry.parseAsBool()));
    }
    return success();
  }

private:
  std::vector<SeenEntry> &seen;
};

/// A read that hands the group "build" to a recording parser and every
/// other external group to a fallback map.
struct RecordingRead {
  RecordingRead() {
    config.attachResourceParser(std::make_unique<RecordingParser>("build", seen));
    config.setFallbackResourceMap(&fallback);
  }

  QuorContext context;
  std::vector<SeenEntry> seen;
  FallbackAsmResourceMap fallback;
  BytecodeReaderConfig config{&context};
};

class ResourceReadTest : public testing::Test {
protected:
  void SetUp() override {
    QuorContext writeContext;
    FallbackAsmResourceMap externals;
    OwningOpRef<> original = parseText(writeContext, kText, &externals);
    ASSERT_TRUE(original);
    expectedText = printOp(original.get(), &externals);
    std::optional<std::vector<char>> bytes = writeFile(original.get(), WriteOptions(), &externals);
    ASSERT_TRUE(bytes);
    elided = *writeFile(original.get(), WriteOptions{6, false, true}, &externals);
    // A buffer aligned for the blobs.
    storage.assign(bytes->size() + 64, 0);
    char *aligned = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64);
    std::memcpy(aligned, bytes->data(), bytes->size());
    file = ArrayRef<char>(aligned, bytes->size());
  }

  /// The blob of the builtin resource `key`, if any.
  std::optional<BuiltinDialect::Blob> getBlob(QuorContext &context, StringRef key) {
    auto *builtin = context.getLoadedDialect<BuiltinDialect>();
    std::optional<AsmDialectResourceHandle> handle = builtin->lookupResource(key);
    return handle ? builtin->getBlob(*handle) : std::nullopt;
  }

  bool isInFile(ArrayRef<char> data) const {
    return data.data() >= file.data() && data.data() < file.data() + file.size();
  }

  std::vector<char> storage;
  ArrayRef<char> file;
  std::vector<char> elided;
  std::string expectedText;
};

TEST_F(ResourceReadTest, GroupsGoToTheirOwners) {
  RecordingRead read;
  OwningOpRef<> root = BytecodeReader(file, read.config).read();
  ASSERT_TRUE(root);

  // The configured parser takes its group, in file order.
  ASSERT_EQ(read.seen.size(), 3u);
  EXPECT_EQ(read.seen[0].key, "optimized");
  EXPECT_EQ(read.seen[0].value, "true");
  EXPECT_EQ(read.seen[1].key, "compiler");
  EXPECT_EQ(read.seen[1].value, "demo 1.0");
  EXPECT_EQ(read.seen[2].key, "table");
  EXPECT_EQ(read.seen[2].kind, AsmResourceEntryKind::Blob);
  EXPECT_EQ(read.seen[2].value, std::string("\x01\x02\x03\x04"));
  EXPECT_EQ(read.seen[2].alignment, 4u);
  EXPECT_FALSE(read.seen[2].outlivesRead);
  // The group no parser claims is kept by the fallback map.
  ASSERT_EQ(read.fallback.getGroups().size(), 1u);
  EXPECT_EQ(read.fallback.getGroups()[0]->name, "other");
  ASSERT_EQ(read.fallback.getGroups()[0]->entries.size(), 1u);
  EXPECT_EQ(std::get<bool>(read.fallback.getGroups()[0]->entries[0].value), false);

  // The builtin blob is copied, aligned; the declared resource has no data.
  std::optional<BuiltinDialect::Blob> blob = getBlob(read.context, "weights");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->alignment, 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->data.data()) % 16, 0u);
  EXPECT_FALSE(isInFile(blob->data));
  EXPECT_FALSE(getBlob(read.context, "empty"));

  // With every group in the fallback map, the text comes back whole.
  QuorContext other;
  FallbackAsmResourceMap all;
  BytecodeReaderConfig allConfig(&other);
  allConfig.setFallbackResourceMap(&all);
  OwningOpRef<> again = BytecodeReader(file, allConfig).read();
  ASSERT_TRUE(again);
  EXPECT_EQ(printOp(again.get(), &all), expectedText);
}

TEST_F(ResourceReadTest, BlobsReferToABufferThatOutlivesTheIR) {
  QuorContext context;
  std::vector<SeenEntry> seen;
  BytecodeReaderConfig config(&context);
  config.attachResourceParser(std::make_unique<RecordingParser>("build", seen));
  config.setBufferOutlivesIR();
  OwningOpRef<> root = BytecodeReader(file, config).read();
  ASSERT_TRUE(root);
  std::optional<BuiltinDialect::Blob> blob = getBlob(context, "weights");
  ASSERT_TRUE(blob);
  EXPECT_TRUE(isInFile(blob->data));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->data.data()) % 16, 0u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[2].outlivesRead);

  // A buffer that spoils the file's alignment gets the blob copied.
  std::vector<char> shifted(file.size() + 1);
  std::memcpy(shifted.data() + 1, file.data(), file.size());
  QuorContext shiftedContext;
  BytecodeReaderConfig shiftedConfig(&shiftedContext);
  shiftedConfig.setBufferOutlivesIR();
  OwningOpRef<> copied =
      BytecodeReader(ArrayRef<char>(shifted.data() + 1, file.size()), shiftedConfig).read();
  ASSERT_TRUE(copied);
  std::optional<BuiltinDialect::Blob> copy = getBlob(shiftedContext, "weights");
  ASSERT_TRUE(copy);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->data.data()) % 16, 0u);
  EXPECT_EQ(std::string(copy->data.begin(), copy->data.end()),
            std::string(blob->data.begin(), blob->data.end()));
}

TEST_F(ResourceReadTest, ElidedDataComesBackWithoutData) {
  RecordingRead read;
  OwningOpRef<> root = BytecodeReader(elided, read.config).read();
  ASSERT_TRUE(root);
  EXPECT_TRUE(read.seen.empty());
  ASSERT_EQ(read.fallback.getGroups().size(), 1u);
  EXPECT_TRUE(read.fallback.getGroups()[0]->entries.empty());
  auto *builtin = read.context.getLoadedDialect<BuiltinDialect>();
  ASSERT_TRUE(builtin->lookupResource("weights"));
  EXPECT_FALSE(getBlob(read.context, "weights"));
}

TEST_F(ResourceReadTest, AFailedReadSetsNoData) {
  // Spoil the printed attribute of the operation: the IR fails to read
  // after the resource sections were read.
  std::vector<char> bad(file.begin(), file.end());
  std::string tag = "#vendor<\"spoil me\">";
  auto it = std::search(bad.begin(), bad.end(), tag.begin(), tag.end());
  ASSERT_NE(it, bad.end());
  *(it + 1) = '?';
  RecordingRead read;
  FailedRead failure = readExpectingFailure(bad, read.config);
  EXPECT_EQ(failure.error.offset, static_cast<uint64_t>(it - bad.begin()));
  EXPECT_TRUE(read.seen.empty());
  EXPECT_TRUE(read.fallback.getGroups().empty());
  EXPECT_FALSE(getBlob(read.context, "weights"));
}

} // namespace
