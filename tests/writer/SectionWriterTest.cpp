#include "helpers/CapturedWrite.h"
#include "helpers/CreateOperation.h"
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"

#include "dialects/TestDialects.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using tool::SectionId;

namespace {

class SectionWriterTest : public ::testing::Test {
protected:
  SectionWriterTest() : builder(&context) { loadTestDialects(context); }

  /// The file of `root` written with `config`, as the decoder reads it; the
  /// write must succeed.
  tool::BytecodeFile write(Operation *root, const BytecodeWriterConfig &config) {
    CapturedWrite write = captureWrite(root, config);
    EXPECT_TRUE(write.succeeded);
    return decodeFile(write.bytes).value_or(tool::BytecodeFile());
  }
  tool::BytecodeFile write(Operation *root, int64_t version = 6) {
    BytecodeWriterConfig config;
    config.setDesiredBytecodeVersion(version);
    return write(root, config);
  }

  QuorContext context;
  OpBuilder builder;
};

//===----------------------------------------------------------------------===//
// Dialect section
//===----------------------------------------------------------------------===//

TEST_F(SectionWriterTest, DialectEntriesAndNamesFollowTheVersion) {
  // Dialect 0 "x" (the name) and dialect 1 "builtin" (the location); the
  // short name "op" is string 2.
  OwningOpRef<Operation *> root(createOp(builder, builder.getUnknownLoc(), "x.op"));
  struct Case {
    int64_t version;
    const char *content;
  };
  const Case cases[] = {
      {0, "05 01 03 01 03 05"},    // bare name indexes, no total, no flag
      {1, "05 01 05 01 03 05"},    // version-record flags
      {4, "05 01 05 03 01 03 05"}, // the total count of names
      {5, "05 01 05 03 01 03 09"}, // the registered flag
  };
  for (const Case &c : cases)
    EXPECT_EQ(toHex(sectionContent(write(root.get(), c.version), SectionId::DialectTable)),
              c.content)
        << "version " << c.version;
}

TEST_F(SectionWriterTest, OnlyTheFirstDotSplitsAnOperationName) {
  OwningOpRef<Operation *> root(createOp(builder, builder.getUnknownLoc(), "x.a.b", {}, {}, {}, 1));
  builder.createBlock(&root->getRegion(0));
  createOp(builder, builder.getUnknownLoc(), "nodot");
  createOp(builder, builder.getUnknownLoc(), "x");
  tool::BytecodeFile file = write(root.get());
  // Dialects "x", "builtin" (the location) and "nodot" are strings 0 to 2;
  // the short names "a.b" and "" (shared by both names without a dot) follow.
  EXPECT_EQ(toHex(sectionContent(file, SectionId::StringTable)),
            "0B 03 09 0D 11 05 78 00 62 75 69 6C 74 69 6E 00 6E 6F 64 6F 74 00 61 2E 62 00 00");
  // Three dialects, three names: the run of dialect 0 holds x.a.b ("a.b")
  // and x (""), the run of dialect 2 nodot (""), all unregistered.
  EXPECT_EQ(toHex(sectionContent(file, SectionId::DialectTable)),
            "07 01 05 09 07 01 05 0D 11 05 03 11");
}

TEST_F(SectionWriterTest, RunsOfOneDialectCanRepeatAcrossByteGroups) {
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  // 201 names seen in the order builtin.module, x.n0, y.n0, x.n1, y.n1, ...
  for (int i = 0; i < 100; ++i) {
    createOp(builder, builder.getUnknownLoc(), "x.n" + std::to_string(i));
    createOp(builder, builder.getUnknownLoc(), "y.n" + std::to_string(i));
  }
  tool::BytecodeFile file = write(*module);
  // The first 128 run builtin, x, y; the rest start with y, which ended the
  // first group, and then x again.
  EXPECT_EQ(file.operationNames.size(), 201u);
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  for (const tool::OperationNameEntry &name : file.operationNames) {
    if (runs.empty() || runs.back().first != name.dialect)
      runs.emplace_back(name.dialect, 0);
    ++runs.back().second;
  }
  std::vector<std::pair<uint64_t, uint64_t>> expected = {{0, 1}, {1, 64}, {2, 100}, {1, 36}};
  EXPECT_EQ(runs, expected);
}

TEST_F(SectionWriterTest, VersionRecordsAreNestedSections) {
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  createOp(builder, builder.getUnknownLoc(), "versioned.op");
  GenericOp::create(builder, builder.getUnknownLoc());
  getVersionedDialect(context).setVersionLabel("v");
  // builtin; versioned (string 1) with its record, a section of 3 bytes:
  // major 2, minor 0, label "v" (string 2, inserted by the hook after the
  // name); test (string 3), whose interface writes no record.
  std::vector<uint8_t> content = sectionContent(write(*module), SectionId::DialectTable);
  EXPECT_EQ(toHex(content).substr(0, 29), "07 01 07 07 07 05 01 05 0D 07");

  getVersionedDialect(context).setWritesVersion(false);
  content = sectionContent(write(*module), SectionId::DialectTable);
  EXPECT_EQ(toHex(content).substr(0, 11), "07 01 05 09");
}

//===----------------------------------------------------------------------===//
// Attribute and type section
//===----------------------------------------------------------------------===//

TEST_F(SectionWriterTest, TheFirstEncoderThatSucceedsEndsTheSearch) {
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  PairAttr pair = PairAttr::get(builder.getUnitAttr(), builder.getUnitAttr());
  Attribute unencodable = UnencodableAttr::get(&context, "t");
  for (Attribute attr : {Attribute(pair), unencodable})
    createOp(builder, builder.getUnknownLoc(), "x.a", {}, {}, {}, 0, {}, attr);

  auto declining = std::make_shared<CallbackCounters>();
  auto pairs = std::make_shared<CallbackCounters>();
  auto later = std::make_shared<CallbackCounters>();
  BytecodeWriterConfig config;
  config.attachAttributeCallback(makeAttributeCallback({ofKind<UnitAttr>(), 1, {}, {}, declining}));
  config.attachAttributeCallback(makeAttributeCallback({ofKind<PairAttr>(), 2, {}, {}, pairs}));
  config.attachAttributeCallback(makeAttributeCallback({{}, 3, {}, {}, later}));
  write(*module, config);

  // Once while numbering and once while writing, for each callback in turn
  // until one accepts.
  EXPECT_EQ(declining->calls.getCalls(pair), 2u);
  EXPECT_EQ(pairs->calls.getCalls(pair), 2u);
  EXPECT_EQ(later->calls.getCalls(pair), 0u);
  EXPECT_EQ(getTestDialect(context).getAttributeEncoderCalls().getCalls(pair), 0u);
  // Every callback but the accepting last one is offered the unencodable
  // attribute; the dialect is never reached.
  EXPECT_EQ(later->calls.getCalls(unencodable), 2u);
  EXPECT_EQ(getTestDialect(context).getAttributeEncoderCalls().getCalls(unencodable), 0u);
}

TEST_F(SectionWriterTest, MutableEntriesAreAlwaysPrinted) {
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  MutableAttr mutableAttr = MutableAttr::get(&context, "m");
  createOp(builder, builder.getUnknownLoc(), "x.a", {}, {}, {}, 0, {}, mutableAttr);
  auto counters = std::make_shared<CallbackCounters>();
  BytecodeWriterConfig config;
  config.attachAttributeCallback(makeAttributeCallback({{}, 1, {}, {}, counters}));
  tool::BytecodeFile file = write(*module, config);

  EXPECT_EQ(counters->calls.getCalls(mutableAttr), 0u);
  EXPECT_EQ(getTestDialect(context).getAttributeEncoderCalls().getCalls(mutableAttr), 0u);
  bool printed = false;
  for (size_t i = 0; i < file.attributes.size(); ++i)
    printed |= !file.attributes[i].custom &&
               file.entryText(tool::EntryKind::Attribute, i) == "#test.mutable<\"m\">";
  EXPECT_TRUE(printed);
}

TEST_F(SectionWriterTest, BytesOfAFailedEncoderAreDiscarded) {
  // The callback writes a varint and an owned blob and then declines; the
  // dialect encoder of #test.partial writes an attribute and then fails. The
  // entry is then printed, and its size covers only the printed text.
  OwningOpRef<Operation *> root(createOp(builder, builder.getUnknownLoc(), "x.a", {}, {}, {}, 0, {},
                                         PartialAttr::get(builder.getUnitAttr())));
  static const char blob[] = "discarded";
  CallbackOptions<Attribute> options;
  options.accepts = [](Attribute) { return false; };
  options.prelude = [](Attribute, DialectBytecodeWriter &writer) {
    writer.writeVarInt(1000);
    writer.writeOwnedBlob({blob, sizeof(blob) - 1});
  };
  BytecodeWriterConfig config;
  config.attachAttributeCallback(makeAttributeCallback(std::move(options)));
  tool::BytecodeFile file = write(root.get(), config);

  std::vector<uint8_t> data = sectionContent(file, SectionId::AttrTypeData);
  // The printed entry, then the builtin unit (code 3) and unknown location
  // (code 9) in their compact form.
  std::string expected = std::string("#test.partial<unit>") + '\0' + "\x07\x13";
  EXPECT_EQ(std::string(data.begin(), data.end()), expected);
  // 20 printed bytes in the run of dialect 1 (test), then two custom entries
  // of 1 byte in the run of dialect 2 (builtin).
  EXPECT_EQ(toHex(sectionContent(file, SectionId::AttrTypeOffsets)), "07 01 03 03 51 05 05 07 07");
}

TEST_F(SectionWriterTest, AnEncoderThatWritesNothingGivesAnEmptyCustomEntry) {
  OwningOpRef<Operation *> root(createOp(builder, builder.getUnknownLoc(), "x.a"));
  BytecodeWriterConfig config;
  config.attachAttributeCallback(AttrTypeBytecodeWriter<Attribute>::fromCallable(
      [](Attribute, std::optional<StringRef> &, DialectBytecodeWriter &) { return success(); }));
  tool::BytecodeFile file = write(root.get(), config);
  EXPECT_EQ(toHex(sectionContent(file, SectionId::AttrTypeOffsets)), "03 01 03 03 03");
  EXPECT_TRUE(sectionContent(file, SectionId::AttrTypeData).empty());
}

TEST_F(SectionWriterTest, AnEncoderThatReordersItsReferencesWhenWritingGetsTheirNumbers) {
  // The dictionary numbers "one" and "two" before the array, so the order in
  // which the callback writes them changes no number. A callback that writes
  // them in one order while numbering and in the other while writing must
  // give the file of one that writes the second order both times.
  StringAttr one = builder.getStringAttr("one");
  StringAttr two = builder.getStringAttr("two");
  ArrayAttr pair = builder.getArrayAttr({one, two});
  OwningOpRef<Operation *> root(
      createOp(builder, builder.getUnknownLoc(), "x.a", {}, {},
               {builder.getNamedAttr("a", one), builder.getNamedAttr("b", two),
                builder.getNamedAttr("c", pair)}));
  auto writeWith = [&](bool reorderWhenWriting) {
    unsigned calls = 0;
    BytecodeWriterConfig config;
    config.attachAttributeCallback(AttrTypeBytecodeWriter<Attribute>::fromCallable(
        [&](Attribute attr, std::optional<StringRef> &, DialectBytecodeWriter &writer) {
          if (attr != pair)
            return failure();
          bool swapped = !reorderWhenWriting || ++calls == 2;
          writer.writeAttribute(swapped ? two : one);
          writer.writeAttribute(swapped ? one : two);
          return success();
        }));
    CapturedWrite write = captureWrite(root.get(), config);
    EXPECT_TRUE(write.succeeded);
    return write.bytes;
  };
  EXPECT_EQ(toHex(writeWith(true)), toHex(writeWith(false)));
}

} // namespace
