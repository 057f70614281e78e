#include "BytecodeAssembler.h"
#include "BytecodeDecoder.h"

#include <gtest/gtest.h>

using namespace quor::tool;
using namespace quor::tool::testing;

namespace {

/// The empty module, plus custom attributes (from #1 on) and custom types of
/// the dialect "test".
Bytes fileWithCustomEntries(const std::vector<Bytes> &attributes, const std::vector<Bytes> &types) {
  FileParts parts;
  parts.strings = stringTable({"builtin", "module", "test"});
  parts.dialects = varint(2) + varint(0, false) + varint(2, false) + varint(1) + varint(0) +
                   varint(1) + varint(1, true);
  parts.attrTypeOffsets = varint(attributes.size() + 1) + varint(types.size()) + varint(0) +
                          varint(1) + varint(13, false);
  parts.attrTypeData = printed("loc(unknown)");
  auto addGroup = [&](const std::vector<Bytes> &entries) {
    if (entries.empty())
      return;
    parts.attrTypeOffsets = parts.attrTypeOffsets + varint(1) + varint(entries.size());
    for (const Bytes &entry : entries) {
      parts.attrTypeOffsets = parts.attrTypeOffsets + varint(entry.size(), true);
      parts.attrTypeData = parts.attrTypeData + entry;
    }
  };
  addGroup(attributes);
  addGroup(types);
  return assemble(parts).bytes;
}

/// A toy encoding: 0 v is the number v, 1 i refers to attribute i, 2 i to
/// type i. A reference without text shows as "?".
std::optional<std::string> decodeToy(EntryKind, ByteReader &reader, CustomEntryContext &context) {
  uint64_t code, operand;
  if (!reader.readVarInt(code, "the code") || !reader.readVarInt(operand, "the operand"))
    return std::nullopt;
  switch (code) {
  case 0:
    return "n" + std::to_string(operand);
  case 1:
    return "[" + context.attributeText(operand).value_or("?") + "]";
  case 2:
    return "<" + context.typeText(operand).value_or("?") + ">";
  }
  return std::nullopt;
}

std::vector<std::optional<std::string>>
texts(const Bytes &bytes, const CustomEntryDecoderRegistry &registry, EntryKind kind) {
  DecodeResult result = decodeBytecode(bytes, {&registry});
  if (!result) {
    ADD_FAILURE() << result.error().message;
    return {};
  }
  std::vector<std::optional<std::string>> out;
  for (size_t i = 0; i < result->entries(kind).size(); ++i) {
    std::optional<std::string_view> text = result->entryText(kind, i);
    out.push_back(text ? std::optional<std::string>(*text) : std::nullopt);
  }
  return out;
}

using Texts = std::vector<std::optional<std::string>>;

TEST(CustomEntryDecoderTest, DecodesEntriesAndResolvesReferences) {
  CustomEntryDecoderRegistry registry;
  registry.add("test", decodeToy);
  Bytes file = fileWithCustomEntries(
      {
          {0x01, 0x0F},       // #1: n7
          {0x05, 0x01},       // #2: the type !0
          {0x03, 0x01},       // #3: the printed #0
          {0x03, 0x09},       // #4: #4 itself, a cycle
          {0x03, 0x3F},       // #5: out of range
          {0x01, 0x03, 0xAA}, // #6: a byte the decoder leaves unread
          {0x07, 0x01},       // #7: a code the decoder refuses
      },
      {{0x03, 0x03}}); // !0: #1
  EXPECT_EQ(texts(file, registry, EntryKind::Attribute),
            (Texts{"loc(unknown)", "n7", "<[n7]>", "[loc(unknown)]", "[?]", "[?]", std::nullopt,
                   std::nullopt}));
  EXPECT_EQ(texts(file, registry, EntryKind::Type), (Texts{"[n7]"}));

  // Without a decoder for the dialect, custom entries have no text.
  CustomEntryDecoderRegistry other;
  other.add("builtin", decodeToy);
  EXPECT_EQ(texts(file, other, EntryKind::Type), (Texts{std::nullopt}));
}

TEST(CustomEntryDecoderTest, OnDemandDecodingIsBoundedInDepth) {
  // #1 refers to #2, which refers to #3, and so on up to #40: decoding #1
  // stops resolving after a fixed depth instead of recursing 40 levels.
  std::vector<Bytes> chain;
  for (uint64_t i = 2; i <= 40; ++i)
    chain.push_back(varint(1) + varint(i));
  chain.push_back({0x01, 0x01});
  CustomEntryDecoderRegistry registry;
  registry.add("test", decodeToy);
  Texts result = texts(fileWithCustomEntries(chain, {}), registry, EntryKind::Attribute);
  ASSERT_EQ(result.size(), 41u);
  ASSERT_TRUE(result[1]);
  EXPECT_NE(result[1]->find('?'), std::string::npos);
  EXPECT_EQ(result[40], "n0");
  EXPECT_EQ(result[39], "[n0]");
}

} // namespace
