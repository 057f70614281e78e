// The cursor's varints of every length, alone in their bytes and followed by
// bytes that a careless decoder would take as part of them.

#include "tool/BytecodeAssembler.h"

#include "bytes/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace quor;
using namespace quor::tool::testing;

namespace {

/// The largest value of each encoded length from 1 to 9 bytes.
constexpr uint64_t kLargestOfLength[] = {
    (uint64_t(1) << 7) - 1,  (uint64_t(1) << 14) - 1, (uint64_t(1) << 21) - 1,
    (uint64_t(1) << 28) - 1, (uint64_t(1) << 35) - 1, (uint64_t(1) << 42) - 1,
    (uint64_t(1) << 49) - 1, (uint64_t(1) << 56) - 1, ~uint64_t(0)};

TEST(ByteReaderTest, VarIntsOfEveryLengthReadBackWhereverTheyEnd) {
  for (uint64_t value : kLargestOfLength) {
    for (size_t trailing : {0, 8}) {
      SCOPED_TRACE(std::to_string(value) + " followed by " + std::to_string(trailing) + " bytes");
      Bytes bytes = varint(value) + Bytes(trailing, 0xFF);
      std::optional<bytes::ByteReadError> error;
      bytes::ByteReader reader({bytes.data(), bytes.size()}, 100, "the bytes", error);
      uint64_t read = 0;
      ASSERT_TRUE(reader.readVarInt(read, "a varint"));
      EXPECT_EQ(read, value);
      EXPECT_EQ(reader.remaining(), trailing);
    }
    // Without its last byte a longer varint is refused.
    Bytes bytes = varint(value);
    if (bytes.size() == 1)
      continue;
    std::optional<bytes::ByteReadError> error;
    bytes::ByteReader truncated({bytes.data(), bytes.size() - 1}, 100, "the bytes", error);
    uint64_t read = 0;
    EXPECT_FALSE(truncated.readVarInt(read, "a varint"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->offset, 100u);
    EXPECT_EQ(error->message, "the varint of a varint runs past the end of the bytes (needs " +
                                  std::to_string(bytes.size()) + " bytes, " +
                                  std::to_string(bytes.size() - 1) + " left)");
  }
}

} // namespace
