/*
 * Checks the exact text that attributes, locations and types print. Most tests hold a table that
 * pairs the expected text with a function building the attribute; a loop then builds each entry
 * with the fixture's builder, prints it through a string stream and compares. Types are put in
 * their table directly, and strings are compared one by one. A change in the printed syntax
 * therefore shows up as a mismatch in the matching table.
 */
#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "quor/IR/QuorContext.h"
#include "yolt/APFloat.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using namespace quor;

namespace {

// With `elideType` set, the trailing type is left out, so an i32 of -3 gives "-3" instead of "-3 :
// i32".
std::string printed(Attribute attr, bool elideType = false) {
  std::string text;
  yolt::raw_string_ostream os(text);
  attr.print(os, elideType);
  return text;
}

std::string printed(Type type) {
  std::string text;
  yolt::raw_string_ostream os(text);
  type.print(os);
  return text;
}

// `build` runs in the comparison loop, not when the table is set up. The lambdas capture locals of
// the test by reference, so a table must not outlive the test body that declares it.
struct PrintCase {
  const char *expected;
  std::function<Attribute(OpBuilder &)> build;
};

// GoogleTest constructs a new fixture for each test, so entities and resources created in one
// test's context aren't seen by another.
class AttrTypePrintingTest : public ::testing::Test {
protected:
  QuorContext context;
  // Declared after `context` because members are initialised in that order and the builder takes
  // its address.
  OpBuilder b{&context};
};

// Quotes and backslashes get a backslash, newline and tab their letter forms, and other bytes
// outside printable ASCII a backslash with two upper-case hex digits.
TEST_F(AttrTypePrintingTest, StringsEscapeEveryClass) {
  EXPECT_EQ(printed(b.getStringAttr("plain text")), "\"plain text\"");
  EXPECT_EQ(printed(b.getStringAttr("a\\b\"c\nd\te")), "\"a\\\\b\\\"c\\nd\\te\"");
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(printed(b.getStringAttr(StringRef("\x00\x01\x1f\x7f\x80\xff", 6))),
            "\"\\00\\01\\1F\\7F\\80\\FF\"");
  // Space (0x20) and tilde (0x7E) are the two ends of the printable range and stay as they are;
  // their neighbours 0x1F and 0x7F are escaped above.
  EXPECT_EQ(printed(b.getStringAttr(" ~")), "\" ~\"");
  EXPECT_EQ(printed(b.getStringAttr("")), "\"\"");
}

// Signless and index values print as signed, and only the ui types as unsigned: 255 stored in i8
// has all eight bits set and prints -1, while -1 stored in ui64 prints 2^64 - 1. Signless i1 is
// the exception, printing true or false without a type, whereas the same set bit is -1 in si1 and
// 1 in ui1.
TEST_F(AttrTypePrintingTest, IntegersPrintWithTheirType) {
  auto si = [&](unsigned w) { return b.getIntegerType(w, IntegerType::Signed); };
  auto ui = [&](unsigned w) { return b.getIntegerType(w, IntegerType::Unsigned); };
  PrintCase cases[] = {
      {"true", [&](OpBuilder &) { return b.getBoolAttr(true); }},
      {"false", [&](OpBuilder &) { return b.getIntegerAttr(b.getI1Type(), 0); }},
      {"-1 : si1", [&](OpBuilder &) { return b.getIntegerAttr(si(1), -1); }},
      {"1 : ui1", [&](OpBuilder &) { return b.getIntegerAttr(ui(1), 1); }},
      {"-128 : i8", [&](OpBuilder &) { return b.getIntegerAttr(b.getI8Type(), -128); }},
      {"-1 : i8", [&](OpBuilder &) { return b.getIntegerAttr(b.getI8Type(), 255); }},
      {"-1 : si8", [&](OpBuilder &) { return b.getIntegerAttr(si(8), -1); }},
      {"127 : si8", [&](OpBuilder &) { return b.getIntegerAttr(si(8), 127); }},
      {"7 : i32", [&](OpBuilder &) { return b.getI32IntegerAttr(7); }},
      {"7 : i64", [&](OpBuilder &) { return b.getI64IntegerAttr(7); }},
      {"-9223372036854775808 : i64",
       [&](OpBuilder &) { return b.getI64IntegerAttr(std::numeric_limits<int64_t>::min()); }},
      {"18446744073709551615 : ui64", [&](OpBuilder &) { return b.getIntegerAttr(ui(64), -1); }},
      {"-7 : index", [&](OpBuilder &) { return b.getIndexAttr(-7); }},
      {"9223372036854775807 : index",
       [&](OpBuilder &) { return b.getIndexAttr(std::numeric_limits<int64_t>::max()); }},
      {"-170141183460469231731687303715884105728 : i128",
       [&](OpBuilder &) {
         // The 128-bit limits don't fit an int64_t, so they are built as APInt values.
         return b.getIntegerAttr(b.getIntegerType(128), APInt::getSignedMinValue(128));
       }},
      {"340282366920938463463374607431768211455 : ui128",
       [&](OpBuilder &) { return b.getIntegerAttr(ui(128), APInt::getAllOnes(128)); }},
  };
  // EXPECT_EQ lets the loop continue after a mismatch, so one run reports all differing entries.
  for (const PrintCase &c : cases)
    EXPECT_EQ(printed(c.build(b)), c.expected);
  EXPECT_EQ(printed(b.getI32IntegerAttr(-3), /*elideType=*/true), "-3");
}

// Finite f32 and f64 values print as the shortest decimal that reads back the same, so 0.1f gives
// 0.1; infinities, NaN and the other formats print their bits. For 0.1 = 1.6 * 2^-4 in f16, the
// exponent field is 15 - 4 = 11 and the fraction 0.6 * 1024 = 614.4 rounds to 614, giving 0x2C00 +
// 0x266 = 0x2E66. In f80 the digits end in D000 because the value was already rounded to a double.
TEST_F(AttrTypePrintingTest, FloatsPrintShortestOrAsBitPattern) {
  // One double infinity serves f16, f32 and f64 alike; each entry expects the pattern of its own
  // width, such as 0x7C00 for f16.
  double inf = std::numeric_limits<double>::infinity();
  PrintCase cases[] = {
      {"1.5 : f32", [&](OpBuilder &) { return b.getF32FloatAttr(1.5f); }},
      {"0.1 : f32", [&](OpBuilder &) { return b.getF32FloatAttr(0.1f); }},
      {"0.1 : f64", [&](OpBuilder &) { return b.getF64FloatAttr(0.1); }},
      {"1e+20 : f64", [&](OpBuilder &) { return b.getF64FloatAttr(1e20); }},
      {"3.0 : f64", [&](OpBuilder &) { return b.getF64FloatAttr(3.0); }},
      {"-0.0 : f64", [&](OpBuilder &) { return b.getF64FloatAttr(-0.0); }},
      {"1e-07 : f32", [&](OpBuilder &) { return b.getF32FloatAttr(1e-7f); }},
      {"0x7F800000 : f32", [&](OpBuilder &) { return b.getF32FloatAttr(inf); }},
      {"0xFFF0000000000000 : f64", [&](OpBuilder &) { return b.getF64FloatAttr(-inf); }},
      {"0x7FF8000000000000 : f64",
       [&](OpBuilder &) { return b.getF64FloatAttr(std::numeric_limits<double>::quiet_NaN()); }},
      {"0x3C00 : f16", [&](OpBuilder &) { return b.getFloatAttr(b.getF16Type(), 1.0); }},
      {"0x3F80 : bf16", [&](OpBuilder &) { return b.getFloatAttr(b.getBF16Type(), 1.0); }},
      {"0x7C00 : f16", [&](OpBuilder &) { return b.getFloatAttr(b.getF16Type(), inf); }},
      // Doubles convert to the narrower and wider formats exactly rounded.
      {"0x2E66 : f16", [&](OpBuilder &) { return b.getFloatAttr(b.getF16Type(), 0.1); }},
      {"0x3DCD : bf16", [&](OpBuilder &) { return b.getFloatAttr(b.getBF16Type(), 0.1); }},
      {"0x3FFBCCCCCCCCCCCCD000 : f80",
       [&](OpBuilder &) { return b.getFloatAttr(b.getF80Type(), 0.1); }},
      {"0x3FFF8000000000000000 : f80",
       [&](OpBuilder &) { return b.getFloatAttr(b.getF80Type(), 1.0); }},
      {"0x3FFF0000000000000000000000000000 : f128",
       [&](OpBuilder &) { return b.getFloatAttr(b.getF128Type(), 1.0); }},
      {"0x00000000000000000000000000000000 : f128",
       [&](OpBuilder &) { return b.getFloatAttr(b.getF128Type(), 0.0); }},
  };
  for (const PrintCase &c : cases)
    EXPECT_EQ(printed(c.build(b)), c.expected);
  EXPECT_EQ(printed(b.getF32FloatAttr(2.5f), /*elideType=*/true), "2.5");
}

// Names that look like identifiers print bare, while an empty name, a space or a leading digit
// forces quotes. The same distinction shows in dictionary keys, symbol references and resource
// keys.
TEST_F(AttrTypePrintingTest, ContainersAndReferences) {
  auto *builtin = context.getLoadedDialect<BuiltinDialect>();
  // Fatal on purpose: the resource entries below dereference the dialect when their functions run.
  ASSERT_NE(builtin, nullptr);
  PrintCase cases[] = {
      {"unit", [&](OpBuilder &) { return b.getUnitAttr(); }},
      {"[]", [&](OpBuilder &) { return b.getArrayAttr({}); }},
      {"{}", [&](OpBuilder &) { return b.getDictionaryAttr({}); }},
      {"[1 : i32, \"x\", [unit]]",
       [&](OpBuilder &) {
         // Elements keep their own types inside the array, hence "1 : i32" rather than a bare 1.
         return b.getArrayAttr(
             {b.getI32IntegerAttr(1), b.getStringAttr("x"), b.getArrayAttr({b.getUnitAttr()})});
       }},
      {"{Z = true, _x.y$ = {\"\" = unit, \"1a\" = false}, a = \"s\", \"a b\" = unit}",
       [&](OpBuilder &) {
         // The entries are passed out of order and expected sorted by byte value: Z (0x5A), then _
         // (0x5F), then a (0x61), with "a" ahead of the longer "a b". The nested dictionary is
         // sorted too, its empty name first.
         return b.getDictionaryAttr(
             {b.getNamedAttr("a", b.getStringAttr("s")),
              b.getNamedAttr("_x.y$",
                             b.getDictionaryAttr({b.getNamedAttr("1a", b.getBoolAttr(false)),
                                                  b.getNamedAttr("", b.getUnitAttr())})),
              b.getNamedAttr("Z", b.getBoolAttr(true)), b.getNamedAttr("a b", b.getUnitAttr())});
       }},
      {"type(i32)", [&](OpBuilder &) { return b.getTypeAttr(b.getI32Type()); }},
      {"@main", [&](OpBuilder &) { return b.getSymbolRefAttr("main"); }},
      {"@\"my sym\"::@inner::@\"9\"",
       [&](OpBuilder &) {
         // The first argument is the root symbol and the list holds the nested ones, joined by
         // "::" in order. Each part is quoted separately, so `inner` stays bare between two quoted
         // names.
         return b.getSymbolRefAttr("my sym", {b.getStringAttr("inner"), b.getStringAttr("9")});
       }},
      {"#foo<\"a\\\"b\">",
       [&](OpBuilder &) { return OpaqueAttr::get(b.getStringAttr("foo"), "a\"b"); }},
      {"dense_resource<blob1> : tuple<i8, f32>",
       [&](OpBuilder &) {
         return DenseResourceElementsAttr::get(b.getTupleType({b.getI8Type(), b.getF32Type()}),
                                               builtin->getOrCreateResource("blob1"));
       }},
      {"dense_resource<\"my blob\"> : i32",
       [&](OpBuilder &) {
         return DenseResourceElementsAttr::get(b.getI32Type(),
                                               builtin->getOrCreateResource("my blob"));
       }},
  };
  for (const PrintCase &c : cases)
    EXPECT_EQ(printed(c.build(b)), c.expected);
}

// The loc(...) wrapper appears once, around the outermost location; child locations print without
// it. A name without a child prints differently from one whose child is explicitly unknown, so the
// two stay distinguishable in the text.
TEST_F(AttrTypePrintingTest, LocationsKeepTheirForm) {
  Location file = b.getFileLineColLoc("a.c", 3, 7);
  PrintCase cases[] = {
      {"loc(unknown)", [&](OpBuilder &) { return b.getUnknownLoc(); }},
      {"loc(\"a.c\":3:7)", [&](OpBuilder &) { return file; }},
      {"loc(\"f\\\"\":4294967295:0)",
       [&](OpBuilder &) { return b.getFileLineColLoc("f\"", 4294967295u, 0); }},
      {"loc(\"name\")", [&](OpBuilder &) { return b.getNameLoc("name"); }},
      {"loc(\"name\"(\"a.c\":1:1))",
       [&](OpBuilder &) { return b.getNameLoc("name", b.getFileLineColLoc("a.c", 1, 1)); }},
      {"loc(\"name\"(unknown))",
       [&](OpBuilder &) { return b.getNameLoc("name", b.getUnknownLoc()); }},
      {"loc(callsite(\"f\" at \"a.c\":2:1))",
       [&](OpBuilder &) {
         // The callee comes first and the caller second, which print on the left and right of
         // "at".
         return b.getCallSiteLoc(b.getNameLoc("f"), b.getFileLineColLoc("a.c", 2, 1));
       }},
      {"loc(fused[\"a\":1:1, \"b\":2:2])",
       [&](OpBuilder &) {
         return b.getFusedLoc({b.getFileLineColLoc("a", 1, 1), b.getFileLineColLoc("b", 2, 2)});
       }},
      {"loc(fused<\"meta\">[unknown])",
       [&](OpBuilder &) { return b.getFusedLoc({b.getUnknownLoc()}, b.getStringAttr("meta")); }},
      {"[loc(\"x\")]", [&](OpBuilder &) { return b.getArrayAttr({b.getNameLoc("x")}); }},
  };
  for (const PrintCase &c : cases)
    EXPECT_EQ(printed(c.build(b)), c.expected);
}

// A single result prints without parentheses unless it is itself a function type; then they are
// kept, since "(i32) -> (i32) -> i32" would blur where the result begins. No results print as
// "()". The text of an opaque type is escaped like a string attribute, so its newline prints as
// \n.
TEST_F(AttrTypePrintingTest, Types) {
  Type i32 = b.getI32Type();
  struct TypeCase {
    const char *expected;
    Type type;
  } cases[] = {
      {"i1", b.getI1Type()},
      {"si16777215", b.getIntegerType(IntegerType::kMaxWidth, IntegerType::Signed)},
      {"ui8", b.getIntegerType(8, IntegerType::Unsigned)},
      {"index", b.getIndexType()},
      {"none", b.getNoneType()},
      {"f16", b.getF16Type()},
      {"bf16", b.getBF16Type()},
      {"f32", b.getF32Type()},
      {"f64", b.getF64Type()},
      {"f80", b.getF80Type()},
      {"f128", b.getF128Type()},
      {"tuple<>", b.getTupleType({})},
      {"tuple<i32, tuple<index>>", b.getTupleType({i32, b.getTupleType({b.getIndexType()})})},
      {"() -> ()", b.getFunctionType({}, {})},
      {"(i32, f32) -> i32", b.getFunctionType({i32, b.getF32Type()}, {i32})},
      {"(i32) -> (i32, i32)", b.getFunctionType({i32}, {i32, i32})},
      {"(i32) -> ((i32) -> i32)", b.getFunctionType({i32}, {b.getFunctionType({i32}, {i32})})},
      {"((i32) -> i32) -> i32", b.getFunctionType({b.getFunctionType({i32}, {i32})}, {i32})},
      {"!foo<\"x\\n\">", OpaqueType::get(b.getStringAttr("foo"), "x\n")},
  };
  // Uses the overload of `printed` for types, which has no elision flag.
  for (const TypeCase &c : cases)
    EXPECT_EQ(printed(c.type), c.expected);
}

} // namespace
