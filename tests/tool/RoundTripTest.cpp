/*
 * Writes IR as bytecode, decodes the bytes and checks that the decoded tables describe the same
 * IR. The round trip renders the module and the decoded file as strings of one format, so that a
 * plain comparison covers the nesting, and then looks at single records by index. Those indices
 * follow the pre-order of the module built in the test, so an operation added in the middle shifts
 * the later ones. The golden files take another path: hex text becomes bytes, and the fields
 * logged by the decoder must tile them.
 */
#include "BytecodeDecoder.h"

#include "dialects/TestDialects.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace quor;
using namespace quor::test;
using quor::tool::BytecodeFile;
using quor::tool::DecodeResult;

namespace {

std::vector<uint8_t> writeFile(Operation *root, int64_t version, bool elideLocations = false) {
  std::vector<char> out;
  {
    // The inner scope ends the stream's life before its buffer is copied below.
    yolt::raw_vector_ostream os(out);
    BytecodeWriterConfig config("round trip");
    config.setDesiredBytecodeVersion(version);
    config.setElideLocations(elideLocations);
    EXPECT_TRUE(succeeded(writeBytecodeToFile(root, os, config)));
  }
  return std::vector<uint8_t>(out.begin(), out.end());
}

/// The shape of the IR in pre-order: each operation's name, operand, result
/// and successor counts, then its regions with their blocks' argument counts.
std::string shapeOf(Operation *op) {
  std::ostringstream shape;
  // A std::function, because the lambda has to call itself for nested operations. A module holding
  // just an operation x.def with two results gives "builtin.module(0,0,0){[0:x.def(0,2,0)]}".
  std::function<void(Operation *)> visit = [&](Operation *current) {
    shape << current->getName().getStringRef().str() << '(' << current->getNumOperands() << ','
          << current->getNumResults() << ',' << current->getNumSuccessors() << ')';
    for (Region &region : current->getRegions()) {
      shape << '{';
      for (Block &block : region) {
        shape << '[' << block.getNumArguments() << ':';
        for (Operation &nested : block)
          visit(&nested);
        shape << ']';
      }
      shape << '}';
    }
  };
  visit(op);
  return shape.str();
}

// Builds the same string from the decoded tables, where regions, blocks and operations are indices
// instead of pointers. Its punctuation must stay identical to that of the overload above, or equal
// IR would compare as different.
std::string shapeOf(const BytecodeFile &file) {
  std::ostringstream shape;
  std::function<void(uint64_t)> visit = [&](uint64_t index) {
    const tool::OperationRecord &op = file.operations[index];
    shape << file.operationName(op.name) << '(' << op.operands.size << ',' << op.resultTypes.size
          << ',' << op.successors.size << ')';
    for (uint64_t region : file.childrenIn(op.regions)) {
      shape << '{';
      for (uint64_t blockIndex : file.childrenIn(file.regions[region].blocks)) {
        const tool::BlockRecord &block = file.blocks[blockIndex];
        shape << '[' << block.arguments.size << ':';
        for (uint64_t nested : file.childrenIn(block.operations))
          visit(nested);
        shape << ']';
      }
      shape << '}';
    }
  };
  // Operation 0 is the root; everything else is reached through its regions.
  visit(0);
  return shape.str();
}

class RoundTripTest : public ::testing::Test {
protected:
  RoundTripTest() : builder(&context) {
    loadTestDialects(context);
    module = createModule(context, builder);
  }

  // The context comes first because the builder is constructed from it, and the module last so
  // that it is destroyed before the context it lives in.
  QuorContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

TEST_F(RoundTripTest, DecodesWhatTheWriterWritesAtEveryVersion) {
  Type i32 = builder.getI32Type();
  Location loc = builder.getFileLineColLoc("round.quor", 3, 7);
  Operation *def = builder.create(loc, "x.def", {}, {i32, i32},
                                  {builder.getNamedAttr("k", builder.getI32IntegerAttr(5))});
  builder.create(loc, "x.use", {def->getResult(0)});
  builder.create(loc, "x.use", {def->getResult(0), def->getResult(1)});
  // The first result has two uses, and swapping them gives a use order that has to be recorded.
  // The second result keeps its order, so x.def should carry a single use-list order.
  def->getResult(0).shuffleUseList({1, 0});

  // An isolated operation with a control-flow region, and a scope whose
  // region uses a value from outside.
  Operation *isolated = IsolatedOp::create(builder, loc);
  // Arguments number from 0 across the blocks of the region: the entry block has 0 and 1, the exit
  // block has 2.
  Block *entry = builder.createBlock(&isolated->getRegion(0), {i32, i32}, {loc, loc});
  Block *exit = builder.createBlock(&isolated->getRegion(0), {i32});
  builder.setInsertionPointToEnd(entry);
  BranchOp::create(builder, loc, {exit}, {entry->getArgument(1)});
  builder.setInsertionPointToEnd(exit);
  ReturnOp::create(builder, loc, {exit->getArgument(0), entry->getArgument(0)});
  builder.setInsertionPointToEnd(ModuleOp(module.get()).getBody());
  // Only the first region gets a block. The second stays empty and appears as "{}" in the shape.
  Operation *scope = builder.create(loc, "x.scope", {}, {}, {}, /*numRegions=*/2);
  builder.createBlock(&scope->getRegion(0));
  builder.create(loc, "x.use", {def->getResult(1)});
  // Back to the module's body; otherwise the next operation would land inside the scope's region.
  builder.setInsertionPointToEnd(ModuleOp(module.get()).getBody());
  PropsProperties properties;
  properties.value = -3;
  // Created last, so that the checks below can find it as operations.back().
  PropsOp::create(builder, loc, properties, {}, {i32});

  for (int64_t version = 0; version <= 6; ++version) {
    // Seven versions, each with and without locations, give 14 round trips of the same module.
    for (bool elide : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(version) + (elide ? ", no locations" : ""));
      DecodeResult result = tool::decodeBytecode(writeFile(module.get(), version, elide));
      ASSERT_TRUE(result) << "offset " << result.error().offset << ": " << result.error().message;
      const BytecodeFile &file = *result;
      EXPECT_EQ(file.version, static_cast<uint64_t>(version));
      EXPECT_EQ(file.text(file.producer), "round trip");
      EXPECT_EQ(shapeOf(file), shapeOf(module.get()));

      // In pre-order, 0 is the module, 1 x.def, 2 and 3 its uses, 4 the isolated operation, 5 the
      // branch, 6 the return, 7 the scope, 8 the use inside it and 9 the operation with
      // properties.
      const tool::OperationRecord &defRecord = file.operations[1];
      EXPECT_EQ(defRecord.useListOrders.size, version >= 3 ? 1u : 0u);
      // Runs for elided locations too, so an operation without its own location must still refer
      // to a builtin location attribute.
      EXPECT_EQ(file.dialectName(file.attributes[defRecord.location].dialect), "builtin");
      const tool::OperationRecord &isolatedRecord = file.operations[4];
      EXPECT_TRUE(isolatedRecord.isolated);
      EXPECT_EQ(isolatedRecord.regionsInSection, version >= 2);
      // The branch refers to the second block; the return to an argument of
      // each block, which the isolated region numbers from 0.
      EXPECT_EQ(file.numbersIn(file.operations[5].successors)[0], 1u);
      auto returned = file.numbersIn(file.operations[6].operands);
      EXPECT_EQ(std::vector<uint64_t>(returned.begin(), returned.end()),
                (std::vector<uint64_t>{2, 0}));
      const tool::OperationRecord &scopeRecord = file.operations[7];
      EXPECT_FALSE(scopeRecord.isolated);
      // The scope is not isolated, so its region goes on with the numbers outside: the results of
      // x.def are 0 and 1, and the use takes the second.
      EXPECT_EQ(file.numbersIn(file.operations[8].operands)[0], 1u);
      EXPECT_EQ(file.operations.back().properties.has_value(), version >= 5);
      EXPECT_EQ(file.properties.size(), version >= 5 ? 1u : 0u);
    }
  }
}

TEST_F(RoundTripTest, DecodesResources) {
  // The test adds no resource itself; the entry looked for below has to come from the handle in
  // this attribute.
  builder.create(builder.getUnknownLoc(), "x.ref", {}, {},
                 {builder.getNamedAttr("r", makeRef(context, "weights"))});
  DecodeResult result = tool::decodeBytecode(writeFile(module.get(), 6));
  ASSERT_TRUE(result) << "offset " << result.error().offset << ": " << result.error().message;
  bool found = false;
  for (const tool::ResourceGroup &group : result->resourceGroups)
    for (const tool::ResourceEntry &entry : group.entries)
      found |= !group.external && result->string(entry.keyIndex) == "weights";
  EXPECT_TRUE(found);
}

/// The bytes of a writer golden file: hex digit pairs, '#' starting a comment.
std::vector<uint8_t> parseHex(std::istream &in) {
  // Digits are gathered over all lines before being paired, so spaces and line breaks may fall
  // anywhere: "0a f" followed by "f # end" gives 0x0a and 0xff. An odd digit at the end is
  // dropped.
  std::vector<uint8_t> bytes;
  std::string line, digits;
  while (std::getline(in, line))
    for (char c : line.substr(0, line.find('#')))
      if (std::isxdigit(static_cast<unsigned char>(c)))
        digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

/// The fields that the decoder reports, by offset.
class FieldRanges : public bytes::FieldLog {
public:
  void field(uint64_t offset, uint64_t size, const bytes::FieldName &name, std::string_view,
             ValueKind) override {
    ranges.insert({offset, {size, name.str()}});
  }
  // Sorted by offset. A multimap keeps two fields that start at the same byte, where a map would
  // drop one and hide the overlap.
  std::multimap<uint64_t, std::pair<uint64_t, std::string>> ranges;
};

// The annotations of `dump --annotate` come from these reports: they must
// cover every byte of a file once, so that none is left unexplained.
TEST(WriterGoldenFilesTest, AllDecodeWithEveryByteInExactlyOneField) {
  size_t decoded = 0;
  for (const auto &entry : std::filesystem::directory_iterator(QUOR_WRITER_GOLDEN_DIR)) {
    if (entry.path().extension() != ".hex")
      continue;
    std::ifstream in(entry.path());
    std::vector<uint8_t> bytes = parseHex(in);
    FieldRanges fields;
    DecodeResult result = tool::decodeBytecode(bytes, {nullptr, &fields});
    EXPECT_TRUE(result) << entry.path().filename() << ": offset " << result.error().offset << ": "
                        << result.error().message;
    // The end of the fields seen so far. After a field at 0 of size 4 the next must start at 4:
    // one at 2 overlaps and one at 6 leaves a gap.
    uint64_t next = 0;
    for (const auto &[offset, field] : fields.ranges) {
      ASSERT_EQ(offset, next) << entry.path().filename() << ": " << field.second
                              << (offset < next ? " overlaps the field before" : " leaves a gap");
      // An empty field would not move the end forward, so the offset check alone would let it
      // pass.
      ASSERT_GT(field.first, 0u) << entry.path().filename() << ": " << field.second;
      next = offset + field.first;
    }
    // Catches bytes left over after the last field, which the loop cannot see.
    EXPECT_EQ(next, bytes.size()) << entry.path().filename();
    ++decoded;
  }
  // Without this, a directory with no .hex files would pass.
  EXPECT_GT(decoded, 0u);
}

} // namespace
