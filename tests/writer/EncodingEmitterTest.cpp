/*
 * Checks the exact bytes EncodingEmitter produces for integers, strings, blobs, padding and nested
 * sections, and that RawEmitterOstream feeds the same emitter without delay. Each test builds its
 * own emitter, so no state passes between tests. Content is appended in order, finished children
 * are moved into a parent with emitSection, and the result is read back through writeTo, either
 * joined by contentOf or as separate writes in a RecordingOstream. Padding depends on the position
 * within an emitter, so an alignment requirement has to travel up to each enclosing section for
 * offsets to hold in the final output.
 */
#include "EmitterContent.h"

#include "helpers/RecordingOstream.h"

#include "writer/EncodingEmitter.h"
#include "writer/RawEmitterOstream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace quor::bytecode;
using namespace quor::bytecode::detail;
using namespace quor::test;
using Bytes = std::vector<uint8_t>;

namespace {

struct VarIntCase {
  uint64_t value;
  Bytes encoding;
};

// The number of trailing zero bits in the first byte gives the number of bytes that follow, and
// the value sits above the marker bit in little-endian order. For 300 one extra byte is needed:
// 300 << 2 | 2 = 0x04B2, stored as B2 04. Seven payload bits fit per byte up to 56 bits; from 1 <<
// 56 on, the first byte is zero and the eight raw bytes of the value follow. The cases sit on both
// sides of each size boundary.
TEST(EncodingEmitterTest, VarIntEncodings) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const VarIntCase cases[] = {
      {0, {0x01}},
      {1, {0x03}},
      {127, {0xFF}},
      {128, {0x02, 0x02}},
      {300, {0xB2, 0x04}},
      {(1ull << 14) - 1, {0xFE, 0xFF}},
      {1ull << 14, {0x04, 0x00, 0x02}},
      {(1ull << 21) - 1, {0xFC, 0xFF, 0xFF}},
      {1ull << 21, {0x08, 0x00, 0x00, 0x02}},
      {(1ull << 28) - 1, {0xF8, 0xFF, 0xFF, 0xFF}},
      {1ull << 28, {0x10, 0x00, 0x00, 0x00, 0x02}},
      {(1ull << 35) - 1, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {1ull << 35, {0x20, 0x00, 0x00, 0x00, 0x00, 0x02}},
      {(1ull << 42) - 1, {0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {1ull << 42, {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
      {(1ull << 49) - 1, {0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {1ull << 49, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
      {(1ull << 56) - 1, {0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {1ull << 56, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {0x0123456789ABCDEFull, {0x00, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}},
      {max, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const VarIntCase &c : cases) {
    EncodingEmitter emitter;
    emitter.emitVarInt(c.value);
    EXPECT_EQ(contentOf(emitter), c.encoding) << "value " << c.value;
    EXPECT_EQ(emitter.size(), c.encoding.size()) << "value " << c.value;
    // The multi-byte entry point is called here only for values that do not fit the one-byte form,
    // and it must then agree with emitVarInt.
    if (c.value > 127) {
      EncodingEmitter direct;
      direct.emitMultiByteVarInt(c.value);
      EXPECT_EQ(contentOf(direct), c.encoding) << "value " << c.value;
    }
    // The static encoder writes into a caller's buffer and returns the length used. The longest
    // case takes nine bytes, so the buffer has to be sized by the constant rather than by the
    // value.
    uint8_t encoded[EncodingEmitter::kMaxVarIntSize];
    size_t size = EncodingEmitter::encodeVarInt(c.value, encoded);
    EXPECT_EQ(Bytes(encoded, encoded + size), c.encoding) << "value " << c.value;
  }
}

// Signed values are first folded so that small magnitudes stay short: 0, -1, 1, -2, 2 become 0, 1,
// 2, 3, 4, and the result is written as a plain varint. Hence 63 folds to 126 and fits one byte,
// while 64 folds to 128 and needs two. The minimum folds to the largest unsigned value and the
// maximum to one less.
TEST(EncodingEmitterTest, SignedVarIntEncodings) {
  struct Case {
    int64_t value;
    Bytes encoding;
  };
  const Case cases[] = {
      {0, {0x01}},
      {-1, {0x03}},
      {1, {0x05}},
      {-2, {0x07}},
      {2, {0x09}},
      {63, {0xFD}},
      {-64, {0xFF}},
      {64, {0x02, 0x02}},
      {-65, {0x06, 0x02}},
      {std::numeric_limits<int64_t>::max(), {0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {std::numeric_limits<int64_t>::min(), {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case &c : cases) {
    EncodingEmitter emitter;
    emitter.emitSignedVarInt(c.value);
    EXPECT_EQ(contentOf(emitter), c.encoding) << "value " << c.value;
  }
}

// The flag costs one bit of range: 63 with the flag is 127 and still takes one byte, but 64
// without it is 128 and takes two.
TEST(EncodingEmitterTest, VarIntWithFlagPutsFlagInLowestBit) {
  struct Case {
    uint64_t value;
    bool flag;
    Bytes encoding;
  };
  // The last case encodes 301 = 150 << 1 | 1.
  const Case cases[] = {
      {0, false, {0x01}}, {0, true, {0x03}},         {1, false, {0x05}},        {1, true, {0x07}},
      {63, true, {0xFF}}, {64, false, {0x02, 0x02}}, {150, true, {0xB6, 0x04}},
  };
  for (const Case &c : cases) {
    EncodingEmitter emitter;
    emitter.emitVarIntWithFlag(c.value, c.flag);
    EXPECT_EQ(contentOf(emitter), c.encoding) << "value " << c.value << " flag " << c.flag;
  }
}

TEST(EncodingEmitterTest, BytesAndStrings) {
  EncodingEmitter emitter;
  emitter.emitByte(0xAA);
  // An empty span adds no bytes, whereas the empty string below still adds its terminator.
  emitter.emitBytes({});
  const uint8_t raw[] = {1, 2, 3};
  emitter.emitBytes(raw);
  emitter.emitNulTerminatedString("hi");
  emitter.emitNulTerminatedString("");
  // The explicit length keeps the inner zero as content, so the terminator is added after 'b' and
  // not at the first zero.
  emitter.emitNulTerminatedString(yolt::StringRef("a\0b", 3));
  EXPECT_EQ(contentOf(emitter), (Bytes{0xAA, 1, 2, 3, 'h', 'i', 0, 0, 'a', 0, 'b', 0}));
  EXPECT_EQ(emitter.size(), 12u);
}

TEST(EncodingEmitterTest, AlignTo) {
  struct Case {
    unsigned prefix;
    uint32_t alignment;
    unsigned fill;
    uint32_t requiredAlignment;
  };
  // Alignments 0 and 1 add nothing and leave the requirement at 1. An offset that is already a
  // multiple gets no fill but still raises the requirement, as with prefix 8 and alignment 4.
  // Prefix 17 with alignment 16 needs 15 bytes to reach 32.
  const Case cases[] = {
      {0, 0, 0, 1}, {3, 0, 0, 1}, {3, 1, 0, 1}, {0, 4, 0, 4},     {5, 4, 3, 4},
      {8, 4, 0, 4}, {1, 8, 7, 8}, {9, 2, 1, 2}, {17, 16, 15, 16},
  };
  for (const Case &c : cases) {
    EncodingEmitter emitter;
    emitter.emitBytes(Bytes(c.prefix, 0x11));
    emitter.alignTo(c.alignment);
    Bytes expected(c.prefix, 0x11);
    expected.insert(expected.end(), c.fill, 0xCB);
    EXPECT_EQ(contentOf(emitter), expected) << "prefix " << c.prefix << " align " << c.alignment;
    EXPECT_EQ(emitter.getRequiredAlignment(), c.requiredAlignment)
        << "prefix " << c.prefix << " align " << c.alignment;
  }

  // A smaller alignment never lowers the requirement; positions count from
  // the first byte even across closed chunks.
  EncodingEmitter emitter;
  // At offset 0 this writes nothing and only records the requirement. After the three blob bytes,
  // aligning to 2 adds one fill byte to reach offset 4.
  emitter.alignTo(8);
  const uint8_t blob[] = {1, 2, 3};
  emitter.emitOwnedBlob(blob);
  emitter.alignTo(2);
  EXPECT_EQ(emitter.getRequiredAlignment(), 8u);
  EXPECT_EQ(contentOf(emitter), (Bytes{1, 2, 3, 0xCB}));
}

// The emitter keeps a span to the caller's storage, so that storage must stay alive and unchanged
// until the output has been written.
TEST(EncodingEmitterTest, OwnedBlobIsReferencedNotCopied) {
  uint8_t blob[] = {10, 20, 30, 40};
  EncodingEmitter emitter;
  emitter.emitByte(1);
  emitter.emitOwnedBlob(blob);
  emitter.emitByte(2);
  EXPECT_EQ(emitter.size(), 6u);

  // The output shows the caller's bytes as they are when it is written.
  blob[0] = 99;
  blob[3] = 77;
  EXPECT_EQ(contentOf(emitter), (Bytes{1, 99, 20, 30, 77, 2}));
}

// Closing the buffer makes the next byte start a new chunk. The second empty blob finds nothing
// open, and neither call leaves an empty chunk in the output.
TEST(EncodingEmitterTest, EmptyOwnedBlobOnlyClosesTheBuffer) {
  EncodingEmitter emitter;
  emitter.emitByte(1);
  emitter.emitOwnedBlob({});
  EXPECT_EQ(emitter.size(), 1u);
  emitter.emitOwnedBlob({});
  emitter.emitByte(2);

  RecordingOstream os;
  emitter.writeTo(os);
  EXPECT_EQ(os.getChunks(), (std::vector<Bytes>{{1}, {2}}));
}

// The alignment 8 is written as 0x11 and the length 3 as 0x07. These fields end at offset 3, so
// five fill bytes bring the blob to offset 8; the length counts neither the fill nor the fields.
TEST(EncodingEmitterTest, OwnedBlobAndAlignment) {
  const uint8_t blob[] = {0xB0, 0xB1, 0xB2};
  EncodingEmitter emitter;
  emitter.emitByte(0xAA);
  emitter.emitOwnedBlobAndAlignment(blob, 8);
  // Alignment, length, fill to offset 8, then the blob.
  EXPECT_EQ(contentOf(emitter),
            (Bytes{0xAA, 0x11, 0x07, 0xCB, 0xCB, 0xCB, 0xCB, 0xCB, 0xB0, 0xB1, 0xB2}));
  EXPECT_EQ(emitter.getRequiredAlignment(), 8u);
}

TEST(EncodingEmitterTest, SectionWithEmptyChild) {
  EncodingEmitter emitter;
  emitter.emitSection(Section::IRBody, EncodingEmitter());
  EXPECT_EQ(contentOf(emitter), (Bytes{0x04, 0x01}));
  EXPECT_EQ(emitter.getRequiredAlignment(), 1u);
}

// The header is the section's id followed by the byte count of its content as a varint: 200 << 2 |
// 2 = 0x0322, stored as 22 03.
TEST(EncodingEmitterTest, SectionFramesChildContent) {
  EncodingEmitter child;
  child.emitBytes(Bytes(200, 0x5A));
  EncodingEmitter emitter;
  emitter.emitByte(0xAA);
  emitter.emitSection(Section::AttrTypeData, std::move(child));
  emitter.emitByte(0xBB);

  // The length 200 takes two bytes.
  Bytes expected = {0xAA, 0x02, 0x22, 0x03};
  expected.insert(expected.end(), 200, 0x5A);
  expected.push_back(0xBB);
  EXPECT_EQ(contentOf(emitter), expected);
  EXPECT_EQ(emitter.size(), expected.size());
}

/// Frames an 8-aligned child after `prefix` bytes, so that the one-byte length
/// field ends at offset prefix + 2.
Bytes frameAlignedChild(unsigned prefix, uint32_t &parentAlignment) {
  EncodingEmitter child;
  child.alignTo(8);
  child.emitBytes(Bytes{0xC0, 0xC1});
  EncodingEmitter parent;
  parent.emitBytes(Bytes(prefix, 0x11));
  parent.emitSection(Section::ResourceData, std::move(child));
  parentAlignment = parent.getRequiredAlignment();
  return contentOf(parent);
}

// The top bit of the id byte says that an alignment field and fill follow the length, turning 0x05
// into 0x85. The length stays 2 in all three cases because it covers only the child's content. The
// parent takes over the child's requirement even when no padding was needed.
TEST(EncodingEmitterTest, SectionAlignment) {
  uint32_t parentAlignment;

  // Length field ends at offset 10: flag, alignment 8, five fill bytes.
  Bytes at10 = frameAlignedChild(8, parentAlignment);
  Bytes expected(8, 0x11);
  expected.insert(expected.end(), {0x85, 0x05, 0x11, 0xCB, 0xCB, 0xCB, 0xCB, 0xCB, 0xC0, 0xC1});
  EXPECT_EQ(at10, expected);
  EXPECT_EQ(parentAlignment, 8u);

  // Length field ends at offset 16: already aligned, nothing added.
  Bytes at16 = frameAlignedChild(14, parentAlignment);
  expected.assign(14, 0x11);
  expected.insert(expected.end(), {0x05, 0x05, 0xC0, 0xC1});
  EXPECT_EQ(at16, expected);
  EXPECT_EQ(parentAlignment, 8u);

  // Length field ends at offset 7: the alignment field reaches the boundary.
  Bytes at7 = frameAlignedChild(5, parentAlignment);
  expected.assign(5, 0x11);
  expected.insert(expected.end(), {0x85, 0x05, 0x11, 0xC0, 0xC1});
  EXPECT_EQ(at7, expected);
  EXPECT_EQ(parentAlignment, 8u);
}

// Offsets inside a child are aligned relative to its own start, so they stay aligned only if each
// enclosing section places that start on the same boundary. The requirement of 16 therefore has to
// pass from inner through middle to file.
TEST(EncodingEmitterTest, NestedAlignmentHoldsFromFileStart) {
  const uint8_t blob[] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4};
  // Twenty prefix lengths at each level exceed the alignment of 16, so every remainder occurs for
  // both.
  for (unsigned outerPrefix = 0; outerPrefix < 20; ++outerPrefix) {
    for (unsigned innerPrefix = 0; innerPrefix < 20; ++innerPrefix) {
      EncodingEmitter inner;
      inner.emitBytes(Bytes(innerPrefix, 0x22));
      inner.emitOwnedBlobAndAlignment(blob, 16);
      EncodingEmitter middle;
      middle.emitByte(0x33);
      middle.emitSection(Section::ResourceData, std::move(inner));
      EncodingEmitter file;
      file.emitBytes(Bytes{0x51, 0x55, 0xEF, 0x52});
      file.emitBytes(Bytes(outerPrefix, 0x44));
      file.emitSection(Section::IRBody, std::move(middle));
      EXPECT_EQ(file.getRequiredAlignment(), 16u);

      Bytes content = contentOf(file);
      // None of the filler values occurs in the blob, so the match found is the blob itself.
      auto found = std::search(content.begin(), content.end(), std::begin(blob), std::end(blob));
      ASSERT_NE(found, content.end());
      EXPECT_EQ((found - content.begin()) % 16, 0)
          << "outer prefix " << outerPrefix << " inner prefix " << innerPrefix;
    }
  }
}

// The total is reserved up front: 2 + 3 + 1 + 2 header bytes + 2 + 1 = 11. The section header
// joins the open buffer behind the byte 3, while the child's content keeps its own chunk, and
// later bytes begin another.
TEST(EncodingEmitterTest, WriteToReservesOnceAndWritesEachChunk) {
  const uint8_t blob[] = {7, 8, 9};
  EncodingEmitter child;
  child.emitBytes(Bytes{0xC0, 0xC1});
  EncodingEmitter emitter;
  emitter.emitBytes(Bytes{1, 2});
  emitter.emitOwnedBlob(blob);
  emitter.emitByte(3);
  emitter.emitSection(Section::DialectTable, std::move(child));
  emitter.emitByte(4);

  RecordingOstream os;
  emitter.writeTo(os);
  EXPECT_EQ(os.reservations, (std::vector<uint64_t>{11}));
  EXPECT_EQ(os.getChunks(),
            (std::vector<Bytes>{{1, 2}, {7, 8, 9}, {3, 0x01, 0x05}, {0xC0, 0xC1}, {4}}));
  EXPECT_EQ(emitter.size(), 11u);
}

TEST(EncodingEmitterTest, ClearDropsContentAndAlignmentForReuse) {
  const Bytes blob = {0xB1, 0xB2};
  EncodingEmitter emitter;
  emitter.emitByte(0x01);
  emitter.emitOwnedBlob(blob);
  emitter.alignTo(8);
  emitter.emitByte(0x02);

  emitter.clear();
  EXPECT_EQ(emitter.size(), 0u);
  EXPECT_EQ(emitter.getRequiredAlignment(), 1u);
  emitter.emitByte(0x03);
  EXPECT_EQ(contentOf(emitter), Bytes({0x03}));
}

// The offset counts from the start of the emitter, including the closed blob chunk, so the
// placeholder is at 2. It must remain patchable after later growth has moved or extended the open
// buffer.
TEST(EncodingEmitterTest, PatchByte) {
  EncodingEmitter emitter;
  const uint8_t blob[] = {1, 2};
  emitter.emitOwnedBlob(blob);
  uint64_t maskOffset = emitter.size();
  emitter.emitByte(0x00);
  emitter.emitBytes(Bytes(1000, 0x66)); // grows the open buffer past its first block
  emitter.patchByte(maskOffset, 0x2A);
  Bytes content = contentOf(emitter);
  ASSERT_EQ(content.size(), 1003u);
  EXPECT_EQ(content[2], 0x2A);
  EXPECT_EQ(content[3], 0x66);
}

TEST(EncodingEmitterTest, ChunksSurviveMovesOfTheEmitter) {
  // Emitters that are moved around before being framed must not leave spans
  // pointing at storage they no longer own.
  std::vector<EncodingEmitter> emitters;
  Bytes expected;
  // Growth of the vector may move the stored emitters again. All lengths stay below 128, so each
  // length field is one byte, computed as length * 2 + 1.
  for (unsigned i = 0; i < 50; ++i) {
    EncodingEmitter child;
    child.emitBytes(Bytes(i, static_cast<uint8_t>(i)));
    EncodingEmitter emitter;
    emitter.emitByte(static_cast<uint8_t>(i));
    emitter.emitSection(Section::StringTable, std::move(child));
    emitter.emitByte(0xEE);
    emitters.push_back(std::move(emitter));
    expected.push_back(static_cast<uint8_t>(i));
    expected.insert(expected.end(), {0x00, static_cast<uint8_t>(i * 2 + 1)});
    expected.insert(expected.end(), i, static_cast<uint8_t>(i));
    expected.push_back(0xEE);
  }
  EncodingEmitter file;
  for (EncodingEmitter &emitter : emitters) {
    EncodingEmitter moved = std::move(emitter);
    // A moved-from emitter has to report itself empty, since its chunks now belong to the new one.
    EXPECT_EQ(emitter.size(), 0u);
    file.emitSection(Section::IRBody, std::move(moved));
  }
  Bytes content = contentOf(file);

  Bytes framed;
  size_t pos = 0;
  for (unsigned i = 0; i < 50; ++i) {
    // One leading byte, the two-byte inner header, i content bytes and the closing 0xEE make up
    // each emitter; pos steps through the flat expectation by that amount.
    size_t length = 1 + 2 + i + 1;
    framed.push_back(Section::IRBody);
    framed.push_back(static_cast<uint8_t>(length * 2 + 1));
    framed.insert(framed.end(), expected.begin() + pos, expected.begin() + pos + length);
    pos += length;
  }
  EXPECT_EQ(content, framed);
}

// The stream holds no buffer of its own, and tell() reports the emitter's size, including bytes
// that were there before or were emitted directly in between. Text and direct bytes can thus be
// mixed without a flush and keep their order.
TEST(RawEmitterOstreamTest, WritesLandInTheEmitterAtOnce) {
  EncodingEmitter emitter;
  emitter.emitBytes(Bytes{1, 2, 3});
  {
    RawEmitterOstream os(emitter);
    EXPECT_EQ(os.tell(), 3u);
    os << "ab";
    EXPECT_EQ(emitter.size(), 5u);
    emitter.emitByte(0xFF);
    EXPECT_EQ(os.tell(), 6u);
    os << 42 << 'z';
    EXPECT_EQ(os.tell(), 9u);
    EXPECT_EQ(os.GetNumBytesInBuffer(), 0u);
  }
  EXPECT_EQ(contentOf(emitter), (Bytes{1, 2, 3, 'a', 'b', 0xFF, '4', '2', 'z'}));
}

} // namespace
