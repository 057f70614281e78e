#include "MarkdownBlocks.h"
#include "WriteAndFormatRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

} // namespace
