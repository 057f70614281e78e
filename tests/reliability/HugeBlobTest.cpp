#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "yolt/raw_ostream.h"

#include "BytecodeDecoder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <map>

using namespace quor;

namespace {

/// Anonymous memory that is never touched stays unbacked, so a mapping of
/// several gigabytes costs nothing until it is written.
class SparseMapping {
public:
  explicit SparseMapping(uint64_t size) : length(size) {
    void *base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data = base == MAP_FAILED ? nullptr : static_cast<char *>(base);
  }
  ~SparseMapping() {
    if (data)
      ::munmap(data, length);
  }
  SparseMapping(const SparseMapping &) = delete;
  SparseMapping &operator=(const SparseMapping &) = delete;

  char *data;
  uint64_t length;
};

/// Lays the file out in a sparse mapping of the size the writer reserves,
/// copying every write except those that come straight from `blob`, which it
/// only records: they stay unread, and their part of the file stays zero.
class SparseFileOstream final : public yolt::raw_ostream {
public:
  SparseFileOstream(const char *blob, uint64_t blobSize)
      : yolt::raw_ostream(/*unbuffered=*/true), blob(blob), blobSize(blobSize) {}

  void reserveExtraSpace(uint64_t extraSize) override {
    ++reservations;
    file = std::make_unique<SparseMapping>(extraSize);
  }

  std::unique_ptr<SparseMapping> file;
  unsigned reservations = 0;
  /// File offset and size of each write taken from the blob.
  std::map<uint64_t, uint64_t> blobWrites;
  bool overran = false;

private:
  void write_impl(const char *ptr, size_t size) override {
    if (!file || !file->data || position + size > file->length) {
      overran = true;
    } else if (ptr >= blob && ptr + size <= blob + blobSize) {
      blobWrites[position] = size;
    } else {
      std::memcpy(file->data + position, ptr, size);
    }
    position += size;
  }
  uint64_t current_pos() const override { return position; }

  const char *blob;
  uint64_t blobSize;
  uint64_t position = 0;
};

/// Hands over the huge blob, then a small one whose place in the file
/// depends on the huge one's size.
class HugeBlobPrinter final : public AsmResourcePrinter {
public:
  HugeBlobPrinter(const char *data, uint64_t size)
      : AsmResourcePrinter("huge"), data(data), size(size) {}
  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    builder.buildBlob("big", ArrayRef<char>(data, size), 64);
    builder.buildBlob("tail", ArrayRef<char>("tail!", 5), 1);
  }

private:
  const char *data;
  uint64_t size;
};

TEST(HugeBlobTest, LengthsBeyondFourGiBAreWrittenInFull) {
  const uint64_t blobSize = (uint64_t(4) << 30) + 3;
  SparseMapping blob(blobSize);
  ASSERT_NE(blob.data, nullptr);

  QuorContext context;
  OwningOpRef<ModuleOp> module(ModuleOp::create(UnknownLoc::get(&context)));
  BytecodeWriterConfig config("huge");
  config.attachResourcePrinter(std::make_unique<HugeBlobPrinter>(blob.data, blobSize));
  SparseFileOstream os(blob.data, blobSize);
  ASSERT_TRUE(succeeded(writeBytecodeToFile(*module, os, config)));
  ASSERT_EQ(os.reservations, 1u);
  ASSERT_FALSE(os.overran);
  ASSERT_EQ(os.tell(), os.file->length);
  EXPECT_GT(os.file->length, blobSize);

  // The decoder reads the file in place, with 64-bit lengths for the
  // resource data, and leaves the blob's bytes unread.
  tool::DecodeResult file = tool::decodeBytecodeInPlace(
      std::span(reinterpret_cast<const uint8_t *>(os.file->data), os.file->length));
  ASSERT_TRUE(file) << file.error().message;

  // No dialect groups, one external group with both entries.
  ASSERT_EQ(file->resourceGroups.size(), 1u);
  const std::vector<tool::ResourceEntry> &entries = file->resourceGroups[0].entries;
  ASSERT_EQ(entries.size(), 2u);
  const tool::ResourceEntry &big = entries[0];
  const tool::ResourceEntry &tail = entries[1];
  EXPECT_EQ(big.kind, tool::ResourceKind::Blob);
  EXPECT_EQ(tail.kind, tool::ResourceKind::Blob);

  // The huge blob, aligned to 64, taken from the caller's memory in place;
  // then the small blob, after it.
  EXPECT_EQ(big.alignment, 64u);
  EXPECT_EQ(big.blob.size, blobSize);
  EXPECT_EQ(big.blob.offset % 64, 0u);
  EXPECT_EQ(big.data.offset + big.data.size, big.blob.offset + blobSize);
  uint64_t fromBlob = 0;
  for (auto [offset, size] : os.blobWrites) {
    EXPECT_EQ(offset, big.blob.offset + fromBlob);
    fromBlob += size;
  }
  EXPECT_EQ(fromBlob, blobSize);
  EXPECT_EQ(tail.data.offset, big.data.offset + big.data.size);
  std::span<const uint8_t> tailBytes = file->slice(tail.blob);
  EXPECT_EQ(std::string(tailBytes.begin(), tailBytes.end()), "tail!");
}

} // namespace
