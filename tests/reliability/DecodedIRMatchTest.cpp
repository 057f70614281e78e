/*
 * Checks that findMismatch accepts a faithful decode and reports a damaged one. The fixture builds
 * a small module, writes it to bytecode and decodes those bytes once per test. The test then
 * alters copies of the decoded file and compares each with the unchanged module, so the module
 * stays the reference throughout.
 */
#include "DecodedIRMatch.h"
#include "helpers/CapturedWrite.h"

#include "dialects/TestDialects.h"

#include "BytecodeDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace quor;
using namespace quor::reliability;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

/// The fuzzers trust findMismatch to notice a wrong file; each case damages
/// one field of a correctly decoded file and expects it to be named.
class DecodedIRMatchTest : public ::testing::Test {
protected:
  DecodedIRMatchTest() : builder(&context) {
    module = createModule(context, builder);
    Type i32 = builder.getI32Type();
    Operation *def = builder.create(builder.getFileLineColLoc("m.quor", 1, 2), "x.def", {},
                                    {i32, builder.getF32Type()},
                                    {builder.getNamedAttr("k", builder.getStringAttr("v"))});
    Value value = def->getResult(0);
    Operation *scope = builder.create(builder.getUnknownLoc(), "x.scope", {}, {}, {}, 1);
    Block *block = builder.createBlock(&scope->getRegion(0), {i32}, {builder.getNameLoc("arg")});
    // One operand comes from the module body, so x.scope cannot count as isolated; the "isolated"
    // case relies on this when it sets that flag.
    builder.create(builder.getUnknownLoc(), "x.use", {value, block->getArgument(0)});
    // createBlock left the builder inside x.scope, so without this the next two uses would land in
    // its block too.
    builder.setInsertionPointToEnd(ModuleOp(module.get()).getBody());
    builder.create(builder.getUnknownLoc(), "x.use", {value});
    builder.create(builder.getUnknownLoc(), "x.use", {value});
    // Reorders all three uses, so that the file records a use-list order for x.def, which the
    // "use-list order" case reads and alters.
    value.shuffleUseList({1, 2, 0});

    BytecodeWriterConfig config("match");
    CapturedWrite write = captureWrite(*module, config);
    EXPECT_TRUE(write.succeeded);
    tool::DecodeResult decoded = tool::decodeBytecode(write.bytes);
    EXPECT_TRUE(decoded);
    file = std::move(*decoded);
  }

  // Declared first so that it is destroyed last, after the builder and module that refer to it.
  QuorContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
  tool::BytecodeFile file;
};

TEST_F(DecodedIRMatchTest, NamesTheDamagedField) {
  // An undamaged file must match first, or a later mismatch might not come from the damage.
  ASSERT_EQ(findMismatch(*module, file, {}), "");
  struct Damage {
    const char *field;
    std::function<void(tool::BytecodeFile &)> apply;
  };
  // Operations are indexed in pre-order: 0 is the module, 1 x.def, 2 x.scope, 3 the use inside it,
  // 4 and 5 the uses after it.
  const Damage damages[] = {
      {"operand 1", [](tool::BytecodeFile &f) { f.numbers[f.operations[3].operands.begin + 1]++; }},
      {"location",
       [](tool::BytecodeFile &f) { f.operations[1].location = f.operations[2].location; }},
      {"attribute dictionary", [](tool::BytecodeFile &f) { f.operations[1].attributes.reset(); }},
      {"type of result 0",
       [](tool::BytecodeFile &f) {
         // The swap shows because the two result types differ, i32 and f32.
         std::swap(f.numbers[f.operations[1].resultTypes.begin],
                   f.numbers[f.operations[1].resultTypes.begin + 1]);
       }},
      {"use-list order",
       [](tool::BytecodeFile &f) {
         const tool::UseListOrder &order = f.useListOrders[f.operations[1].useListOrders.begin];
         std::swap(f.numbers[order.indices.begin], f.numbers[order.indices.begin + 1]);
       }},
      {"isolated", [](tool::BytecodeFile &f) { f.operations[2].isolated = true; }},
      {"argument 0 location",
       [](tool::BytecodeFile &f) { f.arguments[0].location = f.operations[2].location; }},
      {"operations", [](tool::BytecodeFile &f) { f.operations.pop_back(); }},
  };
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.field);
    // A fresh copy keeps one case's damage out of the next.
    tool::BytecodeFile damaged = file;
    damage.apply(damaged);
    EXPECT_THAT(findMismatch(*module, damaged, {}), HasSubstr(damage.field));
  }
}

} // namespace
