#include "WriteAndFormatRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor::tool::testing;
using ::testing::HasSubstr;

namespace {

TEST(FormatCommandTest, PrintsTheCanonicalFormWithTrailers) {
  std::filesystem::path dir = makeScratchDir("format");
  writeFile(dir / "in.quor", R"(// A comment is dropped.
"builtin.module"() ({
  %v = "demo.value"() {z = 1, a = "x"} : () -> i32 loc("in.quor":3:3)
  "demo.use"(%v, %v) : (i32, i32) -> ()
  "demo.blob"() {b = dense_resource<k> : i8} : () -> ()
}) : () -> ()
uselists { %v = [0, 1] }
resources {
  dialect "builtin" { "k" = blob<2> x"abcd", "unused" = blob<1> x"00" }
  external "ext" { "on" = true }
})");
  ToolResult result = runTool({"format", (dir / "in.quor").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, R"("builtin.module"() ({
  %0 = "demo.value"() {a = "x", z = 1 : i64} : () -> i32 loc("in.quor":3:3)
  "demo.use"(%0, %0) : (i32, i32) -> ()
  "demo.blob"() {b = dense_resource<k> : i8} : () -> ()
}) : () -> ()
uselists {
  %0 = [0, 1]
}
resources {
  dialect "builtin" {
    "k" = blob<2> x"ABCD"
  }
  external "ext" {
    "on" = true
  }
}
)");
}

TEST(FormatCommandTest, FormattedTextIsAFixedPoint) {
  for (const auto &entry : std::filesystem::directory_iterator(examplesDir())) {
    if (entry.path().extension() != ".quor")
      continue;
    SCOPED_TRACE(entry.path().string());
    ToolResult once = runTool({"format", entry.path().string()});
    ASSERT_EQ(once.status, 0) << once.err;
    ToolResult twice = runTool({"format", "-"}, once.out);
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.out, once.out);
  }
}

TEST(FormatCommandTest, ParseErrorsPrintTheDiagnosticAndNothingElse) {
  ToolResult result = runTool({"format", "-"}, "\"t.a\"() {a = 1, a = 2} : () -> ()");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "<stdin>:1:17: error: duplicate name 'a' in dictionary\n"
                        "\"t.a\"() {a = 1, a = 2} : () -> ()\n"
                        "                ^\n"
                        "<stdin>:1:10: note: first given here\n"
                        "\"t.a\"() {a = 1, a = 2} : () -> ()\n"
                        "         ^\n");
}

TEST(FormatCommandTest, FailuresAndUsageErrors) {
  EXPECT_EQ(runTool({"format", "/nonexistent/in.quor"}).status, 1);
  ToolResult full = runTool({"format", "-"}, "\"t.a\"() : () -> ()", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.err, HasSubstr("cannot write to standard output"));
  EXPECT_EQ(runTool({"format"}).status, 2);
  EXPECT_EQ(runTool({"format", "a.quor", "b.quor"}).status, 2);
}

} // namespace
