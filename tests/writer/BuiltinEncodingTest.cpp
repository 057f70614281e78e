/*
 * Checks byte by byte how the builtin dialect encodes its attributes and types. A test first
 * builds operations that refer to the values and numbers them; the encoder then runs through a
 * fresh writer, and its bytes are compared with bytes spelled out by hand. Numbering has to come
 * first because nested values are written as numbers. Some tests also write a whole file and
 * decode it, to see that the same bytes, or the printed form where the encoder declines, arrive
 * there.
 */
#include "helpers/CapturedWrite.h"
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"
#include "helpers/RecordingOstream.h"

#include "helpers/PrintedText.h"

#include "numbering/NumberingFixture.h"
#include "writer/DialectWriter.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/StringSectionBuilder.h"

#include "quor/IR/BytecodeDialectInterface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using namespace quor::bytecode::detail;

namespace {

using Bytes = std::vector<uint8_t>;

/// The one-byte varint of a number below 128.
uint8_t small(uint64_t value) {
  EXPECT_LT(value, 128u);
  // The low bit set marks a one-byte varint and the value sits above it, so 7 becomes 0x0F and 14
  // becomes 0x1D. From 128 on the shifted value no longer fits the byte.
  return static_cast<uint8_t>((value << 1) | 1);
}

// What one encoder call returned and wrote. Equality covers both, so an encoder that declines
// after writing some bytes does not match `kDeclined`.
struct Encoded {
  bool succeeded;
  Bytes bytes;
  bool operator==(const Encoded &) const = default;
};

void PrintTo(const Encoded &encoded, std::ostream *os) {
  *os << (encoded.succeeded ? "success: " : "failure: ") << toHex(encoded.bytes);
}

Encoded wrote(Bytes bytes) { return {true, std::move(bytes)}; }
const Encoded kDeclined = {false, {}};

/// The bytes of an entry of the attribute or type table.
Bytes entryBytes(const tool::BytecodeFile &file, const tool::AttrTypeEntry &entry) {
  std::span<const uint8_t> bytes = file.slice(entry.bytes);
  return Bytes(bytes.begin(), bytes.end());
}

/// Runs the builtin dialect's encoders against the writer's own numbering
/// and final writer.
class BuiltinEncodingTest : public NumberingFixture {
protected:
  /// Numbers a root whose operations refer to each payload and, through one
  /// more operation's results, to each type.
  void numberPayloads(ArrayRef<Attribute> payloads, ArrayRef<Type> types = {}) {
    Operation *root = rootWithPayloads(payloads);
    // Types reach the numbering as results of one extra operation in the root's body; the
    // operation is left out when there are none.
    if (!types.empty())
      addOp(&root->getRegion(0).front(), {}, types);
    numberIR(root);
  }

  const BytecodeDialectInterface &builtinInterface() {
    auto *iface = context.getLoadedDialect<BuiltinDialect>()
                      ->getRegisteredInterface<BytecodeDialectInterface>();
    EXPECT_NE(iface, nullptr);
    return *iface;
  }

  /// What the encoder writes through a fresh final writer whose string table
  /// already holds `presetStrings` strings. Every reference it writes must
  /// have been numbered by the numbering run.
  Encoded encode(const std::function<LogicalResult(DialectWriter &)> &write,
                 unsigned presetStrings = 0) {
    EncodingEmitter emitter;
    StringSectionBuilder strings;
    // The strings are all stored before the first is inserted, so they do not move while the table
    // is in use.
    std::vector<std::string> preset;
    for (unsigned i = 0; i < presetStrings; ++i)
      preset.push_back("preset" + std::to_string(i));
    // Fills indexes 0 to `presetStrings - 1`, so the first new string the encoder adds gets the
    // index `presetStrings`.
    for (const std::string &str : preset)
      strings.insert(str);
    EncodingFailure encodingFailure;
    DialectWriter writer(6, emitter, *state, strings, config.getDialectVersionMap(),
                         encodingFailure);
    // The qualification is needed because the variable being declared hides the function of the
    // same name.
    bool succeeded = quor::succeeded(write(writer));
    // Declining is an ordinary result and differs from an encoding failure, so this must hold even
    // for values the encoder turns down.
    EXPECT_FALSE(encodingFailure.hasFailed()) << encodingFailure.getMessage();
    RecordingOstream os;
    emitter.writeTo(os);
    return {succeeded, os.bytes};
  }
  Encoded encode(Attribute attr, unsigned presetStrings = 0) {
    return encode([&](DialectWriter &w) { return builtinInterface().writeAttribute(attr, w); },
                  presetStrings);
  }
  Encoded encode(Type type) {
    return encode([&](DialectWriter &w) { return builtinInterface().writeType(type, w); });
  }

  /// The one-byte varints of numbers the numbering gave.
  uint8_t a(Attribute attr) { return small(state->getNumber(attr)); }
  uint8_t t(Type type) { return small(state->getNumber(type)); }
  // An optional reference keeps its lowest bit for presence, below the number: attribute 3 gives
  // (3 << 1) | 1 = 7, written as 0x0F. An absent one is 0, written as 0x01.
  uint8_t optional(Attribute attr) { return small((state->getNumber(attr) << 1) | 1); }

  Type i8() { return builder.getI8Type(); }
  Type f32() { return builder.getF32Type(); }
  Type index() { return builder.getIndexType(); }
};

// One attribute with the bytes it should give. `expected` is a function because it asks for
// numbers that exist just after the numbering has run, while the table is built before it.
struct AttributeCase {
  const char *name;
  Attribute attr;
  std::function<Bytes()> expected;
};

TEST_F(BuiltinEncodingTest, AttributeCodesAndFields) {
  Type i1 = builder.getI1Type(), i16 = builder.getI16Type(), i32 = builder.getI32Type();
  Type si8 = builder.getIntegerType(8, IntegerType::Signed);
  Type i128 = builder.getIntegerType(128);
  Type f16 = builder.getF16Type(), f80 = builder.getF80Type();
  Attribute unit = builder.getUnitAttr(), str = builder.getStringAttr("s");
  AsmDialectResourceHandle handle =
      context.getLoadedDialect<BuiltinDialect>()->getOrCreateResource("w");
  FileLineColLoc fileLoc = builder.getFileLineColLoc("f.q", 3, 7);
  NameLoc nameLoc = builder.getNameLoc("n");

  // The first byte is the varint of the kind's code: 0x01 is code 0 and 0x1B code 13. Each
  // encoding starts with an empty string table, so string indexes count from 0 within a case. The
  // dictionary is given as "b", "a" but written in name order, so "a" takes index 0 and "b" index
  // 1.
  const AttributeCase cases[] = {
      {"string", str,
       [&] {
         // Code 0, then string index 0.
         return Bytes{0x01, 0x01};
       }},
      {"7 : i32", builder.getI32IntegerAttr(7),
       [&] {
         // The value is zigzag coded, which doubles a non-negative number: 7 becomes 14, and its
         // varint is 0x1D.
         return Bytes{0x03, t(i32), 0x1D};
       }},
      // Up to 8 bits the value is one raw byte.
      {"-1 : si8", builder.getIntegerAttr(si8, -1),
       [&] {
         return Bytes{0x03, t(si8), 0xFF};
       }},
      {"true", builder.getBoolAttr(true),
       [&] {
         return Bytes{0x03, t(i1), 0x01};
       }},
      // Narrower than 64 bits the value is zero-extended: 65535, not -1.
      {"-1 : i16", builder.getIntegerAttr(i16, -1),
       [&] {
         // Zigzag turns 65535 into 131070, which needs three bytes: (131070 << 3) | 4 is 0x0FFFF4,
         // stored low byte first.
         return Bytes{0x03, t(i16), 0xF4, 0xFF, 0x0F};
       }},
      {"9 : index", builder.getIndexAttr(9),
       [&] {
         // An index value takes the zigzag path too: 9 becomes 18, written as 0x25.
         return Bytes{0x03, t(index()), 0x25};
       }},
      {"-1 : i128", builder.getIntegerAttr(i128, -1),
       [&] {
         // Above 64 bits the number of 64-bit words comes first, 2 as 0x05. Each word is all ones,
         // or -1 as a signed number, whose zigzag form is 1, written as 0x03.
         return Bytes{0x03, t(i128), 0x05, 0x03, 0x03};
       }},
      {"1.0 : f32", builder.getF32FloatAttr(1.0f),
       [&] { return Bytes{0x05, t(f32()), 0x10, 0x00, 0x00, 0xE0, 0x0F}; }},
      {"1.0 : f16", FloatAttr::get(f16, APFloat(APFloat::IEEEhalf(), APInt(16, 0x3C00))),
       [&] {
         // A float is written through its bit pattern as an integer: 0x3C00 doubles to 0x7800, and
         // (0x7800 << 3) | 4 is 0x03C004, low byte first.
         return Bytes{0x05, t(f16), 0x04, 0xC0, 0x03};
       }},
      {"1.0 : f80",
       FloatAttr::get(
           f80, APFloat(APFloat::x87DoubleExtended(), APInt(80, {0x8000000000000000, 0x3FFF}))),
       [&] {
         // Two words again. The low word has just its top bit set, and zigzag turns it into 64
         // ones: a 0x00 prefix and eight raw bytes. The high word 0x3FFF doubles to 0x7FFE, giving
         // the last three bytes.
         return Bytes{0x05, t(f80), 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF,   0xFF, 0xFF, 0xF4, 0xFF, 0x03};
       }},
      {"unit", unit, [&] { return Bytes{0x07}; }},
      {"array", builder.getArrayAttr({unit, str}),
       [&] {
         // The count 2 is written as 0x05, followed by the attribute numbers in array order.
         return Bytes{0x09, 0x05, a(unit), a(str)};
       }},
      {"empty array", builder.getArrayAttr({}),
       [&] {
         return Bytes{0x09, 0x01};
       }},
      // Names are strings of the string table, values attribute numbers.
      {"dictionary",
       builder.getDictionaryAttr({builder.getNamedAttr("b", str), builder.getNamedAttr("a", unit)}),
       [&] { return Bytes{0x0B, 0x05, 0x01, a(unit), 0x03, a(str)}; }},
      {"type", builder.getTypeAttr(f32()),
       [&] {
         return Bytes{0x0D, t(f32())};
       }},
      {"symbol",
       builder.getSymbolRefAttr("root", {builder.getStringAttr("x"), builder.getStringAttr("y")}),
       [&] {
         // The root name is string 0, then come the count of nested names, 2, and their strings 1
         // and 2. The names are written as strings and not as attribute numbers.
         return Bytes{0x0F, 0x01, 0x05, 0x03, 0x05};
       }},
      {"dense_resource", DenseResourceElementsAttr::get(i8(), handle),
       [&] { return Bytes{0x11, small(state->getNumber(handle)), t(i8())}; }},
      {"unknown location", unknownLoc(), [&] { return Bytes{0x13}; }},
      {"file location", fileLoc, [&] { return Bytes{0x15, 0x01, 0x07, 0x0F}; }},
      {"name location", builder.getNameLoc("n", fileLoc),
       [&] { return Bytes{0x17, 0x01, a(fileLoc)}; }},
      {"name location without a child", nameLoc,
       [&] { return Bytes{0x17, 0x01, a(unknownLoc())}; }},
      {"call site", builder.getCallSiteLoc(nameLoc, fileLoc),
       [&] { return Bytes{0x19, a(nameLoc), a(fileLoc)}; }},
      {"fused", builder.getFusedLoc({fileLoc, nameLoc}),
       [&] { return Bytes{0x1B, 0x01, 0x05, a(fileLoc), a(nameLoc)}; }},
      {"fused with metadata", builder.getFusedLoc({unknownLoc()}, str),
       [&] { return Bytes{0x1B, optional(str), 0x03, a(unknownLoc())}; }},
  };
  std::vector<Attribute> payloads;
  for (const AttributeCase &c : cases)
    payloads.push_back(c.attr);
  // All cases share one numbering, so their numbers, and those of the values nested in them, have
  // to stay below 128 wherever `small` encodes them.
  numberPayloads(payloads);
  for (const AttributeCase &c : cases)
    EXPECT_EQ(encode(c.attr), wrote(c.expected())) << c.name;
}

TEST_F(BuiltinEncodingTest, TypeCodesAndFields) {
  Type i32 = builder.getI32Type();
  // As with the attributes, the expected bytes are computed late, because tuples and functions
  // contain type numbers.
  struct Case {
    const char *name;
    Type type;
    std::function<Bytes()> expected;
  } cases[] = {
      // (width << 2) | signedness; 32 << 2 is 128, a two-byte varint.
      {"i32", i32,
       [] {
         // The two-byte form is (128 << 2) | 2 = 0x0202, hence two equal bytes.
         return Bytes{0x01, 0x02, 0x02};
       }},
      {"si8", builder.getIntegerType(8, IntegerType::Signed),
       [] {
         // (8 << 2) | 1 is 33, and its one-byte varint is 67, or 0x43.
         return Bytes{0x01, 0x43};
       }},
      {"ui16", builder.getIntegerType(16, IntegerType::Unsigned),
       [] {
         // Unsigned is 2 in the low bits: (16 << 2) | 2 is 66, written as 133, or 0x85.
         return Bytes{0x01, 0x85};
       }},
      {"si16777215", builder.getIntegerType(IntegerType::kMaxWidth, IntegerType::Signed),
       [] {
         // The widest integer gives (16777215 << 2) | 1 = 0x3FFFFFD, which needs the four-byte
         // form: shifted left by 4 with 8 added it is 0x3FFFFFD8, low byte first.
         return Bytes{0x01, 0xD8, 0xFF, 0xFF, 0x3F};
       }},
      {"index", index(), [] { return Bytes{0x03}; }},
      {"none", builder.getNoneType(), [] { return Bytes{0x05}; }},
      {"f16", builder.getF16Type(), [] { return Bytes{0x07}; }},
      {"bf16", builder.getBF16Type(), [] { return Bytes{0x09}; }},
      {"f32", f32(), [] { return Bytes{0x0B}; }},
      {"f64", builder.getF64Type(), [] { return Bytes{0x0D}; }},
      {"f80", builder.getF80Type(), [] { return Bytes{0x0F}; }},
      {"f128", builder.getF128Type(), [] { return Bytes{0x11}; }},
      {"tuple", builder.getTupleType({i32, f32()}),
       [&] {
         // The element count 2 is followed by type numbers. The function type below has two such
         // lists, first inputs and then results.
         return Bytes{0x13, 0x05, t(i32), t(f32())};
       }},
      {"empty tuple", builder.getTupleType({}),
       [] {
         return Bytes{0x13, 0x01};
       }},
      {"function", builder.getFunctionType({i32}, {f32(), index()}),
       [&] { return Bytes{0x15, 0x03, t(i32), 0x05, t(f32()), t(index())}; }},
  };
  std::vector<Type> types;
  for (const Case &c : cases)
    types.push_back(c.type);
  numberPayloads({}, types);
  for (const Case &c : cases)
    EXPECT_EQ(encode(c.type), wrote(c.expected())) << c.name;
}

TEST_F(BuiltinEncodingTest, ExamplesWithTheNumbersTheyAssume) {
  // Reference counts make i1 type 0 (four references), f32 type 1 (three)
  // and i32 type 2 (one, from 7 : i32).
  Type i1 = builder.getI1Type(), i32 = builder.getI32Type();
  Attribute seven = builder.getI32IntegerAttr(7);
  Attribute truth = builder.getBoolAttr(true);
  Attribute abc = builder.getStringAttr("abc");
  Attribute location = builder.getFileLineColLoc("a.q", 3, 7);
  // Each of the three i1 results is one reference and the boolean attribute adds the fourth; the
  // f32 results give three.
  numberPayloads({abc, seven, truth, location}, {i1, i1, i1, f32(), f32(), f32()});
  // The literal bytes below hold just for these numbers, so a different numbering ends the test
  // here and does not show up as a wrong encoding.
  ASSERT_EQ(state->getNumber(i1), 0u);
  ASSERT_EQ(state->getNumber(i32), 2u);

  // With four strings present "abc" becomes string 4, and (4 << 1) | 1 is 0x09.
  EXPECT_EQ(encode(abc, /*presetStrings=*/4), wrote({0x01, 0x09}));
  // Type number 2 is written as 0x05, and the value 7 as 0x1D.
  EXPECT_EQ(encode(seven), wrote({0x03, 0x05, 0x1D}));
  EXPECT_EQ(encode(truth), wrote({0x03, 0x01, 0x01}));
  EXPECT_EQ(encode(location, /*presetStrings=*/1), wrote({0x15, 0x03, 0x07, 0x0F}));
  EXPECT_EQ(encode(i32), wrote({0x01, 0x02, 0x02}));
  EXPECT_EQ(encode(f32()), wrote({0x0B}));
}

TEST_F(BuiltinEncodingTest, NestedEntriesAreNumberedAndWrittenAsEntriesOfTheirOwn) {
  Attribute seven = builder.getI32IntegerAttr(7);
  Attribute list = builder.getArrayAttr({seven, builder.getStringAttr("x")});
  Attribute other = builder.getArrayAttr({seven});
  FileLineColLoc fileLoc = builder.getFileLineColLoc("f.q", 1, 1);
  Attribute dict = builder.getDictionaryAttr(
      {builder.getNamedAttr("a", list), builder.getNamedAttr("b", fileLoc)});
  // The dictionary is used five times, while `other` adds a second path to `seven`.
  numberPayloads({dict, dict, dict, dict, dict, other});

  // The encoder runs once per distinct entry: what the dictionary refers to
  // is counted once however often the dictionary is used.
  EXPECT_EQ(record(dict).refCount, 5u);
  EXPECT_EQ(record(list).refCount, 1u);
  EXPECT_EQ(record(fileLoc).refCount, 1u);
  // One reference comes from `list` and one from `other`; the five uses of the dictionary do not
  // multiply them.
  EXPECT_EQ(record(seven).refCount, 2u);
  EXPECT_EQ(record(builder.getStringAttr("x")).refCount, 1u);
  EXPECT_EQ(record(builder.getI32Type()).refCount, 1u);
  // Dictionary names and file names are strings, not string attributes.
  EXPECT_FALSE(isNumbered(builder.getStringAttr("a")));
  EXPECT_FALSE(isNumbered(builder.getStringAttr("f.q")));

  // The file holds every numbered entry as a custom entry of its own, in
  // number order; those without strings are exactly what the encoder writes
  // (string indexes depend on the file's whole string table).
  CapturedWrite write = captureWrite(roots.back().get(), config);
  ASSERT_TRUE(write.succeeded);
  std::optional<tool::BytecodeFile> file = decodeFile(write.bytes);
  ASSERT_TRUE(file);
  // Equal table sizes let the numbers in `state` serve as indexes into the decoded tables below.
  ASSERT_EQ(file->attributes.size(), state->getAttributes().size());
  ASSERT_EQ(file->types.size(), state->getTypes().size());
  // Entries of the builtin dialect must all be custom here; those of other dialects are exempt.
  for (const auto *table : {&file->attributes, &file->types})
    for (const tool::AttrTypeEntry &entry : *table)
      EXPECT_TRUE(entry.custom || entry.dialect != dialectRecord("builtin")->number);
  for (Attribute attr : {list, other, seven})
    EXPECT_EQ(entryBytes(*file, file->attributes[state->getNumber(attr)]), encode(attr).bytes);
  EXPECT_EQ(entryBytes(*file, file->types[state->getNumber(builder.getI32Type())]),
            encode(builder.getI32Type()).bytes);
}

TEST_F(BuiltinEncodingTest, ANameLocationWithoutAChildNumbersTheUnknownLocation) {
  Location loc = builder.getFileLineColLoc("f.q", 1, 1);
  // Builds its own root and gives each operation the file location `loc`, so that a reference to
  // the unknown location can come just from a payload.
  auto numberUnknownLocRefs = [&](ArrayRef<Attribute> payloads) {
    // The second call would otherwise still have the insertion point inside the first root's body.
    builder.clearInsertionPoint();
    Operation *root = GenericOp::create(builder, loc, {}, {}, {}, 1);
    roots.emplace_back(root);
    Block *body = addBlock(root);
    for (Attribute payload : payloads) {
      builder.setInsertionPointToEnd(body);
      PropsProperties properties;
      properties.payload = payload;
      PropsOp::create(builder, loc, properties);
    }
    numberIR(root);
    // The record is looked up just for a numbered attribute; an unnumbered one counts as zero
    // references.
    return isNumbered(unknownLoc()) ? record(unknownLoc()).refCount : 0u;
  };
  EXPECT_EQ(numberUnknownLocRefs({builder.getNameLoc("n", loc)}), 0u);
  // The encoder writes the unknown location's number for a missing child, so the numbering has to
  // have met it even though the payload does not mention it.
  EXPECT_EQ(numberUnknownLocRefs({builder.getNameLoc("n")}), 1u);
}

TEST_F(BuiltinEncodingTest, KindsWithoutACompactFormKeepThePrintedForm) {
  StringAttr builtinNamespace = builder.getStringAttr("builtin");
  Attribute opaqueAttr = OpaqueAttr::get(builtinNamespace, "body");
  Type opaqueType = OpaqueType::get(builtinNamespace, "type body");
  // Written with the unknown location as its child, it would read back as a
  // name location without one.
  Attribute explicitUnknownChild = builder.getNameLoc("n", unknownLoc());
  // Read back, the reference would name a builtin resource.
  Attribute foreignResource =
      DenseResourceElementsAttr::get(i8(), getResourceDialect(context).getOrCreateHandle("r"));
  numberPayloads({opaqueAttr, explicitUnknownChild, foreignResource}, {opaqueType});

  // `kDeclined` also demands that nothing was written: bytes left by a declined encoder would
  // stand in front of the printed form.
  for (Attribute attr : {opaqueAttr, explicitUnknownChild, foreignResource})
    EXPECT_EQ(encode(attr), kDeclined) << textOf(attr);
  EXPECT_EQ(encode(opaqueType), kDeclined);

  CapturedWrite write = captureWrite(roots.back().get(), config);
  ASSERT_TRUE(write.succeeded);
  std::optional<tool::BytecodeFile> file = decodeFile(write.bytes);
  ASSERT_TRUE(file);
  // A printed entry is marked as not custom and holds the text followed by one zero byte, which is
  // part of the entry's length.
  auto expectPrinted = [&](const tool::AttrTypeEntry &entry, const std::string &text) {
    EXPECT_FALSE(entry.custom) << text;
    Bytes bytes = entryBytes(*file, entry);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text + '\0');
  };
  expectPrinted(file->attributes[state->getNumber(opaqueAttr)], "#builtin<\"body\">");
  expectPrinted(file->attributes[state->getNumber(explicitUnknownChild)], "loc(\"n\"(unknown))");
  expectPrinted(file->attributes[state->getNumber(foreignResource)], "dense_resource<r> : i8");
  expectPrinted(file->types[state->getNumber(opaqueType)], "!builtin<\"type body\">");
  // The printed reference still brings its resource into the file, under
  // the dialect that owns it.
  EXPECT_TRUE(state->lookupNumber(getResourceDialect(context).getOrCreateHandle("r")));
}

TEST_F(BuiltinEncodingTest, ADenseResourceReachesTheResourceSectionThroughItsHandle) {
  auto *builtin = context.getLoadedDialect<BuiltinDialect>();
  AsmDialectResourceHandle handle = builtin->getOrCreateResource("w");
  // The length is given explicitly, so the blob is two bytes; the last argument is its alignment,
  // 1.
  builtin->setBlob(handle, {"\xAA\xBB", 2}, 1);
  Attribute resource = DenseResourceElementsAttr::get(i8(), handle);

  // Numbering offers the entry to the encoder, which writes the handle; no
  // printing is needed to find the resource.
  numberPayloads({resource});
  const DialectNumbering *builtinRecord = dialectRecord("builtin");
  ASSERT_NE(builtinRecord, nullptr);
  // The handle must be recorded once, under the dialect that owns it.
  EXPECT_EQ(builtinRecord->referencedResources.size(), 1u);
  EXPECT_TRUE(builtinRecord->referencedResources.contains(handle));
  EXPECT_EQ(encode(resource), wrote({0x11, small(state->getNumber(handle)), t(i8())}));

  CapturedWrite write = captureWrite(roots.back().get(), config);
  ASSERT_TRUE(write.succeeded);
  std::optional<tool::BytecodeFile> file = decodeFile(write.bytes);
  ASSERT_TRUE(file);
  // No external groups; the builtin dialect's group: one blob entry.
  Bytes offsets = sectionContent(*file, tool::SectionId::ResourceOffsets);
  ASSERT_EQ(offsets.size(), 6u);
  // The first three bytes are the count of external groups, 0 as 0x01, the dialect's number, and
  // its entry count, 1 as 0x03.
  EXPECT_EQ(Bytes(offsets.begin(), offsets.begin() + 3),
            (Bytes{0x01, small(builtinRecord->number), 0x03}));
  EXPECT_EQ(offsets.back(), 0x00);
  // The data starts with the alignment 1 as 0x03 and the size 2 as 0x05; at alignment 1 the blob
  // follows without padding.
  EXPECT_EQ(toHex(sectionContent(*file, tool::SectionId::ResourceData)), "03 05 AA BB");
}

TEST_F(BuiltinEncodingTest, TheBuiltinDialectWritesNoVersionRecord) {
  numberPayloads({});
  // `writeVersion` returns nothing, so the lambda reports success itself and the check rests on
  // the byte list being empty.
  EXPECT_EQ(encode([&](DialectWriter &w) {
              builtinInterface().writeVersion(w);
              return success();
            }),
            wrote({}));
}

} // namespace
