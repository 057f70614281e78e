/*
 * Feeds damaged bytecode files to decodeBytecode and checks the exact offset and message of the
 * error. The cases come in two kinds: some cut and splice the bytes of a valid empty module, while
 * others change the parts of a file before it is assembled, so that section lengths still match
 * and the fault lies deeper. A final test cuts the valid file at each possible length. The splices
 * rely on the preset layout of FileParts, so a change there moves the header offsets used here.
 */
#include "BytecodeDecoder.h"

#include "helpers/MalformedCase.h"

#include <gtest/gtest.h>

using namespace quor::test;
using namespace quor::tool;
using namespace quor::tool::testing;

namespace {

// The end is clamped to the size, so leaving it out means the rest of the bytes; begin must not
// lie past the end.
Bytes slice(const Bytes &bytes, size_t begin, size_t end = SIZE_MAX) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(begin),
               bytes.begin() + static_cast<ptrdiff_t>(std::min(end, bytes.size())));
}

std::vector<MalformedCase> malformedCases() {
  // The header takes 10 bytes: four of magic, one of version, and "test" with its 0x00. Each
  // section then adds an ID byte, a length byte and its content, so the dialect table with 6 bytes
  // of content ends at 18.
  const Bytes valid = assemble(FileParts()).bytes;
  // The sections of the empty module, by header offset.
  const size_t dialects = 10, attrOffsets = 18, irSection = 40, resourceData = 55, strings = 57,
               properties = 77;
  // Replacing a single byte keeps the later offsets. In the nested section case, the inner length
  // 3 at irSection + 8 becomes 4, one more than the enclosing section still holds.
  std::vector<MalformedCase> cases = {
      {"empty file", {}, 0, "unexpected end of the file reading the magic number"},
      {"truncated magic",
       {0x51, 0x55},
       0,
       "the magic number runs past the end of the file (needs 4 bytes, 2 left)"},
      {"bad magic",
       {0x51, 0x55, 0xEF, 0x53, 0x0D, 0x00},
       0,
       "not a bytecode file: the magic number is not 51 55 EF 52"},
      {"unsupported version",
       {0x51, 0x55, 0xEF, 0x52, 0x0F, 0x00},
       4,
       "unsupported version 7, expected 0 to 6"},
      {"version varint past the end",
       {0x51, 0x55, 0xEF, 0x52, 0x02},
       4,
       "the varint of the version runs past the end of the file (needs 2 bytes, 1 left)"},
      {"unterminated producer",
       {0x51, 0x55, 0xEF, 0x52, 0x0D, 'a', 'b'},
       5,
       "the producer string has no terminating 0x00 before the end of the file"},
      {"no sections", kMalformedCaseHeader, 10, "missing section 1 (DialectTable)"},
      {"section length past the end", slice(valid, 0, 70), strings + 2,
       "the content of section 0 (StringTable) runs past the end of the file (needs 18 bytes, 11 "
       "left)"},
      {"section out of order",
       kMalformedCaseHeader + slice(valid, attrOffsets, 25) + slice(valid, dialects, attrOffsets) +
           slice(valid, 25),
       dialects,
       "section 3 (AttrTypeOffsets) is out of order: expected section 1 (DialectTable) first"},
      {"duplicated section", slice(valid, 0, attrOffsets) + slice(valid, dialects), attrOffsets,
       "duplicate section 1 (DialectTable)"},
      {"missing section", slice(valid, 0, properties), properties,
       "missing section 8 (PropertiesTable)"},
      {"unknown section ID", slice(valid, 0, attrOffsets) + Bytes{0x09} + slice(valid, 19),
       attrOffsets, "unknown section ID 9"},
      {"nested-only section at the top level",
       slice(valid, 0, attrOffsets) + Bytes{0x07} + slice(valid, 19), attrOffsets,
       "section 7 (DialectVersionData) cannot appear at the top level"},
      {"trailing bytes", valid + Bytes{0xAA, 0xBB}, valid.size(),
       "2 trailing bytes after the last section"},
      {"alignment not a power of two",
       slice(valid, 0, resourceData) + Bytes{0x85, 0x01, 0x07} + slice(valid, strings),
       resourceData + 2, "the alignment 3 of section 5 (ResourceData) is not a power of two"},
      {"bad alignment fill",
       slice(valid, 0, resourceData) + Bytes{0x85, 0x01, 0x09, 0xCB, 0x00} + slice(valid, strings),
       resourceData + 4,
       "the alignment fill of section 5 (ResourceData) holds a byte other than 0xCB"},
      {"nested section past its section",
       slice(valid, 0, irSection + 8) + Bytes{0x09} + slice(valid, irSection + 9), irSection + 9,
       "the content of section 4 (IRBody) runs past the end of section 4 (IRBody) (needs 4 "
       "bytes, 3 left)"},
  };

  // The cases from here on give an editing function for the preset parts and an expected position,
  // written as a section ID and an offset into that section's content. The position thus follows
  // the edited file instead of a fixed number.
  auto add = [&](MalformedCase c) { cases.push_back(std::move(c)); };
  add(withParts(
      "count larger than the remaining bytes", [](FileParts &p) { p.strings = varint(100); },
      in(0, 0),
      "the string count 100 exceeds what the 0 remaining bytes of section 0 "
      "(StringTable) can hold"));
  add(withParts(
      "string size zero", [](FileParts &p) { p.strings = varint(1) + varint(0) + Bytes{0x00}; },
      in(0, 1), "string 0 has size 0, but a size counts the terminating 0x00"));
  // The size 2 would have to cover one character and the 0x00, so the error points at 'b', the
  // last byte of the string.
  add(withParts(
      "unterminated string",
      [](FileParts &p) { p.strings = varint(1) + varint(2) + bytesOf("ab"); }, in(0, 3),
      "string 0 does not end with 0x00"));
  // The element is a single byte, so only the first byte of the varint is stored; this works for
  // values up to 127.
  add(withParts(
      "string index out of range", [](FileParts &p) { p.dialects[1] = varint(5, false)[0]; },
      in(1, 1), "the name of dialect 0 (index 5) is out of range (2 strings)"));
  add(withParts(
      "dialect version section with the wrong ID",
      [](FileParts &p) {
        // The flag on the dialect's name announces a version section, and an empty section with ID
        // 2 stands in its place. The rest of the preset table follows unchanged.
        p.dialects = varint(1) + varint(0, true) + section(2, {}) + slice(p.dialects, 2);
      },
      in(1, 2), "expected the version section (ID 7) of dialect 0, found section ID 2"));
  // The table announces one operation name, but its only group claims two.
  add(withParts(
      "operation name group past the count",
      [](FileParts &p) { p.dialects = {0x03, 0x01, 0x03, 0x01, 0x05, 0x07, 0x07}; }, in(1, 4),
      "operation name group of 2 names exceeds the 1 names left of the count"));
  add(withParts(
      "trailing bytes in a section", [](FileParts &p) { p.dialects.push_back(0x01); }, in(1, 6),
      "section 1 (DialectTable) has 1 trailing byte"));
  // The entry is 13 bytes long. Claiming 14 is reported at the size in section 3, not in the data
  // of section 2.
  add(withParts(
      "attribute entry past the data",
      [](FileParts &p) { p.attrTypeOffsets.back() = varint(14, false)[0]; }, in(3, 4),
      "attribute 0 of size 14 runs past the end of section 2 (AttrTypeData)"));
  // The 'x' takes the place of the 0x00, so the size still matches and only the ending is wrong.
  add(withParts(
      "printed attribute without its 0x00",
      [](FileParts &p) { p.attrTypeData = bytesOf("loc(unknown)x"); }, in(2, 12),
      "printed attribute 0 does not end with 0x00"));
  add(withParts(
      "attribute data beyond the entries", [](FileParts &p) { p.attrTypeData.push_back(0xAA); },
      in(2, 13), "section 2 (AttrTypeData) has 1 byte that belong to no attribute or type"));
  add(withParts(
      "attribute index out of range", [](FileParts &p) { p.ir[3] = varint(3)[0]; }, in(4, 3),
      "the location of operation 0 (index 3) is out of range (1 attribute)"));
  // The preset mask 0x10 stays set, so the reserved bit is the only difference.
  add(withParts(
      "reserved field mask bit", [](FileParts &p) { p.ir[2] = 0x90; }, in(4, 2),
      "the field mask 0x90 of operation 0 sets the reserved bit 0x80"));
  add(withParts(
      "nested IR section with the wrong ID", [](FileParts &p) { p.ir[5] = 0x02; }, in(4, 5),
      "expected the nested IR section (ID 4) of operation 0, found section ID 2"));
  // The region's value count becomes 1, while its one block has neither arguments nor operations.
  add(withParts(
      "region value count not met", [](FileParts &p) { p.ir[8] = varint(1)[0]; }, in(4, 8),
      "region 0 declares 1 value but defines 0"));
  // The last byte is the operand. It lies at 14: five bytes of root operation, two of nested
  // section header and seven of content before it.
  add(withParts(
      "operand outside its scope",
      [](FileParts &p) {
        // The root's region: one block with one operation using %0.
        p.ir = Bytes{0x05, 0x01, 0x10, 0x01, 0x07} +
               section(4, {0x03, 0x01, 0x05, 0x01, 0x04, 0x01, 0x03, 0x01});
      },
      in(4, 14),
      "an operand of operation 1 refers to value %0, which is not defined in its scope"));
  add(withParts(
      "use-list order longer than the uses",
      [](FileParts &p) {
        // %0 records two uses in reverse order, but one operation uses it.
        p.attrTypeOffsets = {0x03, 0x03, 0x01, 0x03, 0x35, 0x01, 0x03, 0x0D};
        // The type "i1" is added because the first operation now has a result that needs one; its
        // size in the offsets is 3, with the 0x00.
        p.attrTypeData = printed("loc(unknown)") + printed("i1");
        // Mask 0x22 gives the first operation a result and a use-list order, and mask 0x04 gives
        // the second an operand. The order record 0x09 holds 4, meaning two plain indices, here 1
        // and 0. The uses are known only after the later operation is read, yet the error points
        // back at the record.
        p.ir = Bytes{0x05, 0x01, 0x10, 0x01, 0x07} +
               section(4, {0x03, 0x03, 0x09, 0x01, 0x22, 0x01, 0x03, 0x01, 0x09, 0x03, 0x01, 0x01,
                           0x04, 0x01, 0x03, 0x01});
      },
      in(4, 15), "the use-list order of value %0 lists 2 uses, but the file holds 1 use of it"));
  add(withParts(
      "use-list pairs beyond the uses",
      [](FileParts &p) {
        // Pairs that move use position 2 of a value with two uses.
        p.attrTypeOffsets = {0x03, 0x03, 0x01, 0x03, 0x35, 0x01, 0x03, 0x0D};
        p.attrTypeData = printed("loc(unknown)") + printed("i1");
        // Here 0x13 holds 9: four indices with the flag set, so they form the pairs (2, 1) and (1,
        // 2). Two later operations use %0, which leaves only positions 0 and 1.
        p.ir = Bytes{0x05, 0x01, 0x10, 0x01, 0x07} +
               section(4, {0x03, 0x03, 0x0D, 0x01, 0x22, 0x01, 0x03, 0x01, 0x13, 0x05, 0x03, 0x03,
                           0x05, 0x01, 0x04, 0x01, 0x03, 0x01, 0x01, 0x04, 0x01, 0x03, 0x01});
      },
      in(4, 15),
      "the use-list order of value %0 moves use position 2, but the file holds 2 uses of it"));
  add(withParts(
      "properties below version 5",
      [](FileParts &p) {
        p.version = 4;
        // Before version 5 an operation name carries no flag, so string 1 is stored as 0x03
        // instead of 0x07. Without this change the dialect table would fail before the IR is
        // reached.
        p.dialects = {0x03, 0x01, 0x03, 0x01, 0x03, 0x03};
        // Bit 0x40 announces properties, and 0x10 keeps the region.
        p.ir[2] = 0x50;
      },
      in(4, 2), "the field mask of operation 0 announces properties, which need version 5"));
  add(withParts(
      "resource kind out of range",
      [](FileParts &p) { p.resourceOffsets = {0x03, 0x01, 0x03, 0x01, 0x01, 0x03}; }, in(6, 5),
      "the kind 3 of resource entry 0 of resource group 0 is not 0 (blob), 1 (bool) or 2 "
      "(string)"));
  // 0x0B holds 5, the size of the entry, while the resource data stays empty.
  add(withParts(
      "resource data past its section",
      [](FileParts &p) { p.resourceOffsets = {0x03, 0x01, 0x03, 0x01, 0x0B, 0x00}; }, in(6, 4),
      "the data of resource entry 0 of resource group 0 (5 bytes) runs past the end of "
      "section 5 (ResourceData) (0 left)"));
  add(withParts(
      "blob alignment not a power of two",
      [](FileParts &p) {
        // The entry is a blob of 3 bytes, and its data begins with its alignment: 0x07 holds 3.
        p.resourceOffsets = {0x03, 0x01, 0x03, 0x01, 0x07, 0x00};
        p.resourceData = {0x07, 0x01, 0xCB};
      },
      in(5, 0), "the alignment 3 of resource entry 0 of resource group 0 is not a power of two"));
  add(withParts(
      "bool resource out of range",
      [](FileParts &p) {
        // Kind 1 is a bool of one byte, so 0x02 is read as the value 2.
        p.resourceOffsets = {0x03, 0x01, 0x03, 0x01, 0x03, 0x01};
        p.resourceData = {0x02};
      },
      in(5, 0), "the value of resource entry 0 of resource group 0 is 2, expected 0 or 1"));

  // 1000 nested operations whose innermost one has a bad location: the error
  // is found, at its offset, without recursion.
  Bytes body = {0x03, 0x01, 0x05};
  // Each round opens an operation whose region follows directly, without a nested section, so no
  // lengths have to be computed. The operations are numbered from the root as 0: the loop adds 1
  // to 1000, and the innermost is 1001.
  for (int i = 0; i < 1000; ++i)
    body = body + Bytes{0x01, 0x10, 0x01, 0x05, 0x03, 0x01, 0x05};
  body = body + Bytes{0x01, 0x00, 0x13};
  add(withParts(
      "error deep in nested regions",
      [&](FileParts &p) {
        // The bad location is the last byte of the IR section. The ID and length bytes of section
        // 6 follow it, so it lies 3 before that section's content, however long the varints of the
        // IR lengths are.
        p.ir = Bytes{0x05, 0x01, 0x10, 0x01, 0x07} + section(4, body);
      },
      [](const AssembledFile &file) { return file.contentOffset.at(6) - 3; },
      "the location of operation 1001 (index 9) is out of range (1 attribute)"));
  return cases;
}

TEST(DecodeMalformedTest, ReportsOffsetAndMessage) {
  for (const MalformedCase &c : malformedCases()) {
    DecodeResult result = decodeBytecode(c.bytes);
    // This must stop the test, since the lines below read the error of a failed result.
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().offset, c.offset) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
}

TEST(DecodeMalformedTest, EveryTruncationOfAValidFileFails) {
  const Bytes valid = assemble(FileParts()).bytes;
  // The uncut file must decode, or the failures below would say nothing about the cuts.
  ASSERT_TRUE(decodeBytecode(valid));
  for (size_t size = 0; size < valid.size(); ++size) {
    DecodeResult result = decodeBytecode(slice(valid, 0, size));
    ASSERT_FALSE(result) << size;
    // An error must not point past the bytes that were given. Cuts between sections count too:
    // without its last section, the file lacks the properties table.
    EXPECT_LE(result.error().offset, size) << size;
  }
}

} // namespace
