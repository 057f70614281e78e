#include "EmitterContent.h"

#include "helpers/Hex.h"
#include "helpers/RecordingOstream.h"

#include "writer/EncodingEmitter.h"
#include "writer/NestedSectionLayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor::bytecode;
using namespace quor::bytecode::detail;
using namespace quor::test;

namespace {

yolt::ArrayRef<uint8_t> asBytes(const std::vector<uint8_t> &bytes) {
  return yolt::ArrayRef<uint8_t>(bytes.data(), bytes.size());
}

/// The spans that the final copy writes, in order.
std::vector<yolt::ArrayRef<uint8_t>> chunksOf(const EncodingEmitter &emitter) {
  RecordingOstream os;
  emitter.writeTo(os);
  std::vector<yolt::ArrayRef<uint8_t>> chunks;
  for (const RecordingOstream::Write &write : os.writes)
    chunks.emplace_back(reinterpret_cast<const uint8_t *>(write.source), write.size);
  return chunks;
}

TEST(EmitterTruncate, CutsBackInsideTheOpenBuffer) {
  EncodingEmitter emitter;
  emitter.emitBytes(asBytes(hexBytes("01 02 03")));
  uint64_t mark = emitter.size();
  emitter.emitBytes(asBytes(hexBytes("04 05")));

  emitter.truncate(mark);
  emitter.emitByte(0x06);
  EXPECT_EQ(toHex(contentOf(emitter)), "01 02 03 06");
}

TEST(EmitterTruncate, DropsReferencedBlobsAndKeepsEarlierOnes) {
  std::vector<uint8_t> early = {0xE1, 0xE2};
  std::vector<uint8_t> late = {0x1A, 0x1B, 0x1C};
  EncodingEmitter emitter;
  emitter.emitByte(0x01);
  emitter.emitOwnedBlob(asBytes(early));
  emitter.emitByte(0x02);
  uint64_t mark = emitter.size();
  // An encoder that writes a varint, an owned blob and more before failing.
  emitter.emitByte(0x03);
  emitter.emitOwnedBlob(asBytes(late));
  emitter.emitByte(0x04);

  emitter.truncate(mark);
  EXPECT_EQ(emitter.size(), mark);
  emitter.emitByte(0x05);
  EXPECT_EQ(toHex(contentOf(emitter)), "01 E1 E2 02 05");
  EXPECT_EQ(chunksOf(emitter)[1].data(), early.data()) << "the early blob is not copied";
}

TEST(EmitterTruncate, CutsIntoAReferencedBlobAndKeepsTheAlignment) {
  std::vector<uint8_t> blob = {0xB1, 0xB2, 0xB3};
  EncodingEmitter emitter;
  emitter.emitByte(0x01);
  emitter.alignTo(8);
  emitter.emitOwnedBlob(asBytes(blob));
  emitter.emitByte(0x02);

  emitter.truncate(emitter.size());
  EXPECT_EQ(toHex(contentOf(emitter)), "01 CB CB CB CB CB CB CB B1 B2 B3 02");
  emitter.truncate(10);
  EXPECT_EQ(emitter.getRequiredAlignment(), 8u);
  EXPECT_EQ(toHex(contentOf(emitter)), "01 CB CB CB CB CB CB CB B1 B2");
}

TEST(NestedSectionLayout, FramesNestedSectionsWithTheirFullLengths) {
  // Flat content: A [ B [ C ] D ] E, where each letter is one byte and the
  // brackets are sections.
  EncodingEmitter flat;
  NestedSectionLayout layout(Section::IRBody);
  flat.emitByte(0xA0);
  layout.open(flat.size());
  flat.emitByte(0xB0);
  layout.open(flat.size());
  flat.emitByte(0xC0);
  layout.close(flat.size());
  flat.emitByte(0xD0);
  layout.close(flat.size());
  flat.emitByte(0xE0);

  EncodingEmitter out;
  layout.splice(std::move(flat), out);
  // The inner section is 04 03 C0; the outer one holds B0, the inner
  // section's three bytes and D0.
  EXPECT_EQ(toHex(contentOf(out)), "A0 04 0B B0 04 03 C0 D0 E0");
}

TEST(NestedSectionLayout, KeepsEveryHeaderInOneBuffer) {
  // Many small sections, as from operations with one empty region each: the
  // headers are spans into one buffer, one after another, and the content
  // between them spans into the flat buffer.
  EncodingEmitter flat;
  NestedSectionLayout layout(Section::IRBody);
  for (int i = 0; i < 100; ++i) {
    flat.emitByte(0xA0);
    layout.open(flat.size());
    flat.emitByte(0x01);
    layout.close(flat.size());
  }
  const uint8_t *flatData = chunksOf(flat).front().data();
  EncodingEmitter out;
  layout.splice(std::move(flat), out);

  std::vector<yolt::ArrayRef<uint8_t>> chunks = chunksOf(out);
  ASSERT_EQ(chunks.size(), 201u);
  for (size_t i = 0; i < 100; ++i) {
    // Section i starts at offset 2i + 1; the content before it starts where
    // the previous section started.
    EXPECT_EQ(chunks[2 * i].data(), flatData + (i ? 2 * i - 1 : 0)) << "content " << i;
    yolt::ArrayRef<uint8_t> header = chunks[2 * i + 1];
    EXPECT_EQ(toHex(std::vector<uint8_t>(header.begin(), header.end())), "04 03");
    if (i) {
      EXPECT_EQ(header.data(), chunks[2 * i - 1].end()) << "header " << i;
    }
  }
}

TEST(NestedSectionLayout, MatchesFramingEachSectionAsItsOwnEmitter) {
  // Two siblings, the first with 200 bytes so that its length takes two
  // bytes, inside an outer section.
  EncodingEmitter flat;
  NestedSectionLayout layout(Section::IRBody);
  layout.open(flat.size());
  layout.open(flat.size());
  for (int i = 0; i < 200; ++i)
    flat.emitByte(static_cast<uint8_t>(i));
  layout.close(flat.size());
  layout.open(flat.size());
  layout.close(flat.size());
  layout.close(flat.size());
  EncodingEmitter spliced;
  layout.splice(std::move(flat), spliced);

  EncodingEmitter first;
  for (int i = 0; i < 200; ++i)
    first.emitByte(static_cast<uint8_t>(i));
  EncodingEmitter outer;
  outer.emitSection(Section::IRBody, std::move(first));
  outer.emitSection(Section::IRBody, EncodingEmitter());
  EncodingEmitter framed;
  framed.emitSection(Section::IRBody, std::move(outer));

  EXPECT_EQ(contentOf(spliced), contentOf(framed));
}

} // namespace
