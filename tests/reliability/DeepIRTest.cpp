#include "RoundTrip.h"

#include "dialects/TestDialects.h"

#include "quor/IR/Diagnostics.h"
#include "quor/Parser/Parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace quor;
using namespace quor::reliability;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

constexpr unsigned kHuge = 100000;

/// A chain of kHuge operations, each holding the next in the one block of its
/// one region. With `useOuterValue` the innermost operation uses a value of
/// the module's body, so that no operation of the chain is isolated and the
/// value numbers run on through every level.
OwningOpRef<ModuleOp> buildChain(QuorContext &context, bool useOuterValue) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Value outer =
      builder.create(builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})->getResult(0);
  for (unsigned i = 0; i < kHuge; ++i) {
    Operation *op = builder.create(builder.getFileLineColLoc("deep.quor", i, 1), "x.nest", {},
                                   {builder.getIndexType()}, {}, 1);
    builder.createBlock(&op->getRegion(0), {builder.getI1Type()});
  }
  if (useOuterValue)
    builder.create(builder.getUnknownLoc(), "x.use", {outer});
  return module;
}

TEST(DeepIRTest, ChainsOfNestedRegionsAreWrittenAtEveryFraming) {
  // Isolated levels are framed as nested sections from version 2 on, and
  // follow in place below; non-isolated levels are always in place.
  const std::pair<bool, int64_t> cases[] = {{false, 1}, {false, 6}, {true, 6}};
  for (auto [useOuterValue, version] : cases) {
    SCOPED_TRACE(std::string(useOuterValue ? "non-isolated" : "isolated") + ", version " +
                 std::to_string(version));
    QuorContext context;
    OwningOpRef<ModuleOp> module = buildChain(context, useOuterValue);
    EXPECT_EQ(writeDecodeAndMatch(*module, {version}), "");
  }
}

TEST(DeepIRTest, OneBlockOfManyOperations) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Value previous =
      builder.create(builder.getUnknownLoc(), "x.seed", {}, {builder.getI64Type()})->getResult(0);
  for (unsigned i = 0; i < kHuge; ++i)
    previous = builder
                   .create(builder.getNameLoc("op" + std::to_string(i % 97)), "x.step", {previous},
                           {builder.getI64Type()},
                           {builder.getNamedAttr("i", builder.getI32IntegerAttr(i % 1000))})
                   ->getResult(0);
  EXPECT_EQ(writeDecodeAndMatch(*module), "");
}

TEST(DeepIRTest, AValueWithManyShuffledUses) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Value shared =
      builder.create(builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})->getResult(0);
  for (unsigned i = 0; i < kHuge; ++i)
    builder.create(builder.getUnknownLoc(), "x.use", {shared});
  std::vector<unsigned> order(kHuge);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  shared.shuffleUseList(order);
  EXPECT_EQ(writeDecodeAndMatch(*module), "");

  // Moving only a few uses is recorded as pairs, the order still exact.
  std::iota(order.begin(), order.end(), 0u);
  std::swap(order[10], order[kHuge - 10]);
  std::swap(order[500], order[501]);
  shared.shuffleUseList(order);
  EXPECT_EQ(writeDecodeAndMatch(*module), "");
}

/// The one error of a parse that fails.
std::string parseError(const std::string &text) {
  QuorContext context;
  std::vector<std::string> errors;
  context.setDiagnosticHandler([&](Diagnostic &diag) { errors.push_back(diag.str()); });
  OwningOpRef<> root = parseSourceString(text, &context);
  if (root)
    return "parsed";
  return errors.size() == 1 ? errors[0] : std::to_string(errors.size()) + " errors";
}

std::string repeated(const std::string &piece, unsigned times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (unsigned i = 0; i < times; ++i)
    text += piece;
  return text;
}

TEST(DeepIRTest, TheParserRefusesNestingFarBeyondItsLimitWithAnError) {
  // Unclosed and closed nestings alike end in one error, not in a
  // recursion that exhausts the stack.
  const std::string regions = repeated("\"x.r\"() ({\n", kHuge);
  const std::string closedRegions = regions + repeated("}) : () -> ()\n", kHuge);
  const std::string arrays =
      "\"x.a\"() {v = " + repeated("[", kHuge) + "unit" + repeated("]", kHuge) + "} : () -> ()";
  const std::string types = "\"x.a\"() {v = type(" + repeated("tuple<", kHuge) + "i1" +
                            repeated(">", kHuge) + ")} : () -> ()";
  const std::string locations = "\"x.a\"() : () -> () loc(" +
                                repeated("callsite(unknown at ", kHuge) + "unknown" +
                                repeated(")", kHuge + 1);
  const std::string regionLimit =
      "regions are nested more than " + std::to_string(kMaxRegionNesting) + " levels deep";
  const std::string attrLimit = "attributes, types and locations are nested more than " +
                                std::to_string(kMaxAttrTypeNesting) + " levels deep";
  EXPECT_THAT(parseError(regions), HasSubstr(regionLimit));
  EXPECT_THAT(parseError(closedRegions), HasSubstr(regionLimit));
  for (const std::string *text : {&arrays, &types, &locations})
    EXPECT_THAT(parseError(*text), HasSubstr(attrLimit));
}

TEST(DeepIRTest, TextNestedToTheParserLimitIsWrittenFaithfully) {
  // The innermost operation uses a value of the outermost region, so that
  // no level in between is isolated and value numbers run through all.
  std::string text = "\"x.r\"() ({\n%top = \"x.leaf\"() : () -> i32\n" +
                     repeated("\"x.r\"() ({\n", kMaxRegionNesting - 1) +
                     "\"x.use\"(%top) : (i32) -> ()\n" +
                     repeated("}) : () -> ()\n", kMaxRegionNesting);
  QuorContext context;
  OwningOpRef<> root = parseSourceString(text, &context);
  ASSERT_TRUE(root);
  EXPECT_EQ(writeDecodeAndMatch(root.get()), "");
}

} // namespace
