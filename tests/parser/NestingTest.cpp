/*
 * Exercises the two nesting limits of the parser, one for regions and one shared by attributes,
 * types and locations. Input is generated at exactly the limit, where it must parse and print, and
 * one level beyond, where it must give a single error and no operation. The limits come from the
 * parser's constants, and the text builders below turn a depth into source.
 */
#include "ParserTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

// Puts each opening on a line of its own, so the operation at depth N starts at line N, column 1.
// The innermost operation uses its own result, which makes `%v` a forward reference when its
// operand is read.
std::string nestedRegions(unsigned depth) {
  std::string text;
  for (unsigned i = 0; i < depth; ++i)
    text += "\"t.r\"() ({\n";
  text += "%v = \"t.leaf\"(%v) : (i32) -> i32\n";
  for (unsigned i = 0; i < depth; ++i)
    text += "}) : () -> ()\n";
  return text;
}

// For example, open `[`, inner `1`, close `]` and depth 2 give `[[1]]`; depth 0 gives the inner
// text alone.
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
  // Goes down through the first operation of the first block until it meets the leaf, the one
  // operation without regions. Each step is one level, so the count shows that no level was lost.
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

TEST(NestingTest, AttributesTypesAndLocationsNestUpToTheLimitAndPrintTextThatParses) {
  // Each attribute, type and location is one level around what it holds:
  // the attribute dictionary of the operation, `type(`, a typed literal
  // around its type, a location around its file or name. `loc(...)` and
  // the operation's signature add none. `levels` counts the levels of
  // `prefix`, `suffix` and `leaf` together; each `open` adds one.
  struct Form {
    const char *prefix, *open, *leaf, *close, *suffix;
    unsigned levels;
  };
  // For the row with `[` and `1`, `levels` is 2: the dictionary of the operation and the literal
  // around its implied type. Its deepest accepted text therefore has `kMaxAttrTypeNesting - 2`
  // brackets. A wrong `levels` makes one of the two parses below fail its expectation.
  const Form forms[] = {
      {"\"t.a\"() {v = ", "[", "unit", "]", "} : () -> ()", 1},
      {"\"t.a\"() {v = ", "[", "1", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "true", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "-2 : si8", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "1.5", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "@f::@g", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "#ns<\"body\">", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "dense_resource<k> : i8", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "loc(unknown)", "]", "} : () -> ()", 1},
      {"\"t.a\"() {v = ", "{k = ", "unit", "}", "} : () -> ()", 1},
      {"\"t.a\"() {v = ", "{k = ", "7 : i32", "}", "} : () -> ()", 2},
      {"\"t.a\"() {v = ", "[", "type(i1)", "]", "} : () -> ()", 2},
      {"\"t.a\"() {v = type(", "tuple<", "i1", ">", ")} : () -> ()", 2},
      {"\"t.a\"() {v = type(", "() -> (", "i1", ")", ")} : () -> ()", 2},
      {"\"t.a\"() {v = type(", "(", "i1", ") -> ()", ")} : () -> ()", 2},
      {"\"t.a\"() <", "[", "unit", "]", "> : () -> ()", 0},
      {"%r = \"t.a\"() : () -> ", "tuple<", "i1", ">", "", 0},
      {"\"t.m\"() ({\n%r = \"t.a\"() : () -> ", "tuple<", "i1", ">",
       "\n\"t.b\"(%r) : (i1) -> ()\n}) : () -> ()", 0},
      {"\"t.a\"() ({\n^bb0(%a : ", "tuple<", "i1", ">", "):\n}) : () -> ()", 0},
      {"\"t.a\"() : () -> () loc(", "\"n\"(", "unknown", ")", ")", 0},
      {"\"t.a\"() : () -> () loc(", "\"n\"(", "\"f\":1:2", ")", ")", 1},
      {"\"t.a\"() : () -> () loc(", "callsite(unknown at ", "unknown", ")", ")", 0},
      {"\"t.a\"() : () -> () loc(", "fused[", "unknown", "]", ")", 0},
      {"\"t.a\"() : () -> () loc(", "fused<loc(", "unknown", ")>[unknown]", ")", 0},
      {"\"t.a\"() {v = loc(", "callsite(\"c\" at ", "unknown", ")", ")} : () -> ()", 2},
  };
  for (const Form &form : forms) {
    SCOPED_TRACE(std::string(form.open) + form.leaf);
    unsigned atLimit = kMaxAttrTypeNesting - form.levels;
    auto text = [&](unsigned depth) {
      return form.prefix + wrapped(form.open, form.leaf, form.close, depth) + form.suffix;
    };
    QuorContext context;
    // In the row that uses `%r`, the suffix spells the operand type as `(i1)`, while `%r` really
    // has the nested tuple type. Without the replacement the parse would fail on a type mismatch
    // instead of testing the depth.
    std::string deepest = text(atLimit);
    // The use of %r names the type of %r.
    if (StringRef(form.suffix).contains("%r"))
      deepest.replace(deepest.rfind("(i1)"), 4, "(" + wrapped("tuple<", "i1", ">", atLimit) + ")");
    ParseOutcome outcome = parseText(context, deepest);
    ASSERT_TRUE(outcome.op) << (outcome.diagnostics.empty() ? "" : outcome.diagnostics[0]);
    // What the printer makes of it parses again, to the same text.
    std::string printed = printOp(outcome.op.get());
    ParseOutcome reparsed = parseText(context, printed);
    ASSERT_TRUE(reparsed.op) << printed.substr(0, 200) << "\n"
                             << (reparsed.diagnostics.empty() ? "" : reparsed.diagnostics[0]);
    // Compared with the first printing, not with the source, because a row may use a short form
    // such as a bare `1`.
    EXPECT_EQ(printOp(reparsed.op.get()), printed);

    // The operand type of `%r` needs no replacement here: the result type before it is already too
    // deep, and parsing ends at that first error.
    ParseOutcome tooDeep = parseText(context, text(atLimit + 1));
    EXPECT_FALSE(tooDeep.op);
    ASSERT_EQ(tooDeep.diagnostics.size(), 1u);
    EXPECT_THAT(tooDeep.diagnostics[0],
                HasSubstr("attributes, types and locations are nested more than " +
                          std::to_string(kMaxAttrTypeNesting) + " levels deep"));
  }
}

} // namespace
