/*
 * Feeds malformed source to the parser and checks the position and wording of the diagnostic it
 * gives. Most inputs are rows in tables grouped by the stage that rejects them, from single tokens
 * to the trailing sections, and one parameterized test runs them all. A row passes when there is
 * no operation, exactly one diagnostic at the given place, and nothing left in the resource map.
 * The separate tests at the end cover what a row cannot express: the full layout with source line,
 * caret and note, an unreadable file, and a missing resource map.
 */
#include "ParserTestSupport.h"

#include "quor/IR/BuiltinDialect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// One malformed input with its expected diagnostic. Line and column count from 1, and a tab or any
// other single character advances the column by one.
struct ErrorCase {
  // Becomes the last part of the test's name, so it must consist of letters, digits or underscores
  // and be unique within its table.
  const char *name;
  const char *text;
  unsigned line;
  unsigned column;
  // Matched as a substring, so a row may give just the telling part of a long message.
  const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `ErrorCase`. Without it a failing row would be shown as a dump of the bytes of the struct.
void PrintTo(const ErrorCase &errorCase, std::ostream *os) { *os << errorCase.name; }

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, ReportsOneErrorAtTheFault) {
  const ErrorCase &errorCase = GetParam();
  QuorContext context;
  // The rows with an `external` group need a map to get as far as their own fault; without one,
  // the parser would stop earlier, at the group itself.
  FallbackAsmResourceMap resources;
  ParseOutcome outcome = parseText(context, errorCase.text, &resources);
  EXPECT_FALSE(outcome.op);
  // A second diagnostic would mean that the parser went on after the fault and reported something
  // that follows from it. It is an assertion because the lines below read element 0.
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  // `demo.quor` is the buffer name that appears in the diagnostics of `parseText`. The prefix is
  // matched at the very start, while the source line, caret and notes may follow freely.
  std::string where = "demo.quor:" + std::to_string(errorCase.line) + ":" +
                      std::to_string(errorCase.column) + ": error: ";
  EXPECT_THAT(outcome.diagnostics[0], StartsWith(where));
  EXPECT_THAT(outcome.diagnostics[0], HasSubstr(errorCase.message));
  // Groups must not reach the caller's map from a failed parse, even when the fault comes after a
  // group was opened, as with `DuplicateResourceKey`.
  EXPECT_TRUE(resources.getGroups().empty());
}

// A fault of a whole token is placed at its first character, but a bad escape at its backslash. In
// `{s = "a\qb"}` the quote is at column 14 and the error at 16, whereas an unterminated string is
// reported at 14. `\4` followed by the closing quote fails because a hex escape takes two digits.
const ErrorCase kLexicalErrors[] = {
    {"UnterminatedString", "\"t.a\"() {s = \"abc} : () -> ()", 1, 14,
     "unterminated string literal"},
    {"LineBreakInString", "\"t.a\"() {s = \"ab\ncd\"} : () -> ()", 1, 14,
     "a line break cannot stand in a string"},
    {"BadEscape", R"("t.a"() {s = "a\qb"} : () -> ())", 1, 16, "invalid escape sequence"},
    {"HalfHexEscape", R"("t.a"() {s = "a\4"} : () -> ())", 1, 16, "invalid escape sequence"},
    {"StrayCharacter", "\"t.a\"() ; : () -> ()", 1, 9, "unexpected ';'"},
    {"StrayByte", "\"t.a\"() \x01 : () -> ()", 1, 9, "unexpected byte 0x01"},
    {"HexWithoutDigits", "\"t.a\"() {v = 0x} : () -> ()", 1, 14,
     "expected hexadecimal digits after '0x'"},
    {"NegativeHex", "\"t.a\"() {v = -0x1} : () -> ()", 1, 14, "cannot be negative"},
    {"EmptyValueName", "% = \"t.a\"() : () -> i32", 1, 1, "expected a name after '%'"},
};

const ErrorCase kSyntaxErrors[] = {
    {"EmptyInput", "", 1, 1, "expected operation name string, found end of file"},
    {"MissingColon", "\"t.a\"() -> ()", 1, 9,
     "expected ':' and the operation's function type, found '->'"},
    {"NotAFunctionType", "\"t.a\"() : i32", 1, 11,
     "expected function type, found identifier 'i32'"},
    {"EmptyOperationName", "\"\"() : () -> ()", 1, 1, "an operation name cannot be empty"},
    {"GarbageAfterRoot", "\"t.a\"() : () -> ()\n\"t.b\"() : () -> ()", 2, 1,
     "expected 'uselists', 'resources' or the end of the file"},
    {"UnclosedRegion", "\"t.a\"() ({\n  \"t.b\"() : () -> ()\n", 3, 1,
     "expected operation, block label or '}', found end of file"},
    {"ZeroResultGroup", "%x:0 = \"t.a\"() : () -> ()", 1, 4,
     "a result group must define at least one result"},
    {"EmptyFusedLocation", "\"t.a\"() : () -> () loc(fused[])", 1, 30,
     "a fused location needs at least one location"},
    {"LineTooLarge", "\"t.a\"() : () -> () loc(\"f\":4294967296:1)", 1, 28,
     "line number 4294967296 does not fit in 32 bits"},
    {"DialectAttributeForm", "\"t.a\"() {v = #test.num<1>} : () -> ()", 1, 14,
     "cannot parse dialect attribute '#test.num': dialect 'test' is not loaded"},
    {"IntegerWidthZero", "\"t.a\"() {v = type(i0)} : () -> ()", 1, 19,
     "integer type width 0 is out of range"},
    {"IntegerWidthTooLarge", "\"t.a\"() {v = type(si16777216)} : () -> ()", 1, 19,
     "integer type width 16777216 is out of range"},
    {"UnknownType", "\"t.a\"() {v = type(i32x)} : () -> ()", 1, 19,
     "expected type, found identifier 'i32x'"},
};

// A literal that does not suit its type is reported at the literal, although the type is read
// after it. The bounds are tested one step outside: a signless i8 refuses 256 and -129, and both
// 64-bit rows use 2^64, once in decimal and once in hex. 0x10000 needs 17 bits, one too many for
// f16. Duplicate names are found without being neighbours, and a quoted `"x"` is the same name as
// a bare `x`.
const ErrorCase kAttributeErrors[] = {
    {"DuplicateDictionaryName", "\"t.a\"() {b = 1, a = 2, b = 3} : () -> ()", 1, 24,
     "duplicate name 'b' in dictionary"},
    {"DuplicateQuotedName", "\"t.a\"() <{\"x\" = 1, x = 2}> : () -> ()", 1, 20,
     "duplicate name 'x' in dictionary"},
    {"SignlessTooLarge", "\"t.a\"() {v = 256 : i8} : () -> ()", 1, 14,
     "integer 256 does not fit its type 'i8'"},
    {"SignlessTooSmall", "\"t.a\"() {v = -129 : i8} : () -> ()", 1, 14,
     "integer -129 does not fit its type 'i8'"},
    {"UnsignedNegative", "\"t.a\"() {v = -1 : ui8} : () -> ()", 1, 14,
     "integer -1 does not fit its type 'ui8'"},
    {"DefaultI64Overflow", "\"t.a\"() {v = 18446744073709551616} : () -> ()", 1, 14,
     "does not fit its type 'i64'"},
    {"IndexOverflow", "\"t.a\"() {v = 0x10000000000000000 : index} : () -> ()", 1, 14,
     "does not fit its type 'index'"},
    {"FloatBitsTooWide", "\"t.a\"() {v = 0x10000 : f16} : () -> ()", 1, 14,
     "bit pattern 0x10000 does not fit type 'f16' (16 bits)"},
    {"FloatLiteralIntegerType", "\"t.a\"() {v = 1.5 : i32} : () -> ()", 1, 14,
     "floating-point literal 1.5 cannot have the integer type 'i32'"},
    {"LiteralOfTupleType", "\"t.a\"() {v = 1 : tuple<>} : () -> ()", 1, 14,
     "a literal needs an integer, index or float type, not 'tuple<>'"},
};

const ErrorCase kValueErrors[] = {
    {"UndefinedValue", "\"builtin.module\"() ({\n  %y = \"t.op\"(%x) : (i32) -> i32\n}) : () -> ()",
     2, 15, "use of undefined value '%x'"},
    {"RedefinedValue",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n  %a = \"t.b\"() : () -> i32\n}) : () -> ()", 3,
     3, "redefinition of value '%a'"},
    {"RedefinedAcrossRegions",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n}, {\n  ^bb0(%a : i32):\n}) : () -> ()", 4, 8,
     "redefinition of value '%a'"},
    {"RedefinedInsideOwnRegion",
     "\"t.r\"() ({\n  %a = \"t.a\"() ({\n    %a = \"t.b\"() : () -> i32\n  }) : () -> "
     "i32\n}) : () -> ()",
     3, 5, "redefinition of value '%a'"},
    {"OperandTypeMismatch",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n  \"t.b\"(%a) : (f32) -> ()\n}) : () -> ()", 3, 9,
     "use of value '%a' as type 'f32', but it has type 'i32'"},
    {"ForwardTypeMismatch",
     "\"t.r\"() ({\n  \"t.b\"(%a) : (f32) -> ()\n  %a = \"t.a\"() : () -> i32\n}) : () -> ()", 2, 9,
     "use of value '%a' as type 'f32', but it is defined with type 'i32'"},
    {"ForwardUsesDisagree",
     "\"t.r\"() ({\n  \"t.b\"(%a) : (f32) -> ()\n  \"t.c\"(%a) : (i32) -> ()\n}) : () -> ()", 3, 9,
     "use of value '%a' as type 'i32', but an earlier use has type 'f32'"},
    {"TooFewInputTypes",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n  \"t.b\"(%a, %a) : (i32) -> ()\n}) : () -> "
     "()",
     3, 19, "the operation has 2 operands, but its function type lists 1 input type"},
    {"TooManyResultTypes", "%a = \"t.a\"() : () -> (i32, i32)", 1, 16,
     "the operation defines 1 result, but its function type lists 2 result types"},
    {"ResultNumberOutOfRange",
     "\"t.r\"() ({\n  %a:2 = \"t.a\"() : () -> (i32, i32)\n  \"t.b\"(%a#2) : (i32) -> ()\n}) : () "
     "-> ()",
     3, 9, "use of result #2 of '%a', which has only 2 results"},
    {"ForwardResultNumberOutOfRange",
     "\"t.r\"() ({\n  \"t.b\"(%a#1) : (i32) -> ()\n  %a = \"t.a\"() : () -> i32\n}) : () -> ()", 2,
     9, "use of result #1 of '%a', which has only 1 result"},
    {"UseOfSiblingRegionValue",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n}, {\n  \"t.b\"(%a) : (i32) -> ()\n}) : () -> ()",
     4, 9, "use of value '%a' outside the region that defines it"},
    {"UseOfValueOfEarlierSiblingRegion",
     "\"t.r\"() ({\n  %p = \"t.a\"() : () -> i32\n  \"t.s\"() ({\n    %a = \"t.a\"() : () -> "
     "i32\n  }) : () -> ()\n  %q = \"t.a\"() : () -> i32\n  \"t.s\"() ({\n    %b = \"t.a\"() : () "
     "-> i32\n  }) : () -> ()\n  \"t.b\"(%q, %p, %a) : (i32, i32, i32) -> ()\n}) : () -> ()",
     10, 17, "use of value '%a' outside the region that defines it"},
    {"UseOfValueOfDeeplyNestedRegion",
     "\"t.r\"() ({\n  \"t.s\"() ({\n    \"t.s\"() ({\n      %a = \"t.a\"() : () -> i32\n    }) : "
     "() -> ()\n    %m = \"t.a\"() : () -> i32\n  }) : () -> ()\n  %t = \"t.a\"() : () -> i32\n  "
     "\"t.b\"(%t, %a) : (i32, i32) -> ()\n}) : () -> ()",
     9, 13, "use of value '%a' outside the region that defines it"},
    {"ForwardUseOfNestedValue",
     "\"t.r\"() ({\n  \"t.b\"(%a) : (i32) -> ()\n  \"t.s\"() ({\n    %a = \"t.a\"() : () -> "
     "i32\n  }) : () -> ()\n}) : () -> ()",
     2, 9, "use of value '%a' outside the region that defines it"},
    {"OperandDefinedInOwnRegion",
     "\"t.r\"() ({\n  \"t.s\"(%a) ({\n    %a = \"t.a\"() : () -> i32\n  }) : (i32) -> ()\n}) : "
     "() -> ()",
     2, 9, "use of value '%a' outside the region that defines it"},
    {"UseAcrossIsolatedOperation",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n  \"builtin.module\"() ({\n    \"t.b\"(%a) : "
     "(i32) -> ()\n  }) : () -> ()\n}) : () -> ()",
     4, 11,
     "use of value '%a' inside isolated operation 'builtin.module', which cannot see values "
     "defined outside it"},
    {"ForwardUseAcrossIsolatedOperation",
     "\"t.r\"() ({\n  \"builtin.module\"() ({\n    \"t.b\"(%a) : (i32) -> ()\n  }) : () -> ()\n  "
     "%a = \"t.a\"() : () -> i32\n}) : () -> ()",
     3, 11, "use of value '%a' inside isolated operation 'builtin.module'"},
    {"IsolatedUsesOwnResult",
     "\"t.r\"() ({\n  %a = \"builtin.module\"() ({\n    \"t.b\"(%a) : (i32) -> ()\n  }) : () -> "
     "i32\n}) : () -> ()",
     3, 11, "use of value '%a' inside isolated operation 'builtin.module'"},
};

const ErrorCase kBlockErrors[] = {
    {"UnknownSuccessor", "\"t.r\"() ({\n  \"t.br\"() [^exit] : () -> ()\n^other:\n}) : () -> ()", 2,
     13, "reference to undefined block '^exit'"},
    {"SuccessorInAnotherRegion",
     "\"t.r\"() ({\n  \"t.br\"() [^x] : () -> ()\n}, {\n^x:\n}) : () -> ()", 2, 13,
     "reference to undefined block '^x'"},
    {"RedefinedBlock", "\"t.r\"() ({\n^a:\n^a:\n}) : () -> ()", 3, 1, "redefinition of block '^a'"},
    {"TopLevelSuccessor", "\"t.br\"() [^a] : () -> ()", 1, 10,
     "the top-level operation cannot have successors"},
    {"BlockWithoutColon", "\"t.r\"() ({\n^a(%x : i32)\n}) : () -> ()", 3, 1,
     "expected ':' after the block label, found '}'"},
};

// A wrong number of indices is reported at the value's name, a bad single index at that index, as
// with the 2 at column 12 of `%a = [0, 2]`. `%a` and `%a#0` name the same value. In
// `SecondUseListDirective` that value has no uses, so the first directive has the wrong length
// too, but the repeated directive is what gets reported. Alignments are checked for width, power
// of two and size: 12 is no power of two, while 131072 is one but exceeds 65536.
const ErrorCase kTrailerErrors[] = {
    {"UseListOfUndefinedValue", "\"t.a\"() : () -> ()\nuselists {\n  %x = [0]\n}", 3, 3,
     "use-list directive for undefined value '%x'"},
    {"UseListCountMismatch",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n  \"t.b\"(%a) : (i32) -> ()\n}) : () -> "
     "()\nuselists {\n  %a = [1, 0]\n}",
     6, 3, "is not a permutation of its uses: it lists 2 indices, but the value has 1 use"},
    {"UseListIndexOutOfRange",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n  \"t.b\"(%a, %a) : (i32, i32) -> ()\n}) : () "
     "-> ()\nuselists {\n  %a = [0, 2]\n}",
     6, 12, "is not a permutation of its uses: index 2 is out of range"},
    {"UseListRepeatedIndex",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n  \"t.b\"(%a, %a) : (i32, i32) -> ()\n}) : () "
     "-> ()\nuselists {\n  %a = [1, 1]\n}",
     6, 12, "is not a permutation of its uses: index 1 appears twice"},
    {"SecondUseListDirective",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n}) : () -> ()\nuselists {\n  %a = [0]\n  "
     "%a#0 = [0]\n}",
     6, 3, "second use-list directive for '%a#0'"},
    {"UnknownGroupKind", "\"t.a\"() : () -> ()\nresources {\n  internal \"x\" {}\n}", 3, 3,
     "unknown resource group kind 'internal': expected 'dialect' or 'external'"},
    {"UnknownResourceDialect", "\"t.a\"() : () -> ()\nresources {\n  dialect \"nope\" {}\n}", 3, 11,
     "unknown dialect 'nope' in the resources"},
    {"OddHexBlob",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = blob<1> x\"ABC\"\n  }\n}",
     4, 20, "malformed hex blob: it has an odd number of hex digits (3)"},
    {"BadHexDigit",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = blob<1> x\"0G\"\n  }\n}",
     4, 20, "malformed hex blob: 'G' is not a hex digit"},
    {"DuplicateResourceKey",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = true,\n    \"k\" = "
     "false\n  }\n}",
     5, 5, "duplicate resource key 'k' in group 'e'"},
    {"DuplicateResourceGroup",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {}\n  external \"e\" {}\n}", 4, 12,
     "duplicate resource group 'e'"},
    {"ZeroAlignment",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = blob<0> x\"\"\n  }\n}", 4,
     16, "blob alignment 0 is not a power of two"},
    {"AlignmentNotPowerOfTwo",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = blob<12> x\"\"\n  }\n}", 4,
     16, "blob alignment 12 is not a power of two"},
    {"AlignmentBeyondTheTextLimit",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = blob<131072> "
     "x\"\"\n  }\n}",
     4, 16, "blob alignment 131072 is larger than 65536, the largest that the text format allows"},
    {"AlignmentFarBeyondTheTextLimit",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = blob<2147483648> "
     "x\"\"\n  }\n}",
     4, 16, "blob alignment 2147483648 is larger than 65536"},
    {"AlignmentTooWide",
     "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = "
     "blob<18446744073709551616> "
     "x\"\"\n  }\n}",
     4, 16, "blob alignment 18446744073709551616 does not fit in 64 bits"},
    {"BuiltinResourceNotBlob",
     "\"t.a\"() : () -> ()\nresources {\n  dialect \"builtin\" {\n    \"k\" = \"text\"\n  }\n}", 4,
     5, "resource 'k' of the builtin dialect must be a blob"},
    {"TrailersOutOfOrder", "\"t.a\"() : () -> ()\nresources {\n}\nuselists {\n}", 4, 1,
     "expected 'uselists', 'resources' or the end of the file"},
    {"BadUseListKeepsResourcesOut",
     "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n}) : () -> ()\nuselists {\n  %a = [0]\n}\n"
     "resources {\n  external \"e\" {}\n}",
     5, 3, "it lists 1 indices, but the value has 0 uses"},
};

// `builtin.module` is known to the context and declares no properties, so the dictionary between
// `<` and `>` is refused. The position is that of the `{` at column 21, after the 16 characters of
// the quoted name, the parentheses, a blank and the `<`.
const ErrorCase kRegisteredOperationErrors[] = {
    {"PropertiesOnModule", "\"builtin.module\"() <{a = 1}> ({\n}) : () -> ()", 1, 21,
     "invalid properties: operation 'builtin.module' has no properties"},
};

INSTANTIATE_TEST_SUITE_P(Lexical, ParseErrorTest, ::testing::ValuesIn(kLexicalErrors),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Syntax, ParseErrorTest, ::testing::ValuesIn(kSyntaxErrors),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Attributes, ParseErrorTest, ::testing::ValuesIn(kAttributeErrors),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Values, ParseErrorTest, ::testing::ValuesIn(kValueErrors),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Blocks, ParseErrorTest, ::testing::ValuesIn(kBlockErrors),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Trailers, ParseErrorTest, ::testing::ValuesIn(kTrailerErrors),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Registered, ParseErrorTest,
                         ::testing::ValuesIn(kRegisteredOperationErrors),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ParseErrorFormatTest, ShowsTheLineWithACaretAndANote) {
  QuorContext context;
  ParseOutcome outcome = parseText(context, "\"t.r\"() ({\n  %a = \"t.a\"() : () -> i32\n"
                                            "\t%a = \"t.b\"() : () -> i32\n}) : () -> ()");
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  // Compares the whole text, as the table test checks just its beginning. The line under the
  // source repeats the tab, so the caret lines up at any tab width. The note about the first
  // definition is part of the same diagnostic, which is why the count above is 1.
  EXPECT_EQ(outcome.diagnostics[0], "demo.quor:3:2: error: redefinition of value '%a'\n"
                                    "\t%a = \"t.b\"() : () -> i32\n"
                                    "\t^\n"
                                    "demo.quor:2:3: note: first defined here\n"
                                    "  %a = \"t.a\"() : () -> i32\n"
                                    "  ^\n");
}

TEST(ParseErrorFormatTest, CutsALongLineAroundTheColumn) {
  QuorContext context;
  // The text before the blanks is 14 characters long, so the `?` lands at 14 + 300 + 1 = 315, the
  // column expected below. The full line has 328 characters, well over the 200 allowed for the
  // excerpt.
  std::string text = "\"t.a\"() {v = [" + std::string(300, ' ') + "?]} : () -> ()";
  ParseOutcome outcome = parseText(context, text);
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  const std::string &diag = outcome.diagnostics[0];
  EXPECT_THAT(diag, StartsWith("demo.quor:1:315: error: unexpected '?'\n..."));
  // Drops the message line; what remains is the excerpt followed by the caret line.
  std::string lines = diag.substr(diag.find('\n') + 1);
  std::string source = lines.substr(0, lines.find('\n'));
  std::string caret = lines.substr(lines.find('\n') + 1);
  EXPECT_LT(source.size(), 200u);
  // The column in the message still counts from the start of the real line, but the caret has to
  // match the shortened excerpt, including its leading dots. Using the caret's offset as an index
  // into the excerpt checks exactly that.
  EXPECT_EQ(source[caret.find('^')], '?');
}

// A file that cannot be opened has no source position to show, so the test asks for the path in
// the message and for a null result.
TEST(ParseErrorFormatTest, UnreadableFileIsReported) {
  QuorContext context;
  std::vector<std::string> diagnostics;
  context.setDiagnosticHandler([&](Diagnostic &diag) { diagnostics.push_back(diag.str()); });
  EXPECT_FALSE(parseSourceFile("/nonexistent/input.quor", &context));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_THAT(diagnostics[0], HasSubstr("/nonexistent/input.quor"));
}

TEST(ParseErrorFormatTest, ExternalGroupsNeedAResourceMap) {
  QuorContext context;
  ParseOutcome outcome =
      parseText(context, "\"t.a\"() : () -> ()\nresources {\n  external \"e\" {}\n}", nullptr);
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  EXPECT_THAT(outcome.diagnostics[0],
              HasSubstr("demo.quor:3:3: error: external resource group 'e' cannot be kept"));
}

} // namespace
