/*
 * Checks how a properties table numbers encoded blobs and lays them out as a section. The fixture
 * builds the numbering and write context of an empty module and passes encodings straight to the
 * table, so the tests can compare returned indexes and the written hex without any operation being
 * involved. The last test goes through whole files instead and looks at which versions carry the
 * section.
 */
#include "helpers/DecodedFile.h"
#include "helpers/Hex.h"
#include "helpers/WriteAtVersion.h"

#include "dialects/TestDialects.h"

#include "numbering/IRNumberingState.h"
#include "writer/BytecodeWriterConfigImpl.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/PropertiesSectionBuilder.h"
#include "writer/StringSectionBuilder.h"
#include "writer/WriteContext.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace quor;
using namespace quor::bytecode::detail;
using namespace quor::test;

namespace {

/// A properties table over the numbering of an empty module.
class PropertiesSectionTest : public ::testing::Test {
protected:
  PropertiesSectionTest()
      : builder(&context), module(createModule(context, builder)), numbering(*module, config),
        writeContext(config.getImpl(), numbering, strings, encodingFailure), table(writeContext) {}

  // Writes the table through an emitter and returns the whole framed section as hex, so the text
  // starts with the section id and length, not with the count.
  std::string writeTable() {
    EncodingEmitter emitter;
    table.write(emitter);
    std::vector<char> bytes;
    yolt::raw_vector_ostream os(bytes);
    emitter.writeTo(os);
    return toHex(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  // Members are initialised in this order, and later ones are built from earlier ones: the
  // numbering from the module and config, the write context from config, numbering, strings and
  // failure state, and the table from the write context. Moving one up would hand out an object
  // that is not yet constructed.
  QuorContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
  BytecodeWriterConfig config;
  IRNumberingState numbering;
  StringSectionBuilder strings;
  EncodingFailure encodingFailure;
  WriteContext writeContext;
  PropertiesSectionBuilder table;
};

TEST_F(PropertiesSectionTest, StoresEachDistinctEncodingOnceWithItsLength) {
  EXPECT_EQ(table.emit(ArrayRef<char>("\x0B", 1)), 0);
  EXPECT_EQ(table.emit(ArrayRef<char>()), 1);
  EXPECT_EQ(table.emit(ArrayRef<char>("\x0B", 1)), 0);
  EXPECT_EQ(table.emit(ArrayRef<char>()), 1);
  // Four calls leave two entries. In the bytes below, a number n below 128 is stored as 2n + 1:
  // length 4 is 09, count 2 is 05, blob length 1 is 03 and the empty blob is just 01.
  EXPECT_EQ(table.size(), 2u);
  // The count, then each blob: its length and its bytes.
  EXPECT_EQ(writeTable(), "08 09 05 03 0B 01");
}

TEST_F(PropertiesSectionTest, ALongEncodingHasATwoByteLength) {
  // 200 does not fit the one-byte form, so it is stored as 4 * 200 + 2 = 802 = 0x0322, low byte
  // first: 22 03. The section length 203 gives 814 = 0x032E in the same way.
  std::string encoding(200, 'p');
  EXPECT_EQ(table.emit(ArrayRef<char>(encoding.data(), encoding.size())), 0);
  std::string section = writeTable();
  // 1 + 2 + 200 content bytes: the section length takes two bytes too.
  EXPECT_EQ(section.substr(0, 17), "08 2E 03 03 22 03");
}

TEST_F(PropertiesSectionTest, EncodingsThatDifferOnlyInLengthAreDistinct) {
  EXPECT_EQ(table.emit(ArrayRef<char>("\x01\x01", 2)), 0);
  EXPECT_EQ(table.emit(ArrayRef<char>("\x01", 1)), 1);
  EXPECT_EQ(table.emit(ArrayRef<char>("\x01\x01\x01", 3)), 2);
}

TEST(PropertiesInFileTest, Version5AndUpAlwaysHaveTheSectionAndVersion4Never) {
  QuorContext context;
  loadTestDialects(context);
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  PropsOp::create(builder, builder.getUnknownLoc(), PropsProperties{});

  // Versions 4 and 5 sit on either side of the boundary, and the same module with properties is
  // written at both.
  for (int64_t version : {4, 5}) {
    std::optional<tool::BytecodeFile> file = decodeFile(writeAtVersion(*module, version));
    ASSERT_TRUE(file);
    std::vector<unsigned> ids = sectionIds(*file);
    bool hasProperties =
        std::find(ids.begin(), ids.end(), unsigned(tool::SectionId::PropertiesTable)) != ids.end();
    EXPECT_EQ(hasProperties, version >= 5);
  }
  // Without any properties the section holds a count of 0.
  OwningOpRef<ModuleOp> empty = createModule(context, builder);
  EXPECT_EQ(toHex(sectionContent(writeAtVersion(*empty, 5), tool::SectionId::PropertiesTable)),
            "01");
}

} // namespace
