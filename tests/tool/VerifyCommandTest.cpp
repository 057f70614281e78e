/*
 * Runs the command-line tool's `verify` command as a child process and checks its exit status and
 * both output streams. Inputs are made on the spot by the tool's own `write` command, then passed
 * whole, cut short or missing. Status 0 goes with silence, 1 with a bad or unreadable file, and 2
 * with a call that names no file.
 */
#include "WriteAndFormatRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor::tool::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

/// The examples written as bytecode at versions 0 and 6 into `dir`, where
/// the version can hold them.
std::vector<std::string> writeExamples(const std::filesystem::path &dir) {
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(examplesDir())) {
    if (entry.path().extension() != ".quor")
      continue;
    for (const char *version : {"0", "6"}) {
      std::string file = (dir / (entry.path().stem().string() + ".v" + version + ".qbc")).string();
      ToolResult written =
          runTool({"write", entry.path().string(), "-o", file, "--emit-version", version});
      // A failed write is accepted just when the message says the example needs version 5 or
      // later, so at version 6 a failure fails the test.
      if (written.status == 0)
        files.push_back(file);
      else
        EXPECT_THAT(written.err, HasSubstr("write version 5 or later"));
    }
  }
  // Guards against a moved or empty examples folder, which would leave `verify` with little or
  // nothing to check.
  EXPECT_GE(files.size(), 5u);
  return files;
}

TEST(VerifyCommandTest, GoodFilesPrintNothing) {
  std::filesystem::path dir = makeScratchDir("verify-good");
  std::vector<std::string> args = {"verify"};
  for (const std::string &file : writeExamples(dir))
    args.push_back(file);
  ToolResult result = runTool(args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(VerifyCommandTest, EveryTruncationIsOneErrorLineWithinTheFile) {
  std::filesystem::path dir = makeScratchDir("verify-cut");
  std::string good = (dir / "good.qbc").string();
  ToolResult written = runTool({"write", (examplesDir() / "resources.quor").string(), "-o", good});
  ASSERT_EQ(written.status, 0) << written.err;
  std::string bytes = readFile(good);

  // Good files between the bad ones print nothing.
  std::vector<std::string> args = {"verify", good};
  // Cuts run from 0 bytes to one short of the whole, so a good file of N bytes gives N bad files.
  for (size_t size = 0; size < bytes.size(); ++size) {
    std::string cut = (dir / ("cut" + std::to_string(size) + ".qbc")).string();
    writeFile(cut, bytes.substr(0, size));
    args.push_back(cut);
  }
  args.push_back(good);
  ToolResult result = runTool(args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  std::vector<std::string> lines = linesOf(result.err);
  ASSERT_EQ(lines.size(), bytes.size());
  for (size_t size = 0; size < lines.size(); ++size) {
    std::string prefix = (dir / ("cut" + std::to_string(size) + ".qbc")).string() + ": offset ";
    ASSERT_THAT(lines[size], StartsWith(prefix));
    uint64_t offset = std::stoull(lines[size].substr(prefix.size()));
    // The offset may equal the cut size, which points just past the last byte present.
    EXPECT_LE(offset, size) << lines[size];
    EXPECT_THAT(lines[size], HasSubstr(": error: "));
  }
}

TEST(VerifyCommandTest, UnreadableFilesAndUsageErrors) {
  std::filesystem::path dir = makeScratchDir("verify-usage");
  // The missing file must not stop the run: standard input, empty here, is still checked and
  // reported second.
  ToolResult missing = runTool({"verify", (dir / "missing.qbc").string(), "-"}, "");
  EXPECT_EQ(missing.status, 1);
  std::vector<std::string> lines = linesOf(missing.err);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("cannot read"));
  EXPECT_THAT(lines[1], StartsWith("<stdin>: offset 0: error: "));
  EXPECT_EQ(runTool({"verify"}).status, 2);
}

} // namespace
