/*
 * Runs the format subcommand through runTool and compares its exit status, both output streams and
 * the files left in a scratch folder. The tests go from the printed text and its stability to
 * parse errors and the modes -o, -i and --check. Three constants shared by some of the later tests
 * hold a text in canonical form, one that is not, and the result of formatting the latter. Status
 * 1 stands for input or output that failed or a check that did not hold, status 2 for wrong
 * arguments.
 */
#include "WriteAndFormatRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quor::tool::testing;
using ::testing::HasSubstr;

namespace {

// Values are renumbered from %0, attributes sorted by name, an untyped integer given i64 and hex
// digits raised to upper case. The blob that no dense_resource names disappears, while the
// external entry stays.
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

// A named pipe has one writer to meet: the text must be read through the
// one opening of it, whatever else the tool asks of the path first.
TEST(FormatCommandTest, ReadsANamedPipeOnce) {
  std::filesystem::path dir = makeScratchDir("format-fifo");
  std::filesystem::path fifo = dir / "in.quor";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing blocks until a reader opens it, and runTool blocks this thread, so
  // the writer needs its own. O_CLOEXEC keeps a process started meanwhile from inheriting the
  // write end, which would hold back the end of the input.
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return;
    const std::string text = "\"builtin.module\"() ({\n}) : () -> ()\n";
    ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
  });
  ToolResult result = runTool({"format", fifo.string()});
  // A std::thread destroyed while still joinable ends the program, so the join comes before any
  // check.
  writer.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "\"builtin.module\"() ({}) : () -> ()\n");
}

// Formatting the formatted text again must change nothing. The second pass reads standard input,
// so the example files themselves are never touched.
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
  // Columns count from 1: the brace is at 9, the first a at 10 and the second at 17, so the carets
  // stand after 16 and 9 spaces.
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

const std::string kCanonical = "\"builtin.module\"() ({\n  \"t.op\"() : () -> ()\n}) : () -> ()\n";
// Two things depart from canonical form: the comment, which is dropped, and the name %named, which
// becomes %0.
const std::string kNotCanonical =
    "// kept nowhere\n\"builtin.module\"() ({\n  %named = \"t.op\"() : () -> i32\n}) : () -> ()\n";
const std::string kNotCanonicalFormatted =
    "\"builtin.module\"() ({\n  %0 = \"t.op\"() : () -> i32\n}) : () -> ()\n";

TEST(FormatCommandTest, WritesToAnOutputFile) {
  std::filesystem::path dir = makeScratchDir("format-out");
  writeFile(dir / "in.quor", kNotCanonical);
  ToolResult result =
      runTool({"format", (dir / "in.quor").string(), "-o", (dir / "out.quor").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(readFile(dir / "out.quor"), kNotCanonicalFormatted);
  EXPECT_EQ(readFile(dir / "in.quor"), kNotCanonical);
}

// The file that does not parse is given between the other two, so the run must carry on after the
// failure and still end with status 1.
TEST(FormatCommandTest, InPlaceRewritesOnlyWhatItCanFormat) {
  std::filesystem::path dir = makeScratchDir("format-in-place");
  writeFile(dir / "a.quor", kNotCanonical);
  writeFile(dir / "b.quor", kCanonical);
  writeFile(dir / "c.quor", "\"t.op\"() : (");
  // Setting the time back an hour makes a rewrite visible even where the file system keeps coarse
  // time stamps: a file written during the test would carry a newer time.
  auto canonicalTime = std::filesystem::last_write_time(dir / "b.quor") - std::chrono::hours(1);
  std::filesystem::last_write_time(dir / "b.quor", canonicalTime);
  ToolResult result = runTool({"format", "-i", (dir / "a.quor").string(), (dir / "c.quor").string(),
                               (dir / "b.quor").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, ::testing::StartsWith((dir / "c.quor").string() + ":1:"));
  EXPECT_EQ(readFile(dir / "a.quor"), kNotCanonicalFormatted);
  // A file in canonical form is not written at all, and one that does not
  // parse is left as it was; no temporary file stays behind.
  EXPECT_EQ(readFile(dir / "b.quor"), kCanonical);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "b.quor"), canonicalTime);
  EXPECT_EQ(readFile(dir / "c.quor"), "\"t.op\"() : (");
  EXPECT_EQ(listDir(dir), (std::vector<std::string>{"a.quor", "b.quor", "c.quor"}));
}

// The check reports by name and status alone: it prints no formatted text and leaves the file as
// it was. Standard input can stand among the files and is named <stdin>.
TEST(FormatCommandTest, CheckNamesEachInputNotInCanonicalForm) {
  std::filesystem::path dir = makeScratchDir("format-check");
  writeFile(dir / "a.quor", kNotCanonical);
  writeFile(dir / "b.quor", kCanonical);
  ToolResult good = runTool({"format", "--check", (dir / "b.quor").string(), "-"}, kCanonical);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out + good.err, "");
  ToolResult bad =
      runTool({"format", "--check", (dir / "a.quor").string(), (dir / "b.quor").string(), "-"},
              kNotCanonical);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "quor-bytecode format: error: '" + (dir / "a.quor").string() +
                         "' is not in canonical form\n"
                         "quor-bytecode format: error: '<stdin>' is not in canonical form\n");
  EXPECT_EQ(readFile(dir / "a.quor"), kNotCanonical);
}

TEST(FormatCommandTest, FailuresAndUsageErrors) {
  EXPECT_EQ(runTool({"format", "/nonexistent/in.quor"}).status, 1);
  // Writes to /dev/full fail for want of space, so this shows that a lost output is reported
  // although the input was good.
  ToolResult full = runTool({"format", "-"}, "\"t.a\"() : () -> ()", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.err, HasSubstr("cannot write to standard output"));
  // Kept out of the loop below, whose messages use args[1], an element this command line does not
  // have.
  EXPECT_EQ(runTool({"format"}).status, 2);
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"format", "a.quor", "b.quor"},
                                             {"format", "-i", "-"},
                                             {"format", "-i", "a.quor", "-o", "b.quor"},
                                             {"format", "--check", "a.quor", "-o", "b.quor"},
                                             {"format", "--check", "-i", "a.quor"}}) {
    ToolResult result = runTool(args);
    EXPECT_EQ(result.status, 2) << args[1];
    EXPECT_THAT(result.err, ::testing::StartsWith("quor-bytecode format: error: ")) << args[1];
  }
}

} // namespace
