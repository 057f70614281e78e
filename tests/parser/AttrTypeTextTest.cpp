/*
 * Checks the text form of attributes, locations and types in both directions, through the
 * string-based `parseAttribute` and `parseType`. The two tables hold texts as the printer writes
 * them, so one test can compare the printed form character by character and then parse it again.
 * The other tests pin down how much of the input a call takes, and where an error goes: into the
 * caller's string if one is passed, otherwise to the diagnostic handler of the context.
 */
#include "ParserTestSupport.h"

#include "helpers/PrintedText.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

/// Canonical texts of every builtin attribute and location form.
const char *const kAttributeTexts[] = {
    R"("")",
    R"("a\"b\\c\n\t\01\FF")",
    "true",
    "false",
    "-1 : si1",
    "1 : ui1",
    "7 : i32",
    "-128 : si8",
    "255 : ui8",
    "7 : i64",
    "-9223372036854775808 : index",
    "340282366920938463463374607431768211455 : ui128",
    "-170141183460469231731687303715884105728 : i128",
    "1.5 : f32",
    "0.1 : f64",
    "1e+20 : f64",
    "-0.0 : f64",
    "0x7F800000 : f32",
    "0x3C00 : f16",
    "0x3F80 : bf16",
    "0x3FFF8000000000000000 : f80",
    "0x3FFF0000000000000000000000000000 : f128",
    "unit",
    "[]",
    "[1 : i8, [unit], {}]",
    "{}",
    R"({a = "x", "a b" = unit, b.c = [], z = {y = 1 : i16}})",
    "type(i32)",
    "type((i32, f32) -> ((i1) -> index))",
    "@sym",
    R"(@"quoted sym"::@inner::@"x y")",
    R"(#vendor<"opaque \"body\"">)",
    R"(#builtin<"">)",
    "dense_resource<blob1> : tuple<i8, i8>",
    R"(dense_resource<"not bare"> : i32)",
    "loc(unknown)",
    R"(loc("a.c":3:7))",
    R"(loc("name"))",
    R"(loc("name"("a.c":1:1)))",
    R"(loc("name"(unknown)))",
    R"(loc(callsite("f" at "a.c":2:1)))",
    R"(loc(fused["a":1:1, "b":2:2]))",
    R"(loc(fused<{k = 1 : i32}>[callsite(unknown at "n"("x":0:4294967295))]))",
};

// A new entry must be spelled exactly as the printer spells it, because the printed text is
// compared with it. A single plain result stands bare, as in `(i32) -> f32`, but a function type
// as the result needs its own parentheses, as in `() -> ((i32) -> i32)`. 16777215 is the largest
// integer width accepted; the smallest is 1.
const char *const kTypeTexts[] = {
    "i1",
    "si8",
    "ui16777215",
    "index",
    "none",
    "f16",
    "bf16",
    "f32",
    "f64",
    "f80",
    "f128",
    "tuple<>",
    "tuple<i32, tuple<index>>",
    "() -> ()",
    "(i32) -> f32",
    "(i32, i1) -> (f32, f64)",
    "() -> ((i32) -> i32)",
    "(() -> ()) -> tuple<>",
    R"(!vendor<"t">)",
};

TEST(AttrTypeTextTest, CanonicalTextParsesBackToTheSameEntity) {
  QuorContext context;
  for (const char *text : kAttributeTexts) {
    SCOPED_TRACE(text);
    std::string error;
    Attribute attr = parseAttribute(text, &context, &error);
    ASSERT_TRUE(attr) << error;
    // Comparing text alone would miss a parser and printer that agree on the wrong entity, and
    // comparing entities alone would miss a change of spelling, so both are checked.
    EXPECT_EQ(textOf(attr), text);
    EXPECT_EQ(parseAttribute(textOf(attr), &context), attr);
  }
  for (const char *text : kTypeTexts) {
    SCOPED_TRACE(text);
    std::string error;
    Type type = parseType(text, &context, &error);
    ASSERT_TRUE(type) << error;
    EXPECT_EQ(textOf(type), text);
    EXPECT_EQ(parseType(textOf(type), &context), type);
  }
}

// `loc("n")` and `loc("n"(unknown))` must stay distinct: the first has a null child, the second a
// real UnknownLoc. Folding one into the other would break the round trip of `loc("name"(unknown))`
// in the table above.
TEST(AttrTypeTextTest, ANameLocationKeepsAnExplicitUnknownChild) {
  QuorContext context;
  auto childless = parseAttribute(R"(loc("n"))", &context).dyn_cast_or_null<NameLoc>();
  auto withUnknown = parseAttribute(R"(loc("n"(unknown)))", &context).dyn_cast_or_null<NameLoc>();
  ASSERT_TRUE(childless && withUnknown);
  EXPECT_FALSE(childless.getChildLoc());
  EXPECT_TRUE(withUnknown.getChildLoc().isa<UnknownLoc>());
}

TEST(AttrTypeTextTest, TheWholeTextIsOneEntityUnlessTheCallerTakesTheRest) {
  QuorContext context;
  std::string error;
  EXPECT_TRUE(parseAttribute("  [unit]\n\t ", &context, &error)) << error;
  EXPECT_TRUE(parseType("i32 // a comment\n", &context, &error)) << error;

  // The same string serves both failing calls and is compared in full after each, so a failure has
  // to replace the old message rather than append to it.
  EXPECT_FALSE(parseAttribute("7 : i32 unit", &context, &error));
  EXPECT_EQ(error, "expected the end of the text after the attribute, found identifier 'unit'");
  EXPECT_FALSE(parseType("i32, i64", &context, &error));
  EXPECT_EQ(error, "expected the end of the text after the type, found ','");

  size_t consumed = 0;
  // With `consumed` given, leftover text is no error. The count includes leading blanks but stops
  // right after the entity: in " 7 : i32 , rest" the type ends at offset 8, before the blank and
  // the comma.
  Attribute attr = parseAttribute(" 7 : i32 , rest", &context, &error, &consumed);
  EXPECT_EQ(attr, IntegerAttr::get(IntegerType::get(&context, 32), 7));
  EXPECT_EQ(consumed, 8u);
  // `tuple<i1>` is 9 characters long, so the second `>` is left for the caller, who may be inside
  // angle brackets of its own.
  EXPECT_EQ(parseType("tuple<i1>>", &context, &error, &consumed), parseType("tuple<i1>", &context));
  EXPECT_EQ(consumed, 9u);
}

TEST(AttrTypeTextTest, ErrorsAreMessagesWithoutALocation) {
  QuorContext context;
  // Messages are matched whole, so a file name, line or column in front of them would fail the
  // test. The context has loaded no test dialect, which is what the `#test.pair` case relies on.
  const std::pair<const char *, const char *> attributeCases[] = {
      {"", "expected attribute, found end of file"},
      {"\"open", "unterminated string literal"},
      {"256 : i8", "integer 256 does not fit its type 'i8'"},
      {"{a = 1, a = 2}", "duplicate name 'a' in dictionary"},
      {"[1, 2", "expected ',' or ']' in the array, found end of file"},
      {"loc(fused[])", "a fused location needs at least one location"},
      {"#test.pair<1, 2>",
       "cannot parse dialect attribute '#test.pair': dialect 'test' is not loaded"},
  };
  for (const auto &[text, message] : attributeCases) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(parseAttribute(text, &context, &error));
    EXPECT_EQ(error, message);
  }
  const std::pair<const char *, const char *> typeCases[] = {
      {"i0", "integer type width 0 is out of range: it must be from 1 to 16777215"},
      {"tuple<i1", "expected ',' or '>' in the tuple type, found end of file"},
      {"(i1)", "expected '->' after the function inputs, found end of file"},
      {"!test.wrap<i1>", "cannot parse dialect type '!test.wrap': dialect 'test' is not loaded"},
  };
  for (const auto &[text, message] : typeCases) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(parseType(text, &context, &error));
    EXPECT_EQ(error, message);
  }

  // Without a string the one error goes to the context's handler.
  std::vector<std::string> diagnostics;
  context.setDiagnosticHandler([&](Diagnostic &diag) {
    std::string text;
    yolt::raw_string_ostream os(text);
    diag.print(os);
    diagnostics.push_back(text);
  });
  EXPECT_FALSE(parseType("f33", &context));
  // The handler refers to `diagnostics`, which is destroyed before `context`, so it is removed as
  // soon as the one call is done.
  context.setDiagnosticHandler(nullptr);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_THAT(diagnostics[0], HasSubstr("error: expected type, found identifier 'f33'"));
}

} // namespace
