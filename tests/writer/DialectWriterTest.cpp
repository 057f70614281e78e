/*
 * Pins down the exact bytes DialectWriter produces for scalars, numbers, entities, strings and
 * blobs. The fixture numbers a small piece of IR first, since entities are written as the numbers
 * found in that state. Most tests are tables of EncodingCase entries, each run through encode on
 * an empty emitter and compared byte by byte. The string table and the failure record live in the
 * fixture and carry over from one encode call to the next within a test.
 */
#include "writer/DialectWriter.h"

#include "helpers/RecordingOstream.h"

#include "numbering/NumberingFixture.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/StringSectionBuilder.h"

#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using namespace quor::bytecode::detail;

namespace {

using Bytes = std::vector<uint8_t>;

// One table row: the calls to make on a writer and the bytes they must leave behind. The name
// identifies the row when it fails.
struct EncodingCase {
  std::string name;
  std::function<void(DialectWriter &)> write;
  Bytes expected;
};

class DialectWriterTest : public NumberingFixture {
protected:
  DialectWriterTest() {
    std::vector<Attribute> payloads;
    for (StringRef name : {"a", "b", "c", "d", "e", "f"})
      payloads.push_back(builder.getStringAttr(name));
    // The text form of the resource handle attribute refers to the resource.
    payloads.push_back(makeResourceHandle(context, "numbered"));
    Operation *root = rootWithPayloads(payloads);
    // The i32 result brings that type into the numbering, where it becomes type 0.
    addOp(&root->getRegion(0).front(), {}, {i32()});
    numberIR(root);
  }

  // Needs the numbering done by the constructor, as it dereferences state. The writer reports into
  // the fixture's emitter, string table and failure record, which the tests inspect afterwards.
  DialectWriter makeWriter(int64_t version = 6) {
    return DialectWriter(version, emitter, *state, strings, config.getDialectVersionMap(),
                         encodingFailure);
  }

  Bytes written() const {
    RecordingOstream os;
    emitter.writeTo(os);
    return os.bytes;
  }

  /// Runs `write` on a fresh writer and emitter and returns the bytes.
  Bytes encode(const std::function<void(DialectWriter &)> &write) {
    // Starts from an empty emitter; otherwise the bytes of earlier cases would precede those of
    // this one.
    emitter = EncodingEmitter();
    DialectWriter writer = makeWriter();
    write(writer);
    return written();
  }

  void expectEncodings(ArrayRef<EncodingCase> cases) {
    for (const EncodingCase &c : cases)
      EXPECT_EQ(encode(c.write), c.expected) << c.name;
  }

  EncodingEmitter emitter;
  StringSectionBuilder strings;
  EncodingFailure encodingFailure;
};

// Signed values are zigzag mapped before the varint: -1 becomes 1 and 1 becomes 2. So -64 and 63
// map to 127 and 126, the largest values that fit the seven payload bits of one byte, while the
// minimum maps to all ones and needs the nine-byte form. Booleans are raw bytes, which is why
// false is 0x00 and not the varint 0x01.
TEST_F(DialectWriterTest, ScalarEncodings) {
  const int64_t minInt = std::numeric_limits<int64_t>::min();
  const EncodingCase cases[] = {
      {"varint 0", [](DialectWriter &w) { w.writeVarInt(0); }, {0x01}},
      {"varint 300", [](DialectWriter &w) { w.writeVarInt(300); }, {0xB2, 0x04}},
      {"signed 0", [](DialectWriter &w) { w.writeSignedVarInt(0); }, {0x01}},
      {"signed -1", [](DialectWriter &w) { w.writeSignedVarInt(-1); }, {0x03}},
      {"signed 1", [](DialectWriter &w) { w.writeSignedVarInt(1); }, {0x05}},
      {"signed -64", [](DialectWriter &w) { w.writeSignedVarInt(-64); }, {0xFF}},
      {"signed 63", [](DialectWriter &w) { w.writeSignedVarInt(63); }, {0xFD}},
      {"signed min",
       [=](DialectWriter &w) { w.writeSignedVarInt(minInt); },
       {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"bool false", [](DialectWriter &w) { w.writeOwnedBool(false); }, {0x00}},
      {"bool true", [](DialectWriter &w) { w.writeOwnedBool(true); }, {0x01}},
  };
  expectEncodings(cases);
}

// The width picks the form. For i16 all ones the word is 65535, not -1, so zigzag gives 131070 in
// three bytes; in i64 the same pattern fills the word and reads as -1, giving 0x03. Above 64 bits
// a count of active words comes first: 2^64 has two, hence 0x05, then the words 0 and 1 as 0x01
// and 0x05. Zero still counts as one word.
TEST_F(DialectWriterTest, APIntEncodingsByWidth) {
  auto apint = [](unsigned width, std::vector<uint64_t> words) {
    return [=](DialectWriter &w) { w.writeAPIntWithKnownWidth(APInt(width, words)); };
  };
  const EncodingCase cases[] = {
      // Up to 8 bits: one raw byte.
      {"i8 0xFF", apint(8, {0xFF}), {0xFF}},
      {"i1 1", apint(1, {1}), {0x01}},
      // Up to 64 bits: the zero-extended word as a signed varint.
      {"i64 all ones", apint(64, {~uint64_t(0)}), {0x03}},
      {"i16 all ones", apint(16, {0xFFFF}), {0xF4, 0xFF, 0x0F}},
      {"i9 2", apint(9, {2}), {0x09}},
      // Wider: the active words, least significant first.
      {"i128 0", apint(128, {0, 0}), {0x03, 0x01}},
      {"i128 2^64", apint(128, {0, 1}), {0x05, 0x01, 0x05}},
      {"i192 1", apint(192, {1, 0, 0}), {0x03, 0x05}},
  };
  expectEncodings(cases);
}

TEST_F(DialectWriterTest, APFloatEncodingsFollowTheFormatWidth) {
  auto apfloat = [](const yolt::fltSemantics &semantics, unsigned width,
                    std::vector<uint64_t> words) {
    // The lambda outlives this helper call, so width and words are copied, while semantics refers
    // to the format object the caller passed.
    return [=, &semantics](DialectWriter &w) {
      w.writeAPFloatWithKnownSemantics(APFloat(semantics, APInt(width, words)));
    };
  };
  // The bit pattern goes through the integer encoding of the same width. For f80 that means two
  // words: 0x8000000000000000 is the minimum signed value and takes nine bytes, and 0x3FFF follows
  // in three. A double-double with a zero trailing part has one active word, so its count is 0x03
  // and not 0x05.
  const EncodingCase cases[] = {
      // 1.0f: the zigzag varint of 0x3F800000, that is of 2130706432.
      {"f32 1.0",
       [](DialectWriter &w) { w.writeAPFloatWithKnownSemantics(APFloat(1.0f)); },
       {0x10, 0x00, 0x00, 0xE0, 0x0F}},
      {"f16 1.0", apfloat(APFloat::IEEEhalf(), 16, {0x3C00}), {0x04, 0xC0, 0x03}},
      {"f128 1.0",
       apfloat(APFloat::IEEEquad(), 128, {0, 0x3FFF000000000000}),
       {0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x7F}},
      {"f80 1.0",
       apfloat(APFloat::x87DoubleExtended(), 80, {0x8000000000000000, 0x3FFF}),
       {0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xFF, 0x03}},
      // Leading double in the low word, trailing double in the high word.
      {"double-double 1.0",
       apfloat(APFloat::PPCDoubleDouble(), 128, {0x3FF0000000000000, 0}),
       {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x7F}},
      {"double-double 1 + 2^-54",
       apfloat(APFloat::PPCDoubleDouble(), 128, {0x3FF0000000000000, 0x3C90000000000000}),
       {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x20, 0x79}},
  };
  expectEncodings(cases);
}

TEST_F(DialectWriterTest, EntitiesAreWrittenAsTheirNumbers) {
  ASSERT_GE(state->getAttributes().size(), 6u);
  // Taken from the numbered list by position, so the test does not depend on which payload
  // received which number.
  Attribute first = state->getAttributes()[0]->value;
  Attribute sixth = state->getAttributes()[5]->value;
  AsmDialectResourceHandle resource = getResourceDialect(context).getOrCreateHandle("numbered");
  ASSERT_EQ(state->lookupNumber(resource), 0u);
  // A plain reference is the varint of the number: 5 gives 0x0B. The optional form shifts the
  // number left and sets the low bit, keeping 0 for null: 5 becomes 11, written as 0x17.
  const EncodingCase cases[] = {
      {"attribute 5", [&](DialectWriter &w) { w.writeAttribute(sixth); }, {0x0B}},
      {"optional null", [](DialectWriter &w) { w.writeOptionalAttribute(Attribute()); }, {0x01}},
      {"optional 0", [&](DialectWriter &w) { w.writeOptionalAttribute(first); }, {0x03}},
      {"optional 5", [&](DialectWriter &w) { w.writeOptionalAttribute(sixth); }, {0x17}},
      {"type 0", [&](DialectWriter &w) { w.writeType(i32()); }, {0x01}},
      {"resource 0", [&](DialectWriter &w) { w.writeResourceHandle(resource); }, {0x01}},
  };
  expectEncodings(cases);
  EXPECT_FALSE(encodingFailure.hasFailed());
}

TEST_F(DialectWriterTest, UnnumberedEntitiesAreRecordedAsFailures) {
  StringAttr unnumbered = builder.getStringAttr("never numbered");
  AsmDialectResourceHandle unknownResource =
      getResourceDialect(context).getOrCreateHandle("unreferenced");
  // A failed lookup still writes number 0 in place of the missing one, so the optional form yields
  // 1, or 0x03, and stays distinct from null. The error shows up in the failure record, not in the
  // bytes.
  const EncodingCase cases[] = {
      {"attribute", [&](DialectWriter &w) { w.writeAttribute(unnumbered); }, {0x01}},
      {"optional attribute",
       [&](DialectWriter &w) { w.writeOptionalAttribute(unnumbered); },
       {0x03}},
      {"type", [&](DialectWriter &w) { w.writeType(builder.getF64Type()); }, {0x01}},
      {"resource", [&](DialectWriter &w) { w.writeResourceHandle(unknownResource); }, {0x01}},
      {"ownerless resource",
       [&](DialectWriter &w) { w.writeResourceHandle(AsmDialectResourceHandle()); },
       {0x01}},
  };
  for (const EncodingCase &c : cases) {
    // Cleared for each case, since encode leaves it alone and an earlier failure would satisfy the
    // checks below.
    encodingFailure = EncodingFailure();
    EXPECT_EQ(encode(c.write), c.expected) << c.name;
    EXPECT_TRUE(encodingFailure.hasFailed()) << c.name;
    EXPECT_THAT(encodingFailure.getMessage(), ::testing::HasSubstr("not numbered")) << c.name;
  }
}

TEST_F(DialectWriterTest, StringsBecomeStringTableIndices) {
  Bytes bytes = encode([](DialectWriter &w) {
    w.writeOwnedString("first");
    w.writeOwnedString("second");
    w.writeOwnedString("first");
  });
  // Indices 0, 1 and 0 as varints: the repeated string reuses its first entry.
  EXPECT_EQ(bytes, (Bytes{0x01, 0x03, 0x01}));
  EXPECT_EQ(strings.size(), 2u);
}

TEST_F(DialectWriterTest, OwnedBlobsAreReferencedAndUnownedBlobsCopied) {
  std::string owned = "abc";
  std::string unowned = "xyz";
  DialectWriter writer = makeWriter();
  writer.writeOwnedBlob(ArrayRef<char>(owned.data(), owned.size()));
  writer.writeUnownedBlob(ArrayRef<char>(unowned.data(), unowned.size()));
  // Both buffers change after the write calls but before written() collects the output. The owned
  // blob shows the change, so its memory must stay valid and unchanged until then; the unowned one
  // does not. The leading 0x07 is the size 3 as a varint.
  owned[0] = 'A';
  unowned[0] = 'X';
  EXPECT_EQ(written(), (Bytes{0x07, 'A', 'b', 'c', 0x07, 'x', 'y', 'z'}));

  EXPECT_EQ(encode([](DialectWriter &w) { w.writeOwnedBlob({}); }), Bytes{0x01});
  EXPECT_EQ(encode([](DialectWriter &w) { w.writeUnownedBlob({}); }), Bytes{0x01});
}

TEST_F(DialectWriterTest, VersionsAnswerFromTheConfiguration) {
  auto version = std::make_unique<TestDialectVersion>(1, 2);
  // The raw pointer is taken before ownership moves to the configuration, so the lookup can be
  // checked to return that very object.
  const TestDialectVersion *stored = version.get();
  config.setDialectVersion("versioned", std::move(version));

  DialectWriter writer = makeWriter(3);
  EXPECT_EQ(writer.getBytecodeVersion(), 3);
  FailureOr<const DialectVersion *> found = writer.getDialectVersion("versioned");
  ASSERT_TRUE(succeeded(found));
  EXPECT_EQ(*found, stored);
  EXPECT_TRUE(failed(writer.getDialectVersion("missing")));
  // Asking for versions, found or missing, emits no bytes.
  EXPECT_EQ(written(), Bytes{});
}

} // namespace
