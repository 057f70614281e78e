#include "MarkdownBlocks.h"
#include "WriteAndFormatRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace quor::tool::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

/// The blocks of a page whose info names a source file ("c++ examples/x.cpp"),
/// with the file they name.
std::vector<std::pair<FencedBlock, std::filesystem::path>>
sourceBlocks(const std::filesystem::path &page) {
  std::vector<std::pair<FencedBlock, std::filesystem::path>> blocks;
  for (const FencedBlock &block : fencedBlocks(readFile(page)))
    if (block.info.rfind("c++ ", 0) == 0)
      blocks.emplace_back(block, sourceRoot() / block.info.substr(4));
  return blocks;
}

TEST(DocumentationTest, TheReadmeExampleIsAProgramThatRuns) {
  auto blocks = sourceBlocks(sourceRoot() / "README.md");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].first.body, readFile(blocks[0].second))
      << blocks[0].second << " and the README's copy differ";

  ToolResult run;
  {
    std::filesystem::path dir = makeScratchDir("readme");
    std::string out = (dir / "out").string(), err = (dir / "err").string();
    std::string command = std::string(QUOR_README_EXAMPLE_PATH) + " >" + out + " 2>" + err;
    int status = std::system(command.c_str());
    run = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, StartsWith("143 bytes, written by my-compiler 1.0:\n"));
  EXPECT_THAT(run.out, HasSubstr("\"demo.constant\"() {value = 42 : i32} : () -> i32 "
                                 "loc(\"demo.quor\":1:1)"));
  // The README shows the output as it is.
  EXPECT_THAT(readFile(sourceRoot() / "README.md"), HasSubstr("```\n" + run.out + "```\n"));
}

TEST(DocumentationTest, TheDialectGuideQuotesThePluginsCode) {
  auto blocks = sourceBlocks(sourceRoot() / "docs" / "dialects.md");
  EXPECT_GE(blocks.size(), 10u);
  for (const auto &[block, file] : blocks) {
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_THAT(readFile(file), HasSubstr(block.body))
        << "docs/dialects.md quotes " << file << " as it no longer is";
  }
}

/// One command of a shell session shown on a page ("$ COMMAND") and the
/// lines shown after it, where a line "..." stands for any number of lines.
struct ShownCommand {
  std::string command;
  std::vector<std::string> output;
};

/// The commands of the blocks of `page` that show a shell session.
std::vector<ShownCommand> shownCommands(const std::filesystem::path &page) {
  std::vector<ShownCommand> commands;
  for (const FencedBlock &block : fencedBlocks(readFile(page))) {
    if (!block.info.empty() || block.body.rfind("$ ", 0) != 0)
      continue;
    std::istringstream lines(block.body);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("$ ", 0) == 0)
        commands.push_back({line.substr(2), {}});
      else
        commands.back().output.push_back(line);
    }
  }
  return commands;
}

/// Whether `actual` from line `a` on is what `shown` shows from line `s` on.
bool matchesShown(const std::vector<std::string> &shown, size_t s,
                  const std::vector<std::string> &actual, size_t a) {
  if (s == shown.size())
    return a == actual.size();
  if (shown[s] == "...")
    for (size_t skip = a; skip <= actual.size(); ++skip)
      if (matchesShown(shown, s + 1, actual, skip))
        return true;
  return a < actual.size() && shown[s] == actual[a] && matchesShown(shown, s + 1, actual, a + 1);
}

TEST(DocumentationTest, TheReadmeSessionsShowWhatTheToolPrints) {
  std::vector<ShownCommand> commands = shownCommands(sourceRoot() / "README.md");
  ASSERT_GE(commands.size(), 6u);
  // The commands run in turn in one folder, where `examples` is the
  // project's; each one's output and errors are read together, as a
  // terminal shows them, and the status matters only where it is shown.
  std::filesystem::path dir = makeScratchDir("readme-sessions");
  std::filesystem::create_directory_symlink(sourceRoot() / "examples", dir / "examples");
  const std::string separator = "--- the next command ---";
  std::string script = "cd '" + dir.string() + "' && PATH='" +
                       std::filesystem::path(QUOR_TOOL_PATH).parent_path().string() + "':$PATH\n";
  for (const ShownCommand &shown : commands)
    script += shown.command + " 2>&1; status=$?; echo '" + separator + "'; (exit $status)\n";
  writeFile(dir / "session.sh", script + "exit 0\n");
  std::string out = (dir / "out").string();
  ASSERT_EQ(std::system(("sh " + (dir / "session.sh").string() + " >" + out).c_str()), 0);

  std::vector<std::string> lines = linesOf(readFile(out));
  auto line = lines.begin();
  for (const ShownCommand &shown : commands) {
    auto end = std::find(line, lines.end(), separator);
    ASSERT_NE(end, lines.end()) << shown.command;
    std::vector<std::string> printed(line, end);
    std::string text;
    for (const std::string &printedLine : printed)
      text += printedLine + "\n";
    EXPECT_TRUE(matchesShown(shown.output, 0, printed, 0)) << "$ " << shown.command << " prints\n"
                                                           << text;
    line = end + 1;
  }
}

} // namespace
