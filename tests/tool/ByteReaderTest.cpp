/*
 * Checks the reader that the decoder's byte access rests on: the varint forms, counts, indices,
 * alignment fill and splitting. Each test builds a Reader, which joins the bytes, an error slot
 * and a ByteReader over both, then makes reads and looks at the value, the offset or the recorded
 * error. Offsets start at 100 instead of 0, so a position counted from the start of the span would
 * not pass for a file offset.
 */
#include "ByteReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace quor::tool;
using Bytes = std::vector<uint8_t>;

namespace {

/// A reader over `bytes` that starts at file offset 100.
struct Reader {
  // The members must stay in this order: the reader is built from the bytes and the error slot,
  // and members are initialized in the order of their declaration.
  explicit Reader(Bytes data)
      : bytes(std::move(data)), reader(bytes, 100, "the test span", error) {}
  Bytes bytes;
  std::optional<DecodeError> error;
  ByteReader reader;
};

// The trailing zero bits of the first byte, plus one, give the length, and the value sits above
// that prefix. For {0xB2, 0x04}, 0xB2 ends in one zero bit, so two bytes form 0x04B2, and shifting
// right by 2 gives 300. The cases sit on both sides of the length limits, up to the 0x00 prefix
// with eight full bytes.
TEST(ByteReaderTest, VarIntForms) {
  struct Case {
    Bytes encoded;
    uint64_t value;
  };
  const Case cases[] = {
      {{0x01}, 0},
      {{0x03}, 1},
      {{0xFF}, 127},
      {{0x02, 0x02}, 128},
      {{0xB2, 0x04}, 300},
      {{0xFE, 0xFF}, (1u << 14) - 1},
      {{0x04, 0x00, 0x02}, 1u << 14},
      {{0x08, 0x00, 0x00, 0x02}, 1u << 21},
      {{0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, (uint64_t(1) << 56) - 1},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, uint64_t(1) << 56},
      {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       std::numeric_limits<uint64_t>::max()},
      // A longer form than needed still reads its value.
      {{0x06, 0x00}, 1},
  };
  for (const Case &c : cases) {
    Reader r(c.encoded);
    uint64_t value;
    ASSERT_TRUE(r.reader.readVarInt(value, "a value")) << c.value;
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(r.reader.atEnd());
    // The reader must use exactly the encoded bytes, since the next read begins where this one
    // stops.
    EXPECT_EQ(r.reader.offset(), 100 + c.encoded.size());
  }
}

TEST(ByteReaderTest, SignedAndFlaggedVarInts) {
  // Zigzag order alternates signs: stored 0, 1, 2, 3 mean 0, -1, 1, -2. The byte 0xFF holds 127
  // and reads as -64.
  const std::pair<uint8_t, int64_t> signedCases[] = {{0x01, 0},  {0x03, -1}, {0x05, 1},
                                                     {0x07, -2}, {0xFD, 63}, {0xFF, -64}};
  for (auto [byte, expected] : signedCases) {
    Reader r({byte});
    int64_t value;
    ASSERT_TRUE(r.reader.readSignedVarInt(value, "a value"));
    EXPECT_EQ(value, expected);
  }
  // The largest stored value, 2^64 - 1, is odd and maps to the smallest signed number.
  Reader smallest({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  int64_t value;
  ASSERT_TRUE(smallest.reader.readSignedVarInt(value, "a value"));
  EXPECT_EQ(value, std::numeric_limits<int64_t>::min());

  // The flag is the lowest bit of the value: 0x0B holds 5, number 2 with the flag set, and 0x09
  // holds 4, number 2 with it clear.
  Reader flagged({0x0B, 0x09});
  uint64_t number;
  bool flag;
  ASSERT_TRUE(flagged.reader.readVarIntWithFlag(number, flag, "a value"));
  EXPECT_EQ(number, 2u);
  EXPECT_TRUE(flag);
  ASSERT_TRUE(flagged.reader.readVarIntWithFlag(number, flag, "a value"));
  EXPECT_EQ(number, 2u);
  EXPECT_FALSE(flag);
}

// A case often reads one good byte first, so that the failing read starts at 101 and its offset
// differs from the start of the span. The reported offset is where the failing item begins, except
// for bad fill, which points at the wrong byte itself.
TEST(ByteReaderTest, FailuresCarryOffsetAndMessage) {
  struct Case {
    Bytes bytes;
    std::function<bool(ByteReader &)> read;
    uint64_t offset;
    std::string message;
  };
  // The lambdas write to these through references, so they must outlive the cases; their values
  // are not checked.
  uint64_t number;
  uint8_t byte;
  std::string_view text;
  std::span<const uint8_t> span;
  const Case cases[] = {
      {{},
       [&](ByteReader &r) { return r.readByte(byte, "a byte"); },
       100,
       "unexpected end of the test span reading a byte"},
      {{0x03, 0x04, 0x00},
       [&](ByteReader &r) {
         // The first read takes 0x03; the second meets 0x04, which announces three bytes with two
         // left.
         return r.readVarInt(number, "a value") && r.readVarInt(number, "a value");
       },
       101,
       "the varint of a value runs past the end of the test span (needs 3 bytes, 2 left)"},
      {{0x00, 0x01},
       [&](ByteReader &r) { return r.readVarInt(number, "a value"); },
       100,
       "the varint of a value runs past the end of the test span (needs 9 bytes, 2 left)"},
      {{0x01, 0x02},
       [&](ByteReader &r) { return r.readBytes(5, span, "a blob"); },
       100,
       "a blob runs past the end of the test span (needs 5 bytes, 2 left)"},
      {{'a', 'b'},
       [&](ByteReader &r) { return r.readNulTerminated(text, "a name"); },
       100,
       "a name has no terminating 0x00 before the end of the test span"},
      {{0x07, 0x01, 0x01},
       [&](ByteReader &r) { return r.readCount(number, 1, "the count"); },
       100,
       "the count 3 exceeds what the 2 remaining bytes of the test span can hold"},
      {{0x07, 0x01, 0x01, 0x01},
       [&](ByteReader &r) { return r.readCount(number, 2, "the count"); },
       100,
       "the count 3 exceeds what the 3 remaining bytes of the test span can hold"},
      {{0x01, 0x07},
       [&](ByteReader &r) {
         // Valid indices for a limit of 3 are 0 to 2, so 0x07, which holds 3, is the first one
         // refused.
         return r.readByte(byte, "a byte") && r.readIndex(number, 3, "the index", "name");
       },
       101,
       "the index (index 3) is out of range (3 names)"},
      {{0x01, 0xCB, 0xCC, 0xCB},
       [&](ByteReader &r) {
         // One byte past the origin, an alignment of 4 needs three fill bytes; the second of them,
         // at 102, is wrong.
         return r.readByte(byte, "a byte") && r.readAlignmentFill(4, 100, "the fill");
       },
       102,
       "the fill holds a byte other than 0xCB"},
      {{0x01, 0xCB},
       [&](ByteReader &r) {
         return r.readByte(byte, "a byte") && r.readAlignmentFill(4, 100, "the fill");
       },
       101,
       "the fill runs past the end of the test span (needs 3 bytes, 1 left)"},
      {{0x01, 0x01},
       [&](ByteReader &r) { return r.readByte(byte, "a byte") && r.expectEnd(); },
       101,
       "the test span has 1 trailing byte"},
  };
  for (const Case &c : cases) {
    Reader r(c.bytes);
    EXPECT_FALSE(c.read(r.reader)) << c.message;
    ASSERT_TRUE(r.error) << c.message;
    EXPECT_EQ(r.error->offset, c.offset) << c.message;
    EXPECT_EQ(r.error->message, c.message);
  }
}

TEST(ByteReaderTest, AlignmentFillCountsFromTheOrigin) {
  // Offset 101 is 5 past the origin 96: three fill bytes reach 104.
  Reader r({0x01, 0xCB, 0xCB, 0xCB, 0x2A});
  uint8_t byte;
  ASSERT_TRUE(r.reader.readByte(byte, "a byte"));
  ASSERT_TRUE(r.reader.readAlignmentFill(8, 96, "the fill"));
  EXPECT_EQ(r.reader.offset(), 104u);
  // At an aligned offset no fill is read, and an alignment of 0 asks for none. Reading on would
  // meet 0x2A and fail.
  ASSERT_TRUE(r.reader.readAlignmentFill(8, 96, "the fill"));
  ASSERT_TRUE(r.reader.readAlignmentFill(0, 96, "the fill"));
  EXPECT_EQ(r.reader.offset(), 104u);
}

TEST(ByteReaderTest, SplitReadersKeepAbsoluteOffsetsAndTheFirstError) {
  Reader r({0x01, 0x02, 0x03, 0x04});
  std::optional<ByteReader> part = r.reader.split(2, "the part", "the part");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->offset(), 100u);
  EXPECT_EQ(part->endOffset(), 102u);
  EXPECT_EQ(r.reader.offset(), 102u);
  uint64_t value;
  ASSERT_TRUE(part->readVarInt(value, "a value"));
  // 0x02 asks for two bytes. The part ends after one, although the parent holds more, so a part
  // must not read past its own end.
  EXPECT_FALSE(part->readVarInt(value, "a value"));
  std::span<const uint8_t> rest;
  // This read fails as well, but both readers share one error slot and the first error stays.
  EXPECT_FALSE(r.reader.readBytes(9, rest, "more"));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->offset, 101u);
  EXPECT_EQ(r.error->message,
            "the varint of a value runs past the end of the part (needs 2 bytes, 1 left)");
}

} // namespace
