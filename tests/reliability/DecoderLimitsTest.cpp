#include "BytecodeDecoder.h"
#include "tool/BytecodeAssembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>

using namespace quor::tool;
using namespace quor::tool::testing;
using ::testing::HasSubstr;

namespace {

// The decoder keeps 32-bit numbers, indexes and IR offsets; what a file
// could hold beyond them is refused with an error, never cut short.

TEST(DecoderLimitsTest, RootOperandsPastThirtyTwoBitsAreRefused) {
  for (uint64_t operand : {uint64_t(UINT32_MAX), uint64_t(UINT32_MAX) + 1}) {
    SCOPED_TRACE(operand);
    FileParts parts;
    // The root: one operation whose only field is one operand, defined
    // outside the file and so never checked against a scope.
    parts.ir = Bytes{0x05, 0x01, 0x04, 0x01, 0x03} + varint(operand);
    AssembledFile file = assemble(parts);
    DecodeResult result = decodeBytecode(file.bytes);
    if (operand <= UINT32_MAX) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->numbersIn(result->operations[0].operands)[0], operand);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().offset, file.contentOffset.at(4) + 5);
    EXPECT_EQ(result.error().message, "an operand of operation 0 is 4294967296, more than the "
                                      "decoder holds (4294967295)");
  }
}

/// Bytes of a file that may be larger than memory: pages that are never
/// written take none.
class SparseFile {
public:
  explicit SparseFile(size_t size) : size(size) {
    void *pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data = pages == MAP_FAILED ? nullptr : static_cast<uint8_t *>(pages);
  }
  ~SparseFile() {
    if (data)
      ::munmap(data, size);
  }
  explicit operator bool() const { return data != nullptr; }

  /// Writes `bytes` at `offset`; returns the offset after them.
  size_t put(size_t offset, const Bytes &bytes) {
    std::memcpy(data + offset, bytes.data(), bytes.size());
    return offset + bytes.size();
  }
  std::span<const uint8_t> bytes() const { return {data, size}; }

private:
  size_t size;
  uint8_t *data;
};

/// A section frame without its content.
Bytes frame(unsigned id, uint64_t size) { return Bytes{static_cast<uint8_t>(id)} + varint(size); }

TEST(DecoderLimitsTest, SectionsPastFourGiBAreRefusedFromTheirFrames) {
  const uint64_t fourGiB = uint64_t(1) << 32;
  struct Case {
    const char *name;
    uint64_t attrTypeDataSize;
    uint64_t irSize;
    std::string message;
  };
  const Case cases[] = {
      {"a section of 4 GiB", fourGiB, 16,
       "section 2 (AttrTypeData) holds 4294967296 bytes, more than the decoder reads "
       "(4294967295)"},
      {"IR that ends past 4 GiB", fourGiB - 64, 128, "section 4 (IRBody) ends at offset "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SparseFile file(c.attrTypeDataSize + c.irSize + 4096);
    if (!file)
      GTEST_SKIP() << "cannot map a sparse file of " << c.attrTypeDataSize << " bytes";
    FileParts parts;
    size_t at = file.put(0, Bytes{0x51, 0x55, 0xEF, 0x52} + varint(6) + bytesOf("test") + Bytes{0});
    at = file.put(at, section(1, parts.dialects));
    at = file.put(at, section(3, parts.attrTypeOffsets));
    at = file.put(at, frame(2, c.attrTypeDataSize)) + c.attrTypeDataSize;
    size_t irHeader = at;
    file.put(at, frame(4, c.irSize));
    DecodeResult result = decodeBytecodeInPlace(file.bytes());
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message, HasSubstr(c.message));
    if (c.attrTypeDataSize < fourGiB) {
      EXPECT_EQ(result.error().offset, irHeader);
    }
  }
}

} // namespace
