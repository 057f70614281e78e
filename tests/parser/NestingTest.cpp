#include "ParserTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

std::string nestedRegions(unsigned depth) {
  std::string text;
  for (unsigned i = 0; i < depth; ++i)
    text += "\"t.r\"() ({\n";
  text += "%v = \"t.leaf\"(%v) : (i32) -> i32\n";
  for (unsigned i = 0; i < depth; ++i)
    text += "}) : () -> ()\n";
  return text;
}

std::string wrapped(const std::string &open, const std::string &inner, const std::string &close,
                    unsigned depth) {
  std::string text;
  for (unsigned i = 0; i < depth; ++i)
    text += open;
  text += inner;
  for (unsigned i = 0; i < depth; ++i)
    text += close;
  return text;
}

TEST(NestingTest, RegionsNestUpToTheLimit) {
  QuorContext context;
  ParseOutcome outcome = parseText(context, nestedRegions(kMaxRegionNesting));
  ASSERT_TRUE(outcome.op);
  unsigned depth = 0;
  for (Operation *op = outcome.op.get(); op->getNumRegions();
       op = &op->getRegion(0).front().front())
    ++depth;
  EXPECT_EQ(depth, kMaxRegionNesting);
  // What parses must also print: the printer's own depth must not run out.
  EXPECT_FALSE(printOp(outcome.op.get()).empty());

  ParseOutcome tooDeep = parseText(context, nestedRegions(kMaxRegionNesting + 1));
  EXPECT_FALSE(tooDeep.op);
  ASSERT_EQ(tooDeep.diagnostics.size(), 1u);
  EXPECT_THAT(tooDeep.diagnostics[0],
              HasSubstr(":4097:1: error: regions are nested more than 4096 levels deep"));
}

TEST(NestingTest, AttributesTypesAndLocationsNestUpToTheLimit) {
  // Every open construct counts one level: the attribute dictionary of the
  // operation, `type(`, `loc(`, and each nested form.
  struct Form {
    const char *prefix, *open, *leaf, *close, *suffix;
    unsigned outerLevels, levelsPerForm;
  };
  const Form forms[] = {
      {"\"t.a\"() {v = ", "[", "unit", "]", "} : () -> ()", 1, 1},
      {"\"t.a\"() {v = ", "{k = ", "unit", "}", "} : () -> ()", 1, 1},
      {"\"t.a\"() {v = type(", "tuple<", "i1", ">", ")} : () -> ()", 2, 1},
      {"\"t.a\"() {v = type(", "() -> (", "i1", ")", ")} : () -> ()", 2, 1},
      {"\"t.a\"() : () -> () loc(", "\"n\"(", "unknown", ")", ")", 1, 1},
      {"\"t.a\"() : () -> () loc(", "callsite(unknown at ", "unknown", ")", ")", 1, 1},
      {"\"t.a\"() : () -> () loc(", "fused<loc(", "unknown", ")>[unknown]", ")", 1, 2},
  };
  for (const Form &form : forms) {
    SCOPED_TRACE(form.open);
    unsigned levels = (kMaxAttrTypeNesting - form.outerLevels) / form.levelsPerForm;
    auto text = [&](unsigned depth) {
      return form.prefix + wrapped(form.open, form.leaf, form.close, depth) + form.suffix;
    };
    QuorContext context;
    ParseOutcome outcome = parseText(context, text(levels));
    ASSERT_TRUE(outcome.op) << (outcome.diagnostics.empty() ? "" : outcome.diagnostics[0]);
    EXPECT_FALSE(printOp(outcome.op.get()).empty());
    ParseOutcome tooDeep = parseText(context, text(levels + 1));
    EXPECT_FALSE(tooDeep.op);
    ASSERT_EQ(tooDeep.diagnostics.size(), 1u);
    EXPECT_THAT(tooDeep.diagnostics[0],
                HasSubstr("attributes, types and locations are nested more than " +
                          std::to_string(kMaxAttrTypeNesting) + " levels deep"));
  }
}

} // namespace
