/*
 * Checks how compact entries of the builtin dialect turn into text, and which fault a malformed
 * entry reports. Each test lists raw entry bytes, fileWith wraps them in a whole bytecode file,
 * and textsOf decodes that file with the default decoders and returns the texts, attributes first
 * and types after them. Entries name strings, types and other attributes by index, so the expected
 * texts depend on the order of kStrings and kTypes and on the unknown location being attribute 0.
 * The malformed cases also call decodeBuiltinEntry directly, because a full decode shows only that
 * the text is absent.
 */
#include "BuiltinEntryDecoder.h"
#include "BytecodeAssembler.h"
#include "BytecodeDecoder.h"

#include <gtest/gtest.h>

using namespace quor::tool;
using namespace quor::tool::testing;

namespace {

/// The strings of the files below, in table order.
const std::vector<std::string> kStrings = {"builtin", "module", "abc", "odd name",
                                           "f.q",     "b",      "a",   "w"};

/// An empty module whose attributes are the unknown location (#0) followed
/// by `attributes`, and whose types are `types`: compact builtin entries. The
/// builtin dialect has the resources "w" (number 0) and "odd name" (1); an
/// external group, which resource numbers skip, comes first.
Bytes fileWith(const std::vector<Bytes> &attributes, const std::vector<Bytes> &types = {}) {
  // The dialect table and IR keep their presets, which name strings 0 and 1 and attribute 0. So
  // "builtin" and "module" must stay first in the string table, and the location must stay
  // attribute 0.
  FileParts parts;
  parts.strings = stringTable(kStrings);
  // The counts of attributes and types come first, then a group of dialect 0 with its entry count.
  // The last varint is the unknown location: size 1 with the flag set.
  parts.attrTypeOffsets = varint(attributes.size() + 1) + varint(types.size()) + varint(0) +
                          varint(attributes.size() + 1) + varint(1, true);
  parts.attrTypeData = {0x13};
  for (const Bytes &entry : attributes) {
    // The flag marks a compact encoding; printed text, as in the preset file, has it clear. Sizes
    // and data must be appended in the same order, since an entry's place in the data follows from
    // the sizes before it.
    parts.attrTypeOffsets = parts.attrTypeOffsets + varint(entry.size(), true);
    parts.attrTypeData = parts.attrTypeData + entry;
  }
  // Types follow all the attributes in a group of their own, whose header is written only when
  // there are types to count.
  if (!types.empty())
    parts.attrTypeOffsets = parts.attrTypeOffsets + varint(0) + varint(types.size());
  for (const Bytes &entry : types) {
    parts.attrTypeOffsets = parts.attrTypeOffsets + varint(entry.size(), true);
    parts.attrTypeData = parts.attrTypeData + entry;
  }
  // External group "abc" with the boolean "b"; builtin group with the
  // declarations "w" and "odd name".
  parts.resourceOffsets = varint(1) + varint(2) + varint(1) + varint(5) + varint(1) + Bytes{0x01} +
                          varint(0) + varint(2) + varint(7) + varint(0) + Bytes{0x00} + varint(3) +
                          varint(0) + Bytes{0x00};
  // This is the value of the external boolean; the two declarations have size 0 and take no data.
  parts.resourceData = {0x01};
  return assemble(parts).bytes;
}

using Texts = std::vector<std::optional<std::string>>;

/// The text of every attribute and then every type, as the dump decodes them.
Texts textsOf(const Bytes &bytes) {
  CustomEntryDecoderRegistry registry = defaultCustomEntryDecoders();
  DecodeResult result = decodeBytecode(bytes, {&registry});
  if (!result) {
    // A fatal assertion needs a function that returns void, so this one records the failure and
    // returns an empty list.
    ADD_FAILURE() << "offset " << result.error().offset << ": " << result.error().message;
    return {};
  }
  Texts texts;
  for (EntryKind kind : {EntryKind::Attribute, EntryKind::Type})
    for (size_t i = 0; i < result->entries(kind).size(); ++i) {
      std::optional<std::string_view> text = result->entryText(kind, i);
      // The text is copied because the view comes from a result that ends with this function.
      texts.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
    }
  return texts;
}

// Types used below: !0 i32, !1 ui128, !2 f32, !3 f64, !4 i1, !5 si8, !6 f80.
const std::vector<Bytes> kTypes = {{0x01, 0x02, 0x02}, {0x01, 0x0A, 0x08}, {0x0B}, {0x0D},
                                   {0x01, 0x09},       {0x01, 0x43},       {0x0F}};

// Numbers are varints, so a first byte of 0x03 is code 1, an integer. In {0x03, 0x01, 0x1D} the
// type is !0 (i32) and 0x1D holds 14, the zigzag form of 7. The i1 and si8 values are one raw byte
// instead. Wider than 64 bits, a word count precedes zigzag words, lowest first: words 0 and 1 of
// a ui128 give 2^64.
TEST(BuiltinEntryDecoderTest, ShowsEntriesAsTheirText) {
  struct Case {
    Bytes entry;
    const char *text;
  } cases[] = {
      {{0x01, 0x05}, "\"abc\""},
      {{0x03, 0x01, 0x1D}, "7 : i32"},
      // Narrower than 64 bits the value is zero-extended: the zigzag form of
      // 0xFFFFFFFF.
      {{0x03, 0x01, 0xD0, 0xFF, 0xFF, 0xFF, 0x3F}, "-1 : i32"},
      {{0x03, 0x09, 0x01}, "true"},
      {{0x03, 0x09, 0x00}, "false"},
      {{0x03, 0x0B, 0xFF}, "-1 : si8"},
      // Every bit of an unsigned 128-bit value.
      {{0x03, 0x03, 0x05, 0x03, 0x03}, "340282366920938463463374607431768211455 : ui128"},
      {{0x03, 0x03, 0x05, 0x01, 0x05}, "18446744073709551616 : ui128"},
      {{0x05, 0x05, 0x10, 0x00, 0x00, 0xE0, 0x0F}, "1.0 : f32"},
      // An infinity prints as its bit pattern.
      {{0x05, 0x05, 0x10, 0x00, 0x00, 0xE0, 0x1F}, "0x7F800000 : f32"},
      {{0x05, 0x07, 0x00, 0x34, 0x33, 0x33, 0x33, 0x33, 0x33, 0x73, 0x7F}, "0.1 : f64"},
      {{0x05, 0x0D, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF4, 0xFF, 0x03},
       "0x3FFF8000000000000000 : f80"},
      {{0x07}, "unit"},
      {{0x09, 0x05, 0x01, 0x03}, "[loc(unknown), \"abc\"]"},
      {{0x0B, 0x05, 0x0D, 0x03, 0x0B, 0x01}, "{a = \"abc\", b = loc(unknown)}"},
      {{0x0B, 0x03, 0x07, 0x03}, "{\"odd name\" = \"abc\"}"},
      {{0x0D, 0x05}, "type(f32)"},
      {{0x0F, 0x05, 0x05, 0x07, 0x0B}, "@abc::@\"odd name\"::@b"},
      {{0x11, 0x01, 0x01}, "dense_resource<w> : i32"},
      {{0x11, 0x03, 0x09}, "dense_resource<\"odd name\"> : i1"},
      {{0x13}, "loc(unknown)"},
      {{0x15, 0x09, 0x07, 0x0F}, "loc(\"f.q\":3:7)"},
      // The unknown child stands for none.
      {{0x17, 0x05, 0x01}, "loc(\"abc\")"},
      {{0x1B, 0x07, 0x03, 0x01}, "loc(fused<\"abc\">[unknown])"},
      {{0x1B, 0x01, 0x01}, "loc(fused[])"},
  };
  // The string "abc" becomes attribute 1, which the container and location cases refer to as 0x03.
  std::vector<Bytes> entries = {{0x01, 0x05}};
  for (const Case &c : cases)
    entries.push_back(c.entry);
  Texts texts = textsOf(fileWith(entries, kTypes));
  ASSERT_EQ(texts.size(), entries.size() + 1 + kTypes.size());
  // Texts 0 and 1 are the unknown location and the leading "abc", so case i is text i + 2.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(texts[i + 2], cases[i].text) << "case " << i;
}

// A location used as a child prints without a loc(...) wrapper of its own; only the outermost one
// has it.
TEST(BuiltinEntryDecoderTest, LocationsNestInsideLocations) {
  // #1 loc("f.q":3:7), #2 loc("abc"("f.q":3:7)), #3 callsite(#2 at #1).
  Texts texts =
      textsOf(fileWith({{0x15, 0x09, 0x07, 0x0F}, {0x17, 0x05, 0x03}, {0x19, 0x05, 0x03}}));
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], "loc(\"abc\"(\"f.q\":3:7))");
  EXPECT_EQ(texts[3], "loc(callsite(\"abc\"(\"f.q\":3:7) at \"f.q\":3:7))");
}

TEST(BuiltinEntryDecoderTest, TypesAndFunctionResults) {
  // An integer type packs its width above two signedness bits: 0x85 holds 66, which is 16 * 4 + 2,
  // hence ui16. Later entries refer to earlier ones by position, so 0x19 in the nested function
  // type is type 12, (i32) -> ui16. Inserting a type would shift these indices.
  Texts texts = textsOf(fileWith({}, {{0x01, 0x02, 0x02},
                                      {0x01, 0x85},
                                      {0x01, 0xD8, 0xFF, 0xFF, 0x3F},
                                      {0x03},
                                      {0x05},
                                      {0x07},
                                      {0x09},
                                      {0x0B},
                                      {0x0D},
                                      {0x0F},
                                      {0x11},
                                      {0x13, 0x05, 0x01, 0x03},
                                      {0x15, 0x03, 0x01, 0x03, 0x03}, // (i32) -> ui16
                                      {0x15, 0x01, 0x03, 0x19},       // () -> ((i32) -> ui16)
                                      {0x15, 0x01, 0x05, 0x01, 0x07}, // () -> (i32, index)
                                      {0x13, 0x01}}));
  // A single result prints bare unless it is itself a function type; that one, like a list of
  // several results, gets parentheses.
  EXPECT_EQ(texts, (Texts{"loc(unknown)", "i32", "ui16", "si16777215", "index", "none", "f16",
                          "bf16", "f32", "f64", "f80", "f128", "tuple<i32, ui16>", "(i32) -> ui16",
                          "() -> ((i32) -> ui16)", "() -> (i32, index)", "tuple<>"}));
}

TEST(BuiltinEntryDecoderTest, ReferencesWithoutTextLeaveTheEntryUndecoded) {
  // #1 refers to itself, #2 and #3 to each other, #4 to the cycle, and #5
  // heads a chain deeper than the decoding depth; the unknown location (#0)
  // keeps its text.
  std::vector<Bytes> entries = {
      {0x09, 0x03, 0x03}, {0x09, 0x03, 0x07}, {0x09, 0x03, 0x05}, {0x09, 0x03, 0x03}};
  // Entries #5 to #44 each become an array holding the next entry, 40 links in all, and the unit
  // attribute ends the chain as #45.
  for (uint64_t next = 6; next <= 45; ++next)
    entries.push_back(Bytes{0x09, 0x03} + varint(next));
  entries.push_back({0x07});
  Texts texts = textsOf(fileWith(entries));
  ASSERT_EQ(texts.size(), 46u);
  EXPECT_EQ(texts[0], "loc(unknown)");
  for (size_t i = 1; i <= 5; ++i)
    EXPECT_EQ(texts[i], std::nullopt) << i;
  EXPECT_EQ(texts[45], "unit");
  // The chain's own entries are not at fault: near its end, where few links remain, the reference
  // resolves.
  EXPECT_EQ(texts[44], "[unit]");
}

struct MalformedEntry {
  const char *name;
  Bytes entry;
  /// Where the fault is, from the start of the entry.
  uint64_t offset;
  // A part of the expected message; the test searches for it instead of comparing the whole.
  const char *message;
};

// The indices out of range sit just past the end: string 8 of 8, resource 2 of 2, attribute 3 of
// 3. For the i32 value 2^32, the varint holds 2^33, its zigzag form. The sign-extended case stores
// -1 as 0x03, which has all 64 bits set, while an i32 needs the zero-extended form.
TEST(BuiltinEntryDecoderTest, MalformedEntriesReportTheFaultAndHaveNoText) {
  const MalformedEntry cases[] = {
      {"unknown attribute code", {0x1D}, 0, "unknown builtin attribute code 14"},
      {"string out of range", {0x01, 0x11}, 1, "the string (index 8) is out of range (8 strings)"},
      {"truncated integer",
       {0x03, 0x01},
       2,
       "unexpected end of attribute 1 reading the integer's value"},
      {"i1 value 2", {0x03, 0x09, 0x02}, 2, "the integer's value does not fit in 1 bit"},
      {"i32 value 2^32",
       {0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
       2,
       "the integer's value does not fit in 32 bits"},
      {"i32 value sign-extended", {0x03, 0x01, 0x03}, 2, "does not fit in 32 bits"},
      {"integer of a float type",
       {0x03, 0x05, 0x01},
       1,
       "the integer's type f32 is not an integer"},
      {"float of an integer type", {0x05, 0x01, 0x01}, 1, "the float's type i32 is not a float"},
      {"leading zero word", {0x03, 0x03, 0x05, 0x03, 0x01}, 2, "has a leading zero word"},
      {"too many words", {0x03, 0x03, 0x07, 0x03, 0x03, 0x03}, 2, "has 3 words, not 1 to 2"},
      {"unsorted dictionary",
       {0x0B, 0x05, 0x0B, 0x01, 0x0D, 0x01},
       4,
       "not in strictly increasing order"},
      {"repeated dictionary name",
       {0x0B, 0x05, 0x0D, 0x01, 0x0D, 0x01},
       4,
       "not in strictly increasing order"},
      {"dictionary count past the end", {0x0B, 0x07, 0x0D, 0x01}, 1, "exceeds what the"},
      {"unknown resource",
       {0x11, 0x05, 0x01},
       1,
       "the resource handle (2) names no resource of the builtin dialect"},
      {"line past 32 bits",
       {0x15, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01},
       0,
       "does not fit in 32 bits"},
      {"name location with a string child",
       {0x17, 0x05, 0x05},
       2,
       "the location's child (attribute 2) is not a location"},
      {"metadata without its flag", {0x1B, 0x05, 0x01}, 1, "neither absent nor an attribute"},
      {"attribute out of range",
       {0x09, 0x03, 0x07},
       2,
       "an array element (index 3) is out of range (3 attributes)"},
  };
  for (const MalformedEntry &c : cases) {
    SCOPED_TRACE(c.name);
    // #1 is the malformed entry, #2 the string "abc".
    Bytes bytes = fileWith({c.entry, {0x01, 0x05}}, kTypes);
    // A bad entry does not fail the file; decoding succeeds and only this entry lacks text.
    EXPECT_EQ(textsOf(bytes)[1], std::nullopt);

    DecodeResult result = decodeBytecode(bytes);
    ASSERT_TRUE(result);
    CustomEntryDecoderRegistry registry = defaultCustomEntryDecoders();
    CustomEntryContext context(*result, registry);
    const AttrTypeEntry &entry = result->attributes[1];
    std::optional<DecodeError> error;
    // Starting the reader at the entry's own file offset makes the reported offset absolute, so
    // the expected one is the entry's start plus the case's offset.
    ByteReader reader(result->slice(entry.bytes), entry.bytes.offset, "attribute 1", error);
    EXPECT_EQ(decodeBuiltinEntry(EntryKind::Attribute, reader, context), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->offset, entry.bytes.offset + c.offset);
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
  }
}

TEST(BuiltinEntryDecoderTest, MalformedTypesHaveNoText) {
  // 0x01 holds 0, so the width is 0. 0x0F holds 7, which is width 1 with signedness 3. The tuple
  // asks for type 4, but the types end at 3.
  Texts texts = textsOf(fileWith({}, {{0x17}, {0x01, 0x01}, {0x01, 0x0F}, {0x13, 0x03, 0x09}}));
  // Unknown code; width 0; signedness 3; a tuple element out of range.
  EXPECT_EQ(texts, (Texts{"loc(unknown)", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

} // namespace
