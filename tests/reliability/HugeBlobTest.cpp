#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "yolt/raw_ostream.h"

#include "ByteReader.h"
#include "FramedSection.h"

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

  // Walk the framing of the whole file, with 64-bit lengths.
  std::optional<tool::DecodeError> error;
  tool::ByteReader reader(
      std::span(reinterpret_cast<const uint8_t *>(os.file->data), os.file->length), 0, "file",
      error);
  std::span<const uint8_t> magic;
  uint64_t version = 0;
  std::string_view producer;
  ASSERT_TRUE(reader.readBytes(4, magic, "magic") && reader.readVarInt(version, "version") &&
              reader.readNulTerminated(producer, "producer"));
  std::map<unsigned, tool::FramedSection> sections;
  while (!reader.atEnd()) {
    std::optional<tool::FramedSection> section = tool::readFramedSection(reader);
    ASSERT_TRUE(section) << error->message;
    sections.emplace(section->info.id, std::move(*section));
  }
  ASSERT_EQ(sections.count(5), 1u);
  ASSERT_EQ(sections.count(6), 1u);

  // The table: no dialect groups, one external group with both entries.
  tool::ByteReader &table = sections.at(6).content;
  uint64_t groups = 0, key = 0, entries = 0, bigKey = 0, bigSize = 0, tailKey = 0, tailSize = 0;
  uint8_t bigKind = 9, tailKind = 9;
  ASSERT_TRUE(table.readVarInt(groups, "groups") && table.readVarInt(key, "group key") &&
              table.readVarInt(entries, "entries") && table.readVarInt(bigKey, "key") &&
              table.readVarInt(bigSize, "size") && table.readByte(bigKind, "kind") &&
              table.readVarInt(tailKey, "key") && table.readVarInt(tailSize, "size") &&
              table.readByte(tailKind, "kind") && table.atEnd());
  EXPECT_EQ(groups, 1u);
  EXPECT_EQ(entries, 2u);
  EXPECT_EQ(bigKind, 0u);
  EXPECT_EQ(tailKind, 0u);

  // The data: the huge blob's alignment, length and padding, then its bytes,
  // taken from the caller's memory in place; then the small blob.
  tool::FramedSection &dataSection = sections.at(5);
  tool::ByteReader &data = dataSection.content;
  EXPECT_EQ(dataSection.info.content.size, bigSize + tailSize);
  uint64_t alignment = 0, length = 0;
  ASSERT_TRUE(data.readVarInt(alignment, "alignment") && data.readVarInt(length, "length") &&
              data.readAlignmentFill(64, 0, "padding"));
  EXPECT_EQ(alignment, 64u);
  EXPECT_EQ(length, blobSize);
  uint64_t blobOffset = data.offset();
  EXPECT_EQ(blobOffset % 64, 0u);
  EXPECT_EQ(bigSize, blobOffset - dataSection.info.content.offset + blobSize);
  uint64_t fromBlob = 0;
  for (auto [offset, size] : os.blobWrites) {
    EXPECT_EQ(offset, blobOffset + fromBlob);
    fromBlob += size;
  }
  EXPECT_EQ(fromBlob, blobSize);

  tool::ByteReader tail(std::span(reinterpret_cast<const uint8_t *>(os.file->data) +
                                      dataSection.info.content.offset + bigSize,
                                  tailSize),
                        dataSection.info.content.offset + bigSize, "tail", error);
  std::span<const uint8_t> tailBytes;
  ASSERT_TRUE(tail.readVarInt(alignment, "alignment") && tail.readVarInt(length, "length") &&
              tail.readBytes(5, tailBytes, "bytes") && tail.atEnd());
  EXPECT_EQ(std::string(tailBytes.begin(), tailBytes.end()), "tail!");
}

} // namespace
