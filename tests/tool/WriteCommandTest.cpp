/*
 * Tests the tool's `write` command from outside: a child process turns text into bytecode, and the
 * result is decoded again or compared with a known file. Successful runs are checked for content,
 * options, statistics and file mode. Failing or interrupted runs are checked for their exit
 * status, their message and what is left in the output folder. Many tests list that folder in
 * full, so a leftover temporary file shows up as an extra name. Scratch folders are therefore kept
 * free of files the expected list does not name.
 */
#include "WriteAndFormatRunner.h"

#include "BytecodeDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

using namespace quor::tool;
using namespace quor::tool::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

const std::string kExample = (examplesDir() / "resources.quor").string();

BytecodeFile decodeFile(const std::string &bytes) {
  // A decoding error is recorded without ending the test, and the caller goes on with an empty
  // file whose version and contents then fail its own checks.
  DecodeResult decoded = decodeBytecode(bytes);
  EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().message);
  return decoded ? std::move(*decoded) : BytecodeFile();
}

TEST(WriteCommandTest, WritesTheRootOperationWithItsResources) {
  std::filesystem::path dir = makeScratchDir("write");
  std::string out = (dir / "out.qbc").string();
  ToolResult result = runTool({"write", kExample, "-o", out});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The exact listing also shows that no temporary file outlives a successful write.
  EXPECT_THAT(listDir(dir), ElementsAre("out.qbc"));

  BytecodeFile file = decodeFile(readFile(out));
  EXPECT_EQ(file.version, 6u);
  EXPECT_EQ(file.text(file.producer), "QuorBytecodeWriter 0.1.0");
  EXPECT_EQ(file.operationName(file.operations[0].name), "builtin.module");
  // Two external groups in file order, then the builtin blobs.
  ASSERT_EQ(file.resourceGroups.size(), 3u);
  EXPECT_EQ(file.string(file.resourceGroups[0].key), "build");
  EXPECT_EQ(file.resourceGroups[0].entries.size(), 3u);
  EXPECT_EQ(file.string(file.resourceGroups[1].key), "empty");
  EXPECT_FALSE(file.resourceGroups[2].external);
  ASSERT_EQ(file.resourceGroups[2].entries.size(), 2u);
  EXPECT_EQ(file.string(file.resourceGroups[2].entries[0].keyIndex), "weights");
  EXPECT_EQ(file.resourceGroups[2].entries[0].alignment, 8u);
  EXPECT_EQ(file.resourceGroups[2].entries[1].data.size, 0u);

  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  // The mask can be read just by setting it, so it is set to 0 and put back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // The output must have the mode of a plainly created file: with a mask of 022 that is 0666 less
  // 022, or 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(WriteCommandTest, OptionsReachTheWriter) {
  std::filesystem::path dir = makeScratchDir("write-options");
  std::string out = (dir / "out.qbc").string();
  ToolResult result = runTool({"write", kExample, "-o", out, "--emit-version", "5", "--producer",
                               "tests 1.0", "--elide-resource-data", "--elide-locations"});
  ASSERT_EQ(result.status, 0) << result.err;
  BytecodeFile file = decodeFile(readFile(out));
  EXPECT_EQ(file.version, 5u);
  EXPECT_EQ(file.text(file.producer), "tests 1.0");
  // Elided resources keep their groups and entries but carry no data, so the check is on entry
  // sizes and not on the number of entries.
  for (const ResourceGroup &group : file.resourceGroups)
    for (const ResourceEntry &entry : group.entries)
      EXPECT_EQ(entry.data.size, 0u);
  for (size_t i = 0; i < file.attributes.size(); ++i) {
    std::optional<std::string_view> text = file.entryText(EntryKind::Attribute, i);
    EXPECT_FALSE(text && text->starts_with("loc(\"")) << *text;
  }
}

TEST(WriteCommandTest, ReadsStandardInputAndWritesStandardOutput) {
  std::filesystem::path dir = makeScratchDir("write-stdio");
  std::string out = (dir / "piped.qbc").string();
  // With `out` given as the path, the child's standard output goes straight to that file and
  // `result.out` stays empty.
  ToolResult result = runTool({"write", "-", "-o", "-"}, readFile(kExample), out);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(decodeFile(readFile(out)).operations.size(), 6u);
}

TEST(WriteCommandTest, StatsDescribeTheWrittenFile) {
  std::filesystem::path dir = makeScratchDir("write-stats");
  ToolResult result = runTool({"write", kExample, "-o", (dir / "out.qbc").string(), "--stats"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Statistics go to standard error, which keeps standard output free for bytecode when `-o -` is
  // used.
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, StartsWith("file: "));
  EXPECT_THAT(result.err, HasSubstr("section 4 (IRBody): "));
  EXPECT_THAT(result.err, HasSubstr("section 5 (ResourceData): 24 bytes\n"));
  EXPECT_THAT(result.err, HasSubstr("operations: 6\n"));
  // Five is the three entries of the `build` group plus the two builtin blobs, which leaves none
  // for the group named `empty`.
  EXPECT_THAT(result.err, HasSubstr("resources: 5\n"));
  EXPECT_THAT(result.err, HasSubstr("strings: 22\n"));
}

// One input that `write` must reject with status 1, together with the text its error output has to
// contain.
struct FailureCase {
  const char *name;
  /// Text written to the input file.
  const char *input;
  // Appended after the input and output arguments that the test supplies itself.
  std::vector<std::string> extraArgs;
  const char *message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `FailureCase`. Without it a failing case would be shown as raw bytes.
void PrintTo(const FailureCase &failure, std::ostream *os) { *os << failure.name; }

class WriteFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteFailureTest, LeavesTheExistingOutputAndNoTemporaryFile) {
  const FailureCase &failure = GetParam();
  std::filesystem::path dir = makeScratchDir(std::string("fail-") + failure.name);
  std::filesystem::path input = dir / "in.quor";
  std::filesystem::path out = dir / "out.qbc";
  writeFile(input, failure.input);
  // The output exists beforehand, so a tool that truncated it before finding the error would be
  // caught by the comparison below.
  writeFile(out, "previous contents");
  std::vector<std::string> args = {"write", input.string(), "-o", out.string()};
  args.insert(args.end(), failure.extraArgs.begin(), failure.extraArgs.end());
  ToolResult result = runTool(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr(failure.message));
  EXPECT_EQ(readFile(out), "previous contents");
  // Both names were created by the test, so a third one would be something the failed run left
  // behind.
  EXPECT_THAT(listDir(dir), ElementsAre("in.quor", "out.qbc"));
}

// The cases fail at different stages: parsing, the check of the version number, and the writer
// itself. In ParseError the column is 7 because the quoted name takes columns 1 to 5 and the
// parenthesis column 6. NegativeVersion joins flag and value with `=`, which keeps the leading
// dash inside one argument.
const FailureCase kFailures[] = {
    {"ParseError",
     "\"t.a\"(%x) : (i32) -> ()",
     {},
     "in.quor:1:7: error: use of undefined value '%x'\n\"t.a\"(%x) : (i32) -> ()\n      ^\n"},
    {"VersionTooHigh",
     "\"t.a\"() : () -> ()",
     {"--emit-version", "7"},
     "unsupported version requested 7"},
    {"NegativeVersion",
     "\"t.a\"() : () -> ()",
     {"--emit-version=-1"},
     "unsupported version requested -1"},
    {"WriterDiagnostic", "\"t.a\"() <{p = 1}> : () -> ()", {"--emit-version", "4"}, "properties"},
    {"EmptyInput",
     "",
     {"--producer", "x"},
     "in.quor:1:1: error: expected operation name string, found end of file"},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Failures, WriteFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

/// A chain of `count` operations, each using the one before by name, then
/// a comment that brings the text to `size` bytes when it is short of them.
std::string chainText(int count, size_t size = 0) {
  // The first operation takes no operand, since there is no earlier value to name. It is written
  // even when `count` is 0.
  std::string text = "\"builtin.module\"() ({\n  %v0 = \"x.op\"() : () -> i32\n";
  for (int i = 1; i < count; ++i)
    text += "  %v" + std::to_string(i) + " = \"x.op\"(%v" + std::to_string(i - 1) +
            ") : (i32) -> i32\n";
  text += "}) : () -> ()\n";
  // The filler line is two slashes, the x characters and a line break, so `size - text.size() - 3`
  // of them give the exact size: 4000 bytes padded to 4096 take 93. A text fewer than four bytes
  // short, or already longer, is returned as it is.
  if (text.size() + 4 <= size)
    text += "//" + std::string(size - text.size() - 3, 'x') + "\n";
  return text;
}

TEST(WriteCommandTest, TextFilesOfAnySizeAreWrittenWhole) {
  // Texts that end on a page boundary, and one whose parse outlasts many
  // hand-backs of its pages: printing what was written gives the text's
  // canonical form.
  const std::pair<const char *, std::string> cases[] = {
      {"one page", chainText(10, 4096)},
      {"two pages", chainText(100, 8192)},
      {"megabytes", chainText(200000)},
  };
  std::filesystem::path dir = makeScratchDir("write-sizes");
  for (const auto &[name, text] : cases) {
    SCOPED_TRACE(name);
    std::string in = (dir / "in.quor").string();
    writeFile(in, text);
    // A failure here ends the whole test, because the later commands would read a file left by the
    // previous case.
    ASSERT_EQ(runTool({"write", in, "-o", (dir / "out.qbc").string()}).status, 0);
    ASSERT_EQ(
        runTool({"print", (dir / "out.qbc").string(), "-o", (dir / "printed").string()}).status, 0);
    ASSERT_EQ(runTool({"format", in, "-o", (dir / "formatted").string()}).status, 0);
    // `print` goes through the bytecode while `format` works on the text alone, so operations lost
    // on the way in would make the two differ.
    EXPECT_EQ(readFile(dir / "printed"), readFile(dir / "formatted"));
  }
}

TEST(WriteCommandTest, MissingInputFileFails) {
  std::filesystem::path dir = makeScratchDir("write-missing");
  ToolResult result =
      runTool({"write", (dir / "absent.quor").string(), "-o", (dir / "out.qbc").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, HasSubstr("absent.quor"));
  // A missing input must leave the folder empty, with neither an output file nor a temporary one.
  EXPECT_THAT(listDir(dir), IsEmpty());
}

TEST(WriteCommandTest, UnwritableDestinationsFail) {
  std::filesystem::path dir = makeScratchDir("write-dest");
  writeFile(dir / "plain", "a file, not a folder");
  // The destinations fail at different points: a parent folder that does not exist, a parent that
  // is a plain file, a destination that is itself a folder, and a device that accepts opening but
  // reports a full disk on writing.
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "missing" / "out.qbc").string(), "cannot create a temporary file"},
      {(dir / "plain" / "out.qbc").string(), "Not a directory"},
      {dir.string(), "it is a directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const auto &[out, message] : cases) {
    SCOPED_TRACE(out);
    ToolResult result = runTool({"write", kExample, "-o", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr(message));
  }
  EXPECT_THAT(listDir(dir), ElementsAre("plain"));
  // The device must still be a character device afterwards. A tool that renamed a finished file
  // over it would have put a regular file in its place.
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(WriteCommandTest, WritingThroughASymlinkReplacesItsTarget) {
  std::filesystem::path dir = makeScratchDir("write-link");
  writeFile(dir / "target.qbc", "old");
  std::filesystem::create_symlink(dir / "target.qbc", dir / "link.qbc");
  ToolResult result = runTool({"write", kExample, "-o", (dir / "link.qbc").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // The link must survive and its target receive the bytecode; renaming over the link itself would
  // leave the target holding "old".
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.qbc"));
  EXPECT_EQ(decodeFile(readFile(dir / "target.qbc")).version, 6u);
  EXPECT_THAT(listDir(dir), ElementsAre("link.qbc", "target.qbc"));
}

TEST(WriteCommandTest, UsageErrorsExitWithTwo) {
  EXPECT_EQ(runTool({"write", kExample}).status, 2);
  // A version that is not a number is a usage error with status 2, unlike 7 or -1, which are
  // numbers the tool reads and then refuses with status 1.
  EXPECT_EQ(runTool({"write", kExample, "-o", "x.qbc", "--emit-version", "six"}).status, 2);
  EXPECT_EQ(runTool({"write", kExample, "-o", "x.qbc", "--no-such-flag"}).status, 2);
}

TEST(WriteCommandTest, RefusesToWriteBinaryToATerminal) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The terminal side can be opened just after access has been granted and the pair unlocked, so
  // these steps come first.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  std::filesystem::path dir = makeScratchDir("write-tty");
  std::string err = (dir / "err").string();
  // The descriptor replaces the standard output path, which is why that path is empty. Both ends
  // stay open until the child has ended, so it sees a live terminal.
  pid_t pid = spawnTool({"write", kExample, "-o", "-"}, kExample, "", err, terminal);
  int status = waitForTool(pid);
  ::close(terminal);
  ::close(master);
  EXPECT_EQ(status, 2);
  EXPECT_THAT(readFile(err), HasSubstr("refusing to write binary bytecode to a terminal"));
  EXPECT_THAT(readFile(err), HasSubstr("hint: "));
}

/// A module with a blob big enough that writing and syncing it takes a
/// while, so that a signal can be sent while the temporary file exists.
std::string largeModule() {
  std::string text = "\"t.op\"() {a = dense_resource<big> : i8} : () -> ()\n"
                     "resources {\n  dialect \"builtin\" {\n    \"big\" = blob<1> x\"";
  // Adds 16 << 20, or 16777216, characters to the blob's text.
  text.append(16u << 20, 'A');
  return text + "\"\n  }\n}\n";
}

TEST(WriteCommandTest, ASignalRemovesTheTemporaryFile) {
  std::filesystem::path dir = makeScratchDir("write-signal");
  std::filesystem::path input = dir / "in.quor";
  writeFile(input, largeModule());
  std::filesystem::path out = dir / "out.qbc";
  // An undisturbed run supplies the complete output, which later tells a finished write from an
  // interrupted one.
  ASSERT_EQ(runTool({"write", input.string(), "-o", out.string()}).status, 0);
  const std::string complete = readFile(out);
  for (int signo : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signo);
    bool caughtWhileWriting = false;
    // Whether the signal lands during the write is a matter of timing, so up to five attempts are
    // made for each signal.
    for (int attempt = 0; attempt < 5 && !caughtWhileWriting; ++attempt) {
      writeFile(out, "previous contents");
      pid_t pid = spawnTool({"write", input.string(), "-o", out.string()}, "/dev/null",
                            (dir / "stdout").string(), (dir / "stderr").string());
      // Wait until the temporary file appears, then interrupt the write.
      bool sawTemp = false;
      // Stays empty while the tool runs. Once `pollTool` fills it the child has been reaped, and
      // its process id must be neither signalled nor waited for again.
      std::optional<int> status;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Ends when a temporary file is seen, the tool has ended or a minute has passed. The test
      // for `sawTemp` comes first, so the tool is not polled once the file has appeared.
      while (!sawTemp && !(status = pollTool(pid)) && std::chrono::steady_clock::now() < deadline)
        for (const auto &entry : std::filesystem::directory_iterator(dir))
          sawTemp |= entry.path().filename().string().find(".tmp.") != std::string::npos;
      if (!status) {
        ::kill(pid, signo);
        status = waitForTool(pid);
      }
      // Checked for each outcome: the signal may land before, during or after the write, or not be
      // sent at all, and no temporary file may remain.
      std::vector<std::string> names = listDir(dir);
      EXPECT_THAT(names, ElementsAre("in.quor", "out.qbc", "stderr", "stdout"));
      // A negative status means death by that signal, for example -15 for SIGTERM on Linux; a tool
      // that caught it and exited normally would not match.
      if (*status == -signo) {
        // A signal that lands after the rename ends a write already done.
        std::string contents = readFile(out);
        // The rename had already happened, so this attempt proves nothing about an interrupted
        // write and the next one starts.
        if (contents == complete)
          continue;
        EXPECT_EQ(contents, "previous contents");
        caughtWhileWriting = sawTemp;
      } else {
        EXPECT_EQ(*status, 0);
      }
    }
    // Fails when no attempt hit the write while the temporary file existed, so the test cannot
    // pass without exercising the cleanup.
    EXPECT_TRUE(caughtWhileWriting);
  }
}

} // namespace
