/*
 * Runs the tool's print command on bytecode made by its write command and compares the text, the
 * status and the error output with what is expected. For whole files the reference is the output
 * of format on the same source, so no expected text is kept for the examples. Damaged or wrong
 * inputs are made by cutting a good file or by passing text. Each test works in a scratch
 * directory of its own.
 */
#include "WriteAndFormatRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor::tool::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

/// Writes `input` with `options` to `out`; the write must succeed.
void writeBytecode(const std::string &input, const std::string &out,
                   std::vector<std::string> options = {}) {
  // The options go after the input and output, so a test can add flags without repeating the rest
  // of the command.
  std::vector<std::string> args = {"write", input, "-o", out};
  args.insert(args.end(), options.begin(), options.end());
  ToolResult result = runTool(args);
  ASSERT_EQ(result.status, 0) << result.err;
}

TEST(PrintCommandTest, PrintsWhatFormatPrintsAtEveryVersion) {
  std::filesystem::path dir = makeScratchDir("print-format");
  for (const auto &entry : std::filesystem::directory_iterator(examplesDir())) {
    if (entry.path().extension() != ".quor")
      continue;
    // Formatted once per example, since the printed text must not depend on the bytecode version
    // it came from.
    ToolResult formatted = runTool({"format", entry.path().string()});
    ASSERT_EQ(formatted.status, 0) << formatted.err;
    for (int version = 0; version <= 6; ++version) {
      SCOPED_TRACE(entry.path().filename().string() + " at version " + std::to_string(version));
      // One file name serves all versions; each write replaces the bytecode of the one before.
      std::string file = (dir / "in.qbc").string();
      ToolResult written = runTool(
          {"write", entry.path().string(), "-o", file, "--emit-version", std::to_string(version)});
      // Properties of unregistered operations need version 5.
      if (version < 5 && written.status == 1 &&
          written.err.find("write version 5 or later") != std::string::npos)
        continue;
      ASSERT_EQ(written.status, 0) << written.err;
      ToolResult printed = runTool({"print", file});
      EXPECT_EQ(printed.status, 0) << printed.err;
      EXPECT_EQ(printed.err, "");
      EXPECT_EQ(printed.out, formatted.out);
      // The same bytes given on standard input must print the same text as the named file.
      ToolResult fromStdin = runTool({"print", "-"}, readFile(file));
      EXPECT_EQ(fromStdin.out, formatted.out) << fromStdin.err;
    }
  }
}

// The source has locations on an operation and on a block argument, a dialect resource and an
// external one, so that each kind of elision shows in the output.
TEST(PrintCommandTest, ElidedDataReadsBackAsUnknownLocationsAndEntriesWithoutData) {
  std::filesystem::path dir = makeScratchDir("print-elided");
  writeFile(dir / "in.quor", R"("builtin.module"() ({
  %0 = "demo.value"() {w = dense_resource<w> : i8} : () -> i32 loc("in.quor":2:3)
  "demo.body"() ({
  ^bb0(%arg0 : i32 loc("in.quor":4:5)):
    "demo.use"(%arg0, %0) : (i32, i32) -> ()
  }) : () -> ()
}) : () -> ()
resources {
  dialect "builtin" {
    "w" = blob<4> x"01020304"
  }
  external "build" {
    "optimized" = true
  }
}
)");
  std::string file = (dir / "in.qbc").string();
  writeBytecode((dir / "in.quor").string(), file, {"--elide-locations", "--elide-resource-data"});
  ToolResult printed = runTool({"print", file});
  ASSERT_EQ(printed.status, 0) << printed.err;
  // The locations are gone, while the reference dense_resource<w> stays though its blob is not
  // printed. The builtin group disappears as a whole, but the external group is kept with empty
  // braces.
  EXPECT_EQ(printed.out, R"("builtin.module"() ({
  %0 = "demo.value"() {w = dense_resource<w> : i8} : () -> i32
  "demo.body"() ({
  ^bb0(%arg0 : i32):
    "demo.use"(%arg0, %0) : (i32, i32) -> ()
  }) : () -> ()
}) : () -> ()
resources {
  external "build" {}
}
)");
}

// The order matters: a good print fills the output file first, so that the failing print after it
// has contents it could spoil.
TEST(PrintCommandTest, OutputFileIsReplacedOnlyBySuccess) {
  std::filesystem::path dir = makeScratchDir("print-output");
  std::string file = (dir / "in.qbc").string();
  std::string out = (dir / "out.quor").string();
  writeBytecode((examplesDir() / "control-flow.quor").string(), file);
  ToolResult formatted = runTool({"format", (examplesDir() / "control-flow.quor").string()});

  ToolResult printed = runTool({"print", file, "-o", out});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, "");
  EXPECT_EQ(readFile(out), formatted.out);

  // The first 20 bytes of a good file stand for bytecode that breaks off early.
  writeFile(dir / "bad.qbc", readFile(file).substr(0, 20));
  ToolResult failed = runTool({"print", (dir / "bad.qbc").string(), "-o", out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(readFile(out), formatted.out);
  // The exact listing also shows that the failed print leaves no extra file behind.
  EXPECT_THAT(listDir(dir), ElementsAre("bad.qbc", "in.qbc", "out.quor"));
}

TEST(PrintCommandTest, ErrorsNameTheFileAndTheOffset) {
  std::filesystem::path dir = makeScratchDir("print-errors");
  std::string file = (dir / "in.qbc").string();
  writeBytecode((examplesDir() / "attributes.quor").string(), file);
  // Dropping the last 3 bytes leaves a file that starts well and fails only on reading further.
  writeFile(dir / "cut.qbc", readFile(file).substr(0, readFile(file).size() - 3));

  ToolResult cut = runTool({"print", (dir / "cut.qbc").string()});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out, "");
  // MatchesRegex must match the whole string, so this also demands a single line of error output.
  EXPECT_THAT(cut.err, MatchesRegex(".*/cut\\.qbc: offset [0-9]+: error: [^\n]+\n"));

  // Text in place of bytecode is refused at its very first byte, and the message calls the input
  // <stdin>.
  ToolResult text = runTool({"print", "-"}, "\"builtin.module\"() : () -> ()\n");
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.err, MatchesRegex("<stdin>: offset 0: error: [^\n]+\n"));

  ToolResult missing = runTool({"print", (dir / "missing.qbc").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot read"));

  // Wrong usage, here no input or two, ends with status 2; an input that cannot be read or decoded
  // ends with 1.
  EXPECT_EQ(runTool({"print"}).status, 2);
  EXPECT_EQ(runTool({"print", file, file}).status, 2);
}

} // namespace
