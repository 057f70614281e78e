// Malformed files: each is refused with the offset of the offending byte
// and what was wrong there, and leaves nothing behind.

#include "reader/ReaderTestSupport.h"

#include "helpers/DiagnosticCapture.h"
#include "helpers/MalformedCase.h"

#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using namespace quor::tool::testing;

namespace {

/// The root's region: one block with the given operations, after the
/// region's value count.
Bytes moduleBody(uint64_t numValues, uint64_t numOps, const Bytes &ops) {
  // The cases below index into this layout: byte 2 is the operation's field mask, byte 3 its
  // location, byte 5 the ID of the nested section, byte 7 its block count and byte 8 its value
  // count. While both counts fit one byte each, `ops` starts at byte 10, so an expected offset of
  // 14 means the fifth byte of `ops`.
  return Bytes{0x05, 0x01, 0x10, 0x01, 0x07} +
         section(4, Bytes{0x03} + varint(numValues) + varint(numOps, false) + ops);
}

/// Attributes: loc(unknown), then `extra` custom builtin entries; types:
/// i1, printed.
void withEntries(FileParts &parts, const std::vector<Bytes> &extra) {
  // Sizes start at index 4 of this table, one per attribute, so while the counts and sizes take
  // one byte each, attribute n has its size at index 4 + n. The flag beside a size is false for a
  // printed entry and true for one in the dialect's own encoding.
  parts.attrTypeOffsets = varint(1 + extra.size()) + varint(1) + varint(0) +
                          varint(1 + extra.size()) + varint(13, false);
  // The 12 characters and their 0x00 make the 13 bytes announced above, so the first extra entry
  // starts at byte 13 of the data. The expected offsets of the entry cases count from there.
  parts.attrTypeData = printed("loc(unknown)");
  for (const Bytes &entry : extra) {
    // Size and data are appended in the same step because the table holds sizes, not positions: an
    // entry's place is the sum of the sizes before it.
    parts.attrTypeOffsets = parts.attrTypeOffsets + varint(entry.size(), true);
    parts.attrTypeData = parts.attrTypeData + entry;
  }
  // The type group comes after all the attributes. Its size of 3 is `i1` and the 0x00.
  parts.attrTypeOffsets = parts.attrTypeOffsets + varint(0) + varint(1) + varint(3, false);
  parts.attrTypeData = parts.attrTypeData + printed("i1");
}

/// Operation names: builtin.module, then the unregistered t.op.
void withTestOp(FileParts &parts) {
  // The last byte, at index 9, selects the name of t.op: 0x0D holds 6, which is string 3 with the
  // flag for a registered name clear. Cases that spoil this name replace that byte or the strings
  // it leads to.
  parts.dialects = {0x05, 0x01, 0x09, 0x05, 0x01, 0x03, 0x07, 0x03, 0x03, 0x0D};
  // The order matters: the table above refers to these strings by index, 0 and 1 for
  // builtin.module, 2 and 3 for t.op.
  parts.strings = stringTable({"builtin", "module", "t", "op"});
}

// Builds the whole list of bad files. The first cases cut or join raw bytes and give absolute
// offsets; the later ones change one or more parts of a valid file and give the offset within a
// section.
std::vector<MalformedCase> malformedCases() {
  const Bytes valid = assemble(FileParts()).bytes;
  // Each offset is that of a section's ID byte, and the content starts two bytes later. For the
  // strings that is 57 + 2 = 59: a file cut at 70 has 11 of the 18 content bytes left, and 59 + 18
  // = 77 is where the properties begin. A change to the default parts can move these numbers.
  const size_t dialects = 10, attrOffsets = 18, strings = 57, properties = 77;
  std::vector<MalformedCase> cases = {
      {"empty file", {}, 0, "unexpected end of the file reading the magic number"},
      {"bad magic",
       {0x51, 0x55, 0xEF, 0x53, 0x0D, 0x00},
       0,
       "not a bytecode file: the magic number is not 51 55 EF 52"},
      {"unsupported version",
       {0x51, 0x55, 0xEF, 0x52, 0x0F, 0x00},
       4,
       "unsupported version 7: this reader reads versions 0 to 6"},
      {"unterminated producer",
       {0x51, 0x55, 0xEF, 0x52, 0x0D, 'a', 'b'},
       5,
       "the producer string has no terminating 0x00 before the end of the file"},
      {"no sections", kMalformedCaseHeader, 10, "missing section 1 (DialectTable)"},
      {"section length past the end", Bytes(valid.begin(), valid.begin() + 70), strings + 2,
       "the content of section 0 (StringTable) runs past the end of the file (needs 18 bytes, 11 "
       "left)"},
      {"section out of order",
       kMalformedCaseHeader + Bytes(valid.begin() + attrOffsets, valid.end()), dialects,
       "expected section 1 (DialectTable), found section 3 (AttrTypeOffsets)"},
      {"missing section", Bytes(valid.begin(), valid.begin() + properties), properties,
       "missing section 8 (PropertiesTable)"},
      {"trailing bytes", valid + Bytes{0xAA, 0xBB}, valid.size(),
       "2 trailing bytes after the last section"},
  };

  auto add = [&](MalformedCase c) { cases.push_back(std::move(c)); };
  // `in(s, n)` stands for byte n in the content of section s, so these cases need no absolute
  // offsets. Here the section ends right after its count, which leaves 0 bytes for 100 strings.
  add(withParts(
      "count larger than the remaining bytes", [](FileParts &p) { p.strings = varint(100); },
      in(0, 0),
      "the string count 100 exceeds what the 0 remaining bytes of section 0 (StringTable) can "
      "hold"));
  // Taking `[0]` is enough because the encoded value fits one byte, so the replacement keeps the
  // length of the table.
  add(withParts(
      "string index out of range", [](FileParts &p) { p.dialects[1] = varint(5, false)[0]; },
      in(1, 1), "the name of a dialect (index 5) is out of range (2 strings)"));
  // The text still has 13 bytes, as its size says, but an `x` at byte 12 stands where the 0x00
  // belongs.
  add(withParts(
      "printed attribute without its 0x00",
      [](FileParts &p) { p.attrTypeData = bytesOf("loc(unknown)x"); }, in(2, 12),
      "printed attribute 0 does not end with 0x00"));
  // The data section holds 13 bytes, so a size of 14 is one too many. The fault is reported at the
  // size, in section 3, not in the data it describes.
  add(withParts(
      "attribute past the end of the data",
      [](FileParts &p) { p.attrTypeOffsets[4] = varint(14, false)[0]; }, in(3, 4),
      "attribute 0 of size 14 runs past the end of section 2 (AttrTypeData)"));
  add(withParts(
      "attribute past the end of the data among many",
      [](FileParts &p) {
        // 70 unknown locations of one byte; the 40th claims 63.
        withEntries(p, std::vector<Bytes>(70, Bytes{0x13}));
        // Attribute 40 starts at 13 + 39 = 52 of 86 data bytes, so 34 are left for the 63 it
        // claims. 63 is also the largest size that fits one byte together with its flag, which
        // keeps the later sizes in place.
        p.attrTypeOffsets[44] = varint(63, true)[0];
      },
      in(3, 44), "attribute 40 of size 63 runs past the end of section 2 (AttrTypeData)"));
  add(withParts(
      "empty printed attribute", [](FileParts &p) { p.attrTypeOffsets[4] = varint(0, false)[0]; },
      in(3, 4), "printed attribute 0 is empty: it lacks its 0x00"));
  // One attribute exists, so index 0 is the sole valid location.
  add(withParts(
      "attribute index out of range", [](FileParts &p) { p.ir[3] = varint(3)[0]; }, in(4, 3),
      "the location of an operation (index 3) is out of range (1 attribute)"));
  // 0x90 is the valid mask 0x10, which announces regions, with 0x80 added.
  add(withParts(
      "reserved field mask bit", [](FileParts &p) { p.ir[2] = 0x90; }, in(4, 2),
      "the field mask 0x90 of operation 'builtin.module' sets the reserved bit 0x80"));
  add(withParts(
      "use-list orders below version 3",
      [](FileParts &p) {
        // The dialect table is replaced along with the version, by one in the shorter form that
        // goes with version 2. Otherwise reading would not get as far as the mask, where 0x20 is
        // added to 0x10.
        p.version = 2;
        p.dialects = {0x03, 0x01, 0x01, 0x03, 0x03};
        p.ir[2] = 0x30;
      },
      in(4, 2),
      "the field mask of operation 'builtin.module' announces use-list orders, which need "
      "version 3"));
  add(withParts(
      "nested IR section with the wrong ID", [](FileParts &p) { p.ir[5] = 0x02; }, in(4, 5),
      "expected section 4 (IRBody) of operation 'builtin.module', found section 2 "
      "(AttrTypeData)"));
  add(withParts(
      "region value count not met",
      [](FileParts &p) {
        withTestOp(p);
        // The operation has an empty field mask and so no results, and the block has no arguments:
        // nothing defines the one value announced. The count itself is small enough for the bytes
        // that follow, so the fault shows when the region is complete.
        p.ir = moduleBody(1, 1, {0x03, 0x00, 0x01});
      },
      in(4, 8), "a region of operation 'builtin.module' declares 1 value but defines 0"));
  // One block and one value need at least 2 bytes, but only the operation count follows. The
  // offset is that of the block count, where the region's announcement starts.
  add(withParts(
      "region value count past the section", [](FileParts &p) { p.ir[8] = varint(1)[0]; }, in(4, 7),
      "a region of operation 'builtin.module' announces 1 block and 1 value, more than the 1 "
      "remaining byte can hold"));
  add(withParts(
      "regions announcing more than the file holds",
      [](FileParts &p) {
        // The root's region announces 3 values; a region nested in it
        // announces one more, and a block, in the 4 bytes left.
        withTestOp(p);
        // The nested region's counts are at bytes 14 and 15 and 4 bytes follow. Its own 1 + 1
        // would fit; with the 3 values still owed to the outer region the total is 5, which does
        // not. This keeps nested regions from each claiming the same remaining bytes.
        p.ir = moduleBody(3, 1, {0x03, 0x10, 0x01, 0x05, 0x03, 0x03, 0x03, 0x03, 0x00, 0x01});
      },
      in(4, 14),
      "a region of operation 't.op' announces 1 block and 1 value, more than the 4 remaining "
      "bytes can hold with the 3 announced before"));
  add(withParts(
      "operand outside its scope",
      [](FileParts &p) {
        withTestOp(p);
        // The region announces no values, so even operand %0, the last byte at 10 + 4 = 14, has
        // nothing to refer to.
        p.ir = moduleBody(0, 1, {0x03, 0x04, 0x01, 0x03, 0x01});
      },
      in(4, 14), "an operand refers to value %0, which is not defined in its scope"));
  add(withParts(
      "successor of the root", [](FileParts &p) { p.ir[2] = 0x18; }, in(4, 2),
      "the root operation has successors, but no region holds it"));
  add(withParts(
      "location that is not a location",
      [](FileParts &p) {
        withEntries(p, {{0x07}});
        // Makes the extra entry the location of the root, which gets it decoded and checked for
        // its kind.
        p.ir[3] = varint(1)[0];
      },
      in(4, 3),
      "the location of operation 'builtin.module' is attribute #1, which is not a location"));
  add(withParts(
      "fused location without locations",
      [](FileParts &p) {
        // All three bytes of the entry are read before the empty list is refused, so the offset is
        // the entry's end, 13 + 3 = 16.
        withEntries(p, {{0x1B, 0x01, 0x01}});
        p.ir[3] = varint(1)[0];
      },
      in(2, 16), "attribute #1 (dialect 'builtin'): a fused location needs at least one location"));
  add(withParts(
      "operation name without dialect and name",
      [](FileParts &p) {
        withTestOp(p);
        // Dialect 1 takes its name from string 2, now empty. The operation name is then pointed at
        // the same string, as an empty dialect alone would leave the name `op`.
        p.strings = stringTable({"builtin", "module", "", "op"});
        p.dialects[9] = 0x09;
      },
      in(1, 9), "operation name 1 is empty: its dialect and its name are both empty"));
  add(withParts(
      "operation name of a dialect whose name holds a dot",
      [](FileParts &p) {
        withTestOp(p);
        // Operation names join dialect and name with a dot, so a dot inside the dialect's name
        // would make it unclear where the dialect ends.
        p.strings = stringTable({"builtin", "module", "t.", "op"});
      },
      in(1, 9), "operation name 1 belongs to dialect 't.', whose name holds a '.'"));
  // The replacement text is as long as the default one, so the size in the offset table still
  // holds and the failure comes from the parser.
  add(withParts(
      "printed attribute that does not parse",
      [](FileParts &p) { p.attrTypeData = printed("loc(nowhere)"); }, in(2, 0),
      "attribute #0 (dialect 'builtin'): cannot parse its printed form 'loc(nowhere)': "
      "expected location, found identifier 'nowhere'"));
  add(withParts(
      "custom entry with bytes left over",
      [](FileParts &p) {
        withEntries(p, {{0x07, 0x01}});
        // The third byte of the operation is its location and names attribute 1, so the extra
        // entry is decoded. One of its two bytes is consumed; the offset is that of the second, 13
        // + 1 = 14.
        p.ir = moduleBody(0, 1, {0x01, 0x01, 0x03});
      },
      in(2, 14), "attribute #1 (dialect 'builtin'): its reader left 1 byte unread"));
  // Locations and strings, whose common forms the reader takes apart
  // itself, are still refused with what the builtin dialect reports.
  struct BuiltinEntryCase {
    const char *name;
    Bytes entry;
    // Counted from the start of the data section, where the entry begins at 13. The file location
    // with a byte left over consumes four bytes, so its fault is at 17.
    uint64_t offset;
    // The message without the part that names the attribute, which the loop below puts in front.
    const char *message;
  };
  const BuiltinEntryCase builtinEntries[] = {
      {"file location with bytes left over",
       {0x15, 0x01, 0x07, 0x0F, 0x01},
       17,
       "its reader left 1 byte unread"},
      {"file location without its column",
       {0x15, 0x01, 0x07},
       16,
       "unexpected end of its bytes reading a varint"},
      {"file location whose line exceeds 32 bits",
       {0x15, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0F},
       24,
       "value 4294967296 does not fit its field"},
      {"file location of a string out of range",
       {0x15, 0x09, 0x07, 0x0F},
       14,
       "a string (index 4) is out of range (2 strings)"},
      {"string attribute with bytes left over",
       {0x01, 0x03, 0x03},
       15,
       "its reader left 1 byte unread"},
      {"unknown location with bytes left over", {0x13, 0x03}, 14, "its reader left 1 byte unread"},
  };
  for (const BuiltinEntryCase &c : builtinEntries)
    add(withParts(
        c.name,
        [entry = c.entry](FileParts &p) {
          withEntries(p, {entry});
          // An entry is checked when something refers to it, so each one is made the root's
          // location, even the string, which is refused for its leftover byte before its kind
          // matters.
          p.ir[3] = varint(1)[0];
        },
        in(2, c.offset), std::string("attribute #1 (dialect 'builtin'): ") + c.message));
  add(withParts(
      "entries that refer to each other",
      [](FileParts &p) {
        // Two arrays, each holding the other.
        withEntries(p, {{0x09, 0x03, 0x05}, {0x09, 0x03, 0x03}});
        // Attribute 1 is decoded first and leads to attribute 2, which leads back. The fault is
        // therefore reported for attribute 2, whose bytes start at 13 + 3 = 16.
        p.ir = moduleBody(0, 1, {0x01, 0x01, 0x03});
      },
      in(2, 16),
      "attribute #2 (dialect 'builtin'): it refers to attribute #1 (dialect 'builtin'), which "
      "refers back to it: entries form a cycle"));
  add(withParts(
      "custom entry of a dialect that is not loaded",
      [](FileParts &p) {
        p.dialects = {0x05, 0x01, 0x09, 0x03, 0x01, 0x03, 0x07};
        p.strings = stringTable({"builtin", "module", "nowhere"});
        // The second group gives dialect 1 a single entry of 1 byte with the own-encoding flag
        // set. The dialect is named but has no implementation in the context, so nothing can
        // decode that byte. A printed entry would not fail for this reason.
        p.attrTypeOffsets = {0x05, 0x01, 0x01, 0x03, 0x35, 0x03, 0x03, 0x07};
        p.attrTypeData = printed("loc(unknown)") + Bytes{0x01};
        p.ir = moduleBody(0, 1, {0x01, 0x01, 0x03});
      },
      in(2, 13),
      "attribute #1 (dialect 'nowhere'): it is in the own encoding of dialect 'nowhere', which "
      "is not loaded"));
  add(withParts(
      "use-list order longer than the uses",
      [](FileParts &p) {
        // %0 of t.op records two uses in reverse order, but one operation
        // uses it.
        withTestOp(p);
        // Needed for its type: the result of the first operation uses type 0, `i1`.
        withEntries(p, {});
        // The first operation takes 8 bytes, and its use-list order starts at 10 + 5 = 15. How
        // many uses %0 has is known once the second operation is read, yet the fault is reported
        // back at the order.
        p.ir = moduleBody(
            1, 2, {0x03, 0x22, 0x01, 0x03, 0x01, 0x09, 0x03, 0x01, 0x03, 0x04, 0x01, 0x03, 0x01});
      },
      in(4, 15), "the use-list order lists 2 uses, but the value has 1 use"));
  add(withParts(
      "properties on an operation without any",
      [](FileParts &p) {
        p.properties = {0x03, 0x01};
        p.ir[2] = 0x50;
        // The properties index goes between the location and the regions, so it is inserted, not
        // written over a byte. Mask 0x50 is 0x10 for the regions plus 0x40 for the properties.
        p.ir.insert(p.ir.begin() + 4, 0x01);
      },
      in(4, 4), "operation 'builtin.module' has no properties, but the file gives it some"));
  add(withParts(
      "resource key twice in a group",
      [](FileParts &p) {
        // Both entries select string 1, `module`, as their key. The fault is at byte 6, where the
        // second key stands.
        p.resourceOffsets = {0x03, 0x01, 0x05, 0x03, 0x01, 0x01, 0x03, 0x01, 0x02};
      },
      in(6, 6), "the resource group 'builtin' holds the key 'module' twice"));
  add(withParts(
      "resource key twice in two groups of one name",
      [](FileParts &p) {
        // Here each group holds the key once, but both groups are called `builtin`. Keys must be
        // unique per group name, so splitting a group does not get a duplicate through; the second
        // key is at byte 8.
        p.resourceOffsets = {0x05, 0x01, 0x03, 0x03, 0x01, 0x01, 0x01, 0x03, 0x03, 0x01, 0x02};
      },
      in(6, 8), "the resource group 'builtin' holds the key 'module' twice"));
  add(withParts(
      "bool resource out of range",
      [](FileParts &p) {
        // The offset table is well formed and describes one byte of data. The fault is in that
        // byte, hence an offset in the data section.
        p.resourceOffsets = {0x03, 0x01, 0x03, 0x01, 0x03, 0x01};
        p.resourceData = {0x02};
      },
      in(5, 0), "the value of resource 'builtin' is 2, expected 0 or 1"));
  return cases;
}

TEST(MalformedFileTest, ReportsOffsetAndMessage) {
  for (const MalformedCase &c : malformedCases()) {
    // A fresh context for each case keeps types, attributes and diagnostics of one file from
    // affecting the next.
    QuorContext context;
    BytecodeReaderConfig config(&context);
    config.setBufferName("bad.qbc");
    DiagnosticCapture capture(context);
    BytecodeReadError error;
    BytecodeReader reader(asChars(c.bytes), config);
    EXPECT_FALSE(reader.read(&error)) << c.name;
    EXPECT_EQ(error.offset, c.offset) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    // One diagnostic, at the buffer, that names the offset.
    ASSERT_EQ(capture.getMessages().size(), 1u) << c.name;
    // The assertion on the count comes first because this and the next check index the first
    // element, which must exist.
    EXPECT_EQ(capture.getMessages()[0], "offset " + std::to_string(c.offset) + ": " + c.message)
        << c.name;
    EXPECT_EQ(capture.getDiagnostics()[0].location, "loc(\"bad.qbc\")") << c.name;
  }
}

TEST(MalformedFileTest, AFailedReadLeavesTheBlockAsItWas) {
  QuorContext context;
  OpBuilder builder(&context);
  // The handle owns the module and with it `body`, so it has to outlive both reads into that
  // block.
  OwningOpRef<> module(ModuleOp::create(builder.getUnknownLoc()).getOperation());
  Block *body = ModuleOp(module.get()).getBody();
  builder.setInsertionPointToEnd(body);
  builder.create(builder.getUnknownLoc(), "demo.kept");

  // A file whose IR fails only at its last byte, once operations exist.
  FileParts parts;
  withTestOp(parts);
  // Each operation is a name, an empty mask and a location. The last byte, 0x05, selects location
  // 2, while the file has a single attribute; by then the root and the first t.op have been read.
  parts.ir = moduleBody(0, 2, {0x03, 0x00, 0x01, 0x03, 0x00, 0x05});
  Bytes bad = assemble(parts).bytes;
  BytecodeReaderConfig config(&context);
  DiagnosticCapture capture(context);
  EXPECT_TRUE(failed(BytecodeReader(asChars(bad), config).read(body)));
  // Neither the root nor the first t.op may remain in the block after the failure.
  ASSERT_EQ(body->getNumOperations(), 1u);
  EXPECT_EQ(body->front().getName().getStringRef(), "demo.kept");

  // The same file, mended, is appended after what the block holds.
  parts.ir = moduleBody(0, 2, {0x03, 0x00, 0x01, 0x03, 0x00, 0x01});
  Bytes good = assemble(parts).bytes;
  EXPECT_TRUE(succeeded(BytecodeReader(asChars(good), config).read(body)));
  ASSERT_EQ(body->getNumOperations(), 2u);
  EXPECT_EQ(body->back().getName().getStringRef(), "builtin.module");
  EXPECT_EQ(body->back().getRegion(0).front().getNumOperations(), 2u);
}

TEST(MalformedFileTest, EveryTruncationOfAValidFileFails) {
  QuorContext writeContext;
  OwningOpRef<> original = parseText(writeContext, R"("builtin.module"() ({
  %0 = "demo.value"() {a = [1 : i32, "s"]} : () -> i64 loc("f":1:2)
  "builtin.module"() ({
  ^bb0(%arg0 : i1 loc("g":3:4)):
    "demo.use"(%arg0, %arg0, %arg0) : (i1, i1, i1) -> ()
  }) : () -> ()
  "demo.use"(%0, %0, %0) <{p = 1 : i8}> : (i64, i64, i64) -> ()
}) : () -> ()
uselists {
  %0 = [1, 2, 0]
}
)");
  ASSERT_TRUE(original);
  std::optional<std::vector<char>> file = writeFile(original.get(), WriteOptions());
  ASSERT_TRUE(file);
  // The bound excludes the full size, at which the file is valid. Size 0 is included, so even an
  // empty buffer must be refused.
  for (size_t size = 0; size < file->size(); ++size) {
    QuorContext context;
    BytecodeReaderConfig config(&context);
    FailedRead result = readExpectingFailure(ArrayRef<char>(file->data(), size), config);
    EXPECT_EQ(result.messages.size(), 1u) << "truncated to " << size << " bytes";
    // The offset may equal the size: a read that runs out of bytes fails at the end of the buffer,
    // one past its last byte.
    EXPECT_LE(result.error.offset, size) << "truncated to " << size << " bytes";
  }
}

TEST(MalformedFileTest, EveryFlippedByteIsReadOrRefused) {
  // A file with each feature the reader checks: a nested section, block
  // arguments, forward uses, use-list orders, properties and resources.
  QuorContext writeContext;
  // Holds the `external` resources, which belong to no dialect. The same map goes to the parser
  // and then to the writer, so that this group reaches the file too.
  FallbackAsmResourceMap externals;
  OwningOpRef<> original = parseText(writeContext, R"("builtin.module"() ({
  "demo.use"(%0, %0) {a = [1 : i32, "s", @sym], f = 2.5 : f32} : (i64, i64) -> () loc("f":1:2)
  %0 = "demo.value"() {w = dense_resource<blob> : i8} : () -> i64
  "builtin.module"() ({
  ^bb0(%arg0 : i1 loc("g":3:4)):
    "demo.use"(%arg0, %arg0) [^bb1] : (i1, i1) -> ()
  ^bb1:
    "demo.props"() <{p = 1 : i8}> : () -> ()
  }) : () -> ()
}) : () -> ()
uselists {
  %0 = [1, 0]
}
resources {
  dialect "builtin" {
    "blob" = blob<4> x"01020304"
  }
  external "ext" {
    "flag" = true
  }
}
)",
                                     &externals);
  ASSERT_TRUE(original);
  std::optional<std::vector<char>> file = writeFile(original.get(), WriteOptions(), &externals);
  ASSERT_TRUE(file);
  for (size_t offset = 0; offset != file->size(); ++offset) {
    // The masks flip the two lowest bits, the highest bit, and all bits. The low ones matter
    // because flags and the length of a varint are kept there, so one flip can shift everything
    // read after it.
    for (uint8_t mask : {0x01, 0x02, 0x80, 0xFF}) {
      // Starts again from the valid file each time, so that exactly one byte differs from it.
      std::vector<char> flipped = *file;
      flipped[offset] = static_cast<char>(flipped[offset] ^ mask);
      QuorContext context;
      DiagnosticCapture capture(context);
      FallbackAsmResourceMap readExternals;
      BytecodeReaderConfig config(&context);
      config.setFallbackResourceMap(&readExternals);
      BytecodeReadError error;
      OwningOpRef<> read = BytecodeReader(flipped, config).read(&error);
      // Both outcomes are allowed, since some flips, such as one in a string, give another valid
      // file. A refusal must still come with one diagnostic and an offset within the file or at
      // its end.
      if (!read) {
        EXPECT_EQ(capture.getMessages().size(), 1u) << "byte " << offset << " ^ " << int(mask);
        EXPECT_LE(error.offset, flipped.size()) << "byte " << offset << " ^ " << int(mask);
        continue;
      }
      // What reads is IR like any other: it prints as text that parses, and
      // writes.
      std::string text = printOp(read.get(), &readExternals);
      // The text is parsed in a context of its own, so it has to carry all that is needed to
      // rebuild the IR.
      QuorContext parseContext;
      FallbackAsmResourceMap parsedExternals;
      EXPECT_TRUE(parseText(parseContext, text, &parsedExternals))
          << "byte " << offset << " ^ " << int(mask) << ":\n"
          << text;
      (void)writeFile(read.get(), WriteOptions(), &readExternals);
    }
  }
}

TEST(MalformedFileTest, AnIsolatedOperationNumberedOnFromOutsideCannotUseOuterValues) {
  // The file numbers the regions of `isolate.region` on from the enclosing
  // region, as for any operation that is not isolated; renamed to
  // builtin.module, registered as isolated, its use of %0 would make IR that
  // no parser accepts.
  QuorContext writeContext;
  OwningOpRef<> original = parseText(writeContext, R"("demo.top"() ({
  %0 = "demo.value"() : () -> i32
  "isolate.region"() ({
    "demo.use"(%0) : (i32) -> ()
  }) : () -> ()
}) : () -> ()
)");
  ASSERT_TRUE(original);
  std::optional<std::vector<char>> file = writeFile(original.get(), WriteOptions());
  ASSERT_TRUE(file);
  std::string bytes(file->begin(), file->end());
  // Each replacement has the length of the name it replaces, 7 and 6 characters, so all sizes and
  // offsets in the file stay valid.
  for (auto [from, to] : {std::pair{"isolate", "builtin"}, std::pair{"region", "module"}}) {
    // Including the 0x00 in the search matches a complete string at its end, not the same letters
    // followed by more. The terminator itself is not replaced.
    size_t at = bytes.find(std::string(from) + '\0');
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, std::strlen(from), to);
  }
  QuorContext context;
  BytecodeReaderConfig config(&context);
  std::vector<char> renamed(bytes.begin(), bytes.end());
  FailedRead result = readExpectingFailure(renamed, config);
  ASSERT_EQ(result.messages.size(), 1u);
  // Looks for part of the message, as the text around it is not what this test is about.
  EXPECT_NE(result.error.message.find("an operand inside operation 'builtin.module', which is "
                                      "isolated from above, refers to value %0, which is defined "
                                      "outside it"),
            std::string::npos)
      << result.error.message;
}

TEST(MalformedFileTest, IsBytecodeLooksAtTheMagicOnly) {
  // The cast is needed because 0xEF does not fit a signed char, and narrowing in a braced list is
  // an error. The fifth byte is arbitrary and must not influence the answer.
  const char magic[] = {0x51, 0x55, static_cast<char>(0xEF), 0x52, 0x7F};
  EXPECT_TRUE(isBytecode(ArrayRef<char>(magic, 4)));
  EXPECT_TRUE(isBytecode(ArrayRef<char>(magic, 5)));
  // Three matching bytes are not enough, so the length has to be checked before the comparison.
  EXPECT_FALSE(isBytecode(ArrayRef<char>(magic, 3)));
  // 16 is the length of the text without its terminator: textual IR must not be taken for
  // bytecode.
  EXPECT_FALSE(isBytecode(ArrayRef<char>("\"builtin.module\"", 16)));
  EXPECT_FALSE(isBytecode(ArrayRef<char>()));
}

} // namespace
