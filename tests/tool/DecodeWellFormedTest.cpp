/*
 * Decodes hand-built byte sequences and checks the flat tables that result: sections, strings,
 * names, operations, regions, blocks and numbers. The two empty-module tests spell out whole files
 * byte by byte and so pin offsets too; the others fill in FileParts, mostly starting from
 * testDialectParts, wrap the IR with moduleHolding and let assemble lay out the sections. Each
 * test decodes through decodeOrFail and follows index ranges from one table into the next.
 * Operations are listed in the order their bytes are read, a parent before what it holds, so the
 * expected indices depend on how a test concatenates its pieces.
 */
#include "BytecodeAssembler.h"
#include "BytecodeDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor::tool;
using namespace quor::tool::testing;
using ::testing::ElementsAre;

namespace {

// ADD_FAILURE records the error and lets the function go on to return a value; the fatal ASSERT
// macros need a void function. The caller continues with an empty file, so only a fatal size check
// of its own stops it before indexing.
BytecodeFile decodeOrFail(const Bytes &bytes) {
  DecodeResult result = decodeBytecode(bytes);
  if (!result) {
    ADD_FAILURE() << "offset " << result.error().offset << ": " << result.error().message;
    return {};
  }
  return std::move(*result);
}

std::vector<uint64_t> numbers(const BytecodeFile &file, IndexRange range) {
  auto span = file.numbersIn(range);
  return {span.begin(), span.end()};
}

// The values are indices into a file-wide table, and the owner decides which: an operation's
// regions index file.regions, a region's blocks index file.blocks.
std::vector<uint64_t> children(const BytecodeFile &file, IndexRange range) {
  auto span = file.childrenIn(range);
  return {span.begin(), span.end()};
}

// Lists top-level sections in file order; the nested section 4 around the root's region does not
// appear as a second 4.
std::vector<unsigned> sectionIds(const BytecodeFile &file) {
  std::vector<unsigned> ids;
  for (const SectionInfo &section : file.sections)
    ids.push_back(section.id);
  return ids;
}

TEST(DecodeWellFormedTest, EmptyModuleAtVersion6) {
  // A small number n is one byte, 2n + 1, and a number with a flag is first packed as 2n + flag.
  // So 0x0D is version 6; the 0x07 that ends the dialect section is 3, string 1 with the
  // registered flag set; and 0x35 is 26, 13 bytes with the custom flag clear. String lengths run
  // from the last string to the first: 0x0F is 7 for "module" and 0x11 is 8 for "builtin",
  // terminators included.
  const Bytes bytes = {0x51, 0x55, 0xEF, 0x52, 0x0D, 'q', 0x00,
                       // Dialects: builtin (string 0); one registered name "module" (string 1).
                       0x01, 0x0D, 0x03, 0x01, 0x03, 0x01, 0x03, 0x07,
                       // Attribute offsets: one attribute of dialect 0, printed, 13 bytes.
                       0x03, 0x0B, 0x03, 0x01, 0x01, 0x03, 0x35,
                       // Attribute data.
                       0x02, 0x1B, 'l', 'o', 'c', '(', 'u', 'n', 'k', 'n', 'o', 'w', 'n', ')', 0x00,
                       // IR: the isolated root with its region in a nested section.
                       0x04, 0x15, 0x05, 0x01, 0x10, 0x01, 0x07, 0x04, 0x07, 0x03, 0x01, 0x01,
                       // No resources.
                       0x06, 0x03, 0x01, 0x05, 0x01,
                       // Strings.
                       0x00, 0x25, 0x05, 0x0F, 0x11, 'b', 'u', 'i', 'l', 't', 'i', 'n', 0x00, 'm',
                       'o', 'd', 'u', 'l', 'e', 0x00,
                       // No properties.
                       0x08, 0x03, 0x01};
  BytecodeFile file = decodeOrFail(bytes);
  EXPECT_EQ(file.version, 6u);
  EXPECT_EQ(file.text(file.producer), "q");
  EXPECT_THAT(sectionIds(file), ElementsAre(1, 3, 2, 4, 6, 5, 0, 8));
  // Four magic bytes, the version byte and "q" with its terminator come first; the section's id
  // and length then take one byte each, so its content starts at 9.
  EXPECT_EQ(file.sections[0].headerOffset, 7u);
  EXPECT_EQ(file.sections[0].content.offset, 9u);
  EXPECT_EQ(file.sections[0].content.size, 6u);
  ASSERT_EQ(file.strings.size(), 2u);
  EXPECT_EQ(file.string(0), "builtin");
  EXPECT_EQ(file.string(1), "module");
  ASSERT_EQ(file.dialects.size(), 1u);
  EXPECT_FALSE(file.dialects[0].versionRecord);
  ASSERT_EQ(file.operationNames.size(), 1u);
  EXPECT_EQ(file.operationName(0), "builtin.module");
  EXPECT_EQ(file.operationNames[0].registered, true);
  ASSERT_EQ(file.attributes.size(), 1u);
  EXPECT_FALSE(file.attributes[0].custom);
  EXPECT_EQ(file.entryText(EntryKind::Attribute, 0), "loc(unknown)");
  EXPECT_TRUE(file.types.empty());

  ASSERT_EQ(file.operations.size(), 1u);
  const OperationRecord &root = file.operations[0];
  // The IR content starts at 39 with the block header 0x05, one operation without arguments, so
  // the root begins one byte later.
  EXPECT_EQ(root.offset, 40u);
  EXPECT_EQ(root.fieldMask, 0x10);
  EXPECT_TRUE(root.isolated);
  EXPECT_TRUE(root.regionsInSection);
  ASSERT_THAT(children(file, root.regions), ElementsAre(0));
  EXPECT_EQ(file.regions[0].valueCount, 0u);
  ASSERT_THAT(children(file, file.regions[0].blocks), ElementsAre(0));
  EXPECT_EQ(file.blocks[0].operations.size, 0u);
  EXPECT_TRUE(file.resourceGroups.empty());
  EXPECT_TRUE(file.properties.empty());
}

TEST(DecodeWellFormedTest, EmptyModuleAtVersion0) {
  // The name entry 0x03 is the plain string index 1, with no flag packed in, so `registered` stays
  // false. The IR section has 8 bytes instead of 10 because the nested section's id and length are
  // absent.
  const Bytes bytes = {0x51, 0x55, 0xEF, 0x52, 0x01, 0x00,
                       // The dialect is a bare name index; names have no total and no flag.
                       0x01, 0x0B, 0x03, 0x01, 0x01, 0x03, 0x03, 0x03, 0x0B, 0x03, 0x01, 0x01, 0x03,
                       0x35, 0x02, 0x1B, 'l', 'o', 'c', '(', 'u', 'n', 'k', 'n', 'o', 'w', 'n', ')',
                       0x00,
                       // The isolated root's region follows directly.
                       0x04, 0x11, 0x05, 0x01, 0x10, 0x01, 0x07, 0x03, 0x01, 0x01, 0x06, 0x03, 0x01,
                       0x05, 0x01, 0x00, 0x25, 0x05, 0x0F, 0x11, 'b', 'u', 'i', 'l', 't', 'i', 'n',
                       0x00, 'm', 'o', 'd', 'u', 'l', 'e', 0x00};
  BytecodeFile file = decodeOrFail(bytes);
  EXPECT_EQ(file.version, 0u);
  EXPECT_EQ(file.text(file.producer), "");
  EXPECT_THAT(sectionIds(file), ElementsAre(1, 3, 2, 4, 6, 5, 0));
  ASSERT_EQ(file.operationNames.size(), 1u);
  EXPECT_EQ(file.operationName(0), "builtin.module");
  EXPECT_FALSE(file.operationNames[0].registered);
  ASSERT_EQ(file.operations.size(), 1u);
  EXPECT_TRUE(file.operations[0].isolated);
  EXPECT_FALSE(file.operations[0].regionsInSection);
  EXPECT_EQ(file.blocks.size(), 1u);
}

/// Strings, dialects, names, one location and the type "i32" for the IR tests.
FileParts testDialectParts() {
  FileParts parts;
  parts.strings = stringTable({"builtin", "module", "test", "func", "use", "scope"});
  // builtin and test; names builtin.module, then test.func, test.use, test.scope.
  parts.dialects = varint(2) + varint(0, false) + varint(2, false) + varint(4) + varint(0) +
                   varint(1) + varint(1, true) + varint(1) + varint(3) + varint(3, false) +
                   varint(4, false) + varint(5, false);
  // One attribute and one type, each in a group of dialect 0. The sizes count the terminating
  // zero, 13 and 4, and must match the order and lengths of the entries in attrTypeData.
  parts.attrTypeOffsets = varint(1) + varint(1) + varint(0) + varint(1) + varint(13, false) +
                          varint(0) + varint(1) + varint(4, false);
  parts.attrTypeData = printed("loc(unknown)") + printed("i32");
  return parts;
}

// Positions in the operation-name table, counted across the dialect groups, so they must follow
// the order of names in testDialectParts.
constexpr uint64_t kModule = 0, kFunc = 1, kUse = 2, kScope = 3;

/// The root module, isolated, holding `regionContent` in a nested section.
Bytes moduleHolding(const Bytes &regionContent) {
  return Bytes{0x05} + varint(kModule) + Bytes{0x10} + varint(0) + varint(1, true) +
         section(4, regionContent);
}

// An isolated region numbers its values from 0 again, while one that is not isolated continues
// after the values of the region around it. Block arguments are numbered before results.
TEST(DecodeWellFormedTest, ValueNumbersFollowIsolationAndNesting) {
  // test.func, isolated: one region whose block has two arguments and one
  // test.use(%1, %0) defining %2.
  Bytes funcRegion = varint(1) + varint(3) + varint(1, true) + varint(2) + varint(0, false) +
                     varint(0, false) + Bytes{0x00} + varint(kUse) + Bytes{0x06} + varint(0) +
                     varint(1) + varint(0) + varint(2) + varint(1) + varint(0);
  Bytes func = varint(kFunc) + Bytes{0x10} + varint(0) + varint(1, true) + section(4, funcRegion);
  // test.use defining %0 of the module's region.
  Bytes use = varint(kUse) + Bytes{0x02} + varint(0) + varint(1) + varint(0);
  // test.scope, not isolated: its region continues at %1 and uses %0.
  Bytes scope = varint(kScope) + Bytes{0x10} + varint(0) + varint(1, false) + varint(1) +
                varint(1) + varint(1, false) + varint(kUse) + Bytes{0x06} + varint(0) + varint(1) +
                varint(0) + varint(1) + varint(0);
  FileParts parts = testDialectParts();
  // The module's region declares one value, the result of `use`; func's three values do not count
  // towards it. The order gives the indices used below: 0 root, 1 func, 2 its inner use, 3 use, 4
  // scope, 5 its inner use.
  parts.ir = moduleHolding(varint(1) + varint(1) + varint(3, false) + func + use + scope);
  BytecodeFile file = decodeOrFail(assemble(parts).bytes);

  ASSERT_EQ(file.operations.size(), 6u);
  const OperationRecord &funcOp = file.operations[1];
  EXPECT_EQ(file.operationName(funcOp.name), "test.func");
  EXPECT_TRUE(funcOp.regionsInSection);
  const RegionRecord &funcRegionRecord = file.regions[file.childrenIn(funcOp.regions)[0]];
  EXPECT_EQ(funcRegionRecord.firstValue, 0u);
  EXPECT_EQ(funcRegionRecord.valueCount, 3u);
  const BlockRecord &entry = file.blocks[file.childrenIn(funcRegionRecord.blocks)[0]];
  ASSERT_EQ(entry.arguments.size, 2u);
  EXPECT_EQ(file.argumentsIn(entry.arguments)[1].value, 1u);
  EXPECT_FALSE(file.argumentsIn(entry.arguments)[1].location);
  EXPECT_EQ(file.operations[2].firstResultValue, 2u);
  EXPECT_EQ(numbers(file, file.operations[2].operands), (std::vector<uint64_t>{1, 0}));

  EXPECT_EQ(file.operations[3].firstResultValue, 0u);
  const OperationRecord &scopeOp = file.operations[4];
  EXPECT_FALSE(scopeOp.isolated);
  EXPECT_FALSE(scopeOp.regionsInSection);
  EXPECT_EQ(file.regions[file.childrenIn(scopeOp.regions)[0]].firstValue, 1u);
  EXPECT_EQ(file.operations[5].firstResultValue, 1u);
  // Number 0 lies below this region's first value, so it means the module's %0, defined by
  // operation 3.
  EXPECT_EQ(numbers(file, file.operations[5].operands), (std::vector<uint64_t>{0}));
}

// Bit 0x20 announces use-list orders. With a single result the order follows without a count of
// orders or a value index: varint(2, false) is two plain indices, then come 1 and 0.
TEST(DecodeWellFormedTest, UseListOrdersOfResultsAndArguments) {
  // %0 of the module's region has two uses listed in reverse default order.
  Bytes producer = varint(kUse) + Bytes{0x22} + varint(0) + varint(1) + varint(0) +
                   varint(2, false) + varint(1) + varint(0);
  // These bytes serve in both regions: operand 0 is the producer's result in the module, but the
  // block argument inside the isolated func.
  Bytes user = varint(kUse) + Bytes{0x04} + varint(0) + varint(1) + varint(0);
  // test.func whose argument %0 has six uses, the last two swapped: pairs.
  Bytes funcRegion = varint(1) + varint(1) + varint(6, true) + varint(1) + varint(0, false) +
                     Bytes{0x20, 0x13, 0x0B, 0x09, 0x09, 0x0B};
  // In the bytes above, 0x13 is 9, four numbers with the pair flag set; the count is of numbers,
  // not pairs. The six users appended here must match the six operations that the block header
  // declares.
  for (int i = 0; i < 6; ++i)
    funcRegion = funcRegion + user;
  Bytes func = varint(kFunc) + Bytes{0x10} + varint(0) + varint(1, true) + section(4, funcRegion);
  FileParts parts = testDialectParts();
  parts.ir =
      moduleHolding(varint(1) + varint(1) + varint(4, false) + producer + user + user + func);
  BytecodeFile file = decodeOrFail(assemble(parts).bytes);

  const OperationRecord &op = file.operations[1];
  EXPECT_EQ(op.fieldMask, 0x22);
  ASSERT_EQ(op.useListOrders.size, 1u);
  const UseListOrder &full = file.useListOrdersIn(op.useListOrders)[0];
  EXPECT_EQ(full.valueIndex, 0u);
  EXPECT_FALSE(full.pairForm);
  EXPECT_EQ(numbers(file, full.indices), (std::vector<uint64_t>{1, 0}));

  const BlockRecord &entry = file.blocks[1];
  ASSERT_EQ(entry.useListOrders.size, 1u);
  const UseListOrder &pairs = file.useListOrdersIn(entry.useListOrders)[0];
  EXPECT_TRUE(pairs.pairForm);
  EXPECT_EQ(numbers(file, pairs.indices), (std::vector<uint64_t>{5, 4, 4, 5}));
}

TEST(DecodeWellFormedTest, ResourcesWithAlignedBlobs) {
  // Each resource entry gives a key, a size in the data section and a kind: 0 blob, 1 bool, 2
  // string. The blob's 11 bytes cover all it occupies there: one each for alignment and length, 6
  // of fill and 3 of data.
  FileParts parts;
  parts.strings =
      stringTable({"builtin", "module", "ext", "blob", "flag", "name", "value", "decl"});
  // One external group "ext" with a blob, a bool and a string, and a group
  // of dialect 0 that only declares "decl".
  parts.resourceOffsets = varint(1) + varint(2) + varint(3) + varint(3) + varint(11) + Bytes{0} +
                          varint(4) + varint(1) + Bytes{1} + varint(5) + varint(1) + Bytes{2} +
                          varint(0) + varint(1) + varint(7) + varint(0) + Bytes{0};
  // The blob: alignment 8, length 3, fill to 8 from the section start.
  parts.resourceData = varint(8) + varint(3) + Bytes{0xCB, 0xCB, 0xCB, 0xCB, 0xCB, 0xCB} +
                       Bytes{0xA1, 0xA2, 0xA3} + Bytes{0x01} + varint(6);
  // The fill is counted from the section start, so the blob lands on a multiple of 8 in the file
  // only if the content itself starts on one.
  parts.resourceDataAlignment = 8;
  AssembledFile assembled = assemble(parts);
  BytecodeFile file = decodeOrFail(assembled.bytes);

  const SectionInfo &data = file.sections[5];
  EXPECT_EQ(data.id, 5u);
  EXPECT_EQ(data.content.offset % 8, 0u);
  EXPECT_EQ(data.alignment, 8u);
  EXPECT_TRUE(data.hasAlignmentField);
  ASSERT_EQ(file.resourceGroups.size(), 2u);
  const ResourceGroup &external = file.resourceGroups[0];
  EXPECT_TRUE(external.external);
  EXPECT_EQ(file.string(external.key), "ext");
  ASSERT_EQ(external.entries.size(), 3u);
  const ResourceEntry &blob = external.entries[0];
  EXPECT_EQ(blob.kind, ResourceKind::Blob);
  EXPECT_EQ(blob.alignment, 8u);
  EXPECT_EQ(blob.blob.offset, data.content.offset + 8);
  EXPECT_THAT(file.slice(blob.blob), ElementsAre(0xA1, 0xA2, 0xA3));
  EXPECT_TRUE(external.entries[1].boolValue);
  EXPECT_EQ(file.string(external.entries[2].stringIndex), "value");
  const ResourceGroup &dialect = file.resourceGroups[1];
  EXPECT_FALSE(dialect.external);
  EXPECT_EQ(dialect.key, 0u);
  ASSERT_EQ(dialect.entries.size(), 1u);
  EXPECT_EQ(file.string(dialect.entries[0].keyIndex), "decl");
  EXPECT_EQ(dialect.entries[0].data.size, 0u);
}

TEST(DecodeWellFormedTest, PropertiesAreIndexed) {
  FileParts parts = testDialectParts();
  parts.version = 5;
  // Bit 0x40 announces an index into the properties table, stored after the location; here it
  // picks the second entry.
  Bytes withProperties = varint(kUse) + Bytes{0x40} + varint(0) + varint(1);
  parts.ir = moduleHolding(varint(1) + varint(0) + varint(1, false) + withProperties);
  // A count, then each entry behind its length. The decoded ranges leave the length out, so entry
  // 1 is just 0x03 0x05.
  parts.properties = varint(2) + varint(1) + Bytes{0x0B} + varint(2) + Bytes{0x03, 0x05};
  BytecodeFile file = decodeOrFail(assemble(parts).bytes);
  ASSERT_EQ(file.properties.size(), 2u);
  EXPECT_THAT(file.slice(file.properties[1]), ElementsAre(0x03, 0x05));
  EXPECT_EQ(file.operations[1].properties, 1u);
}

TEST(DecodeWellFormedTest, DeepNestingNeedsNoRecursion) {
  // 100000 operations, each holding the next in its one region.
  constexpr int kDepth = 100000;
  // Each level ends with a block header promising one operation, which the next level or the final
  // leaf supplies. The regions are not isolated, so no level needs a section whose length depends
  // on everything inside it.
  Bytes level = varint(kUse) + Bytes{0x10} + varint(0) + varint(1, false) + varint(1) + varint(0) +
                varint(1, false);
  Bytes body = varint(1) + varint(0) + varint(1, false);
  for (int i = 0; i < kDepth; ++i)
    body.insert(body.end(), level.begin(), level.end());
  body = body + varint(kUse) + Bytes{0x00} + varint(0);
  FileParts parts = testDialectParts();
  parts.ir = moduleHolding(body);
  BytecodeFile file = decodeOrFail(assemble(parts).bytes);
  // The root and the leaf add two operations; only the root adds a region, as the leaf has none.
  EXPECT_EQ(file.operations.size(), static_cast<size_t>(kDepth) + 2);
  EXPECT_EQ(file.regions.size(), static_cast<size_t>(kDepth) + 1);
}

} // namespace
