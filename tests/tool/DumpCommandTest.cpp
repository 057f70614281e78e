/*
 * Runs the quor-bytecode executable through the shell and checks its exit status and both output
 * streams, mainly for the dump subcommand. A test builds a small file in memory from FileParts
 * with assemble, alters a byte or field where it wants an error, saves it with writeFile and gives
 * the path to run. The expected texts hold literal offsets and sizes of the default FileParts, so
 * a change to those defaults or to the layout that assemble writes moves the numbers here too.
 * Status 0 stands for success, 1 for input that cannot be read or decoded, 2 for wrong arguments.
 */
#include "BytecodeAssembler.h"
#include "helpers/ScratchSpace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace quor::tool::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

struct ToolRun {
  // The exit status, or -1 when the command did not exit normally, so that such an end does not
  // pass for status 0, 1 or 2.
  int status;
  std::string out;
  std::string err;
};

std::string readAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// A path of its own for each test, in the process's scratch folder.
std::string tempPath(const std::string &name) {
  // current_test_info() is null outside a running test, so call this only while one runs. Within a
  // test the same name gives the same path; PrintsJson asks for PrintsJson-module.qbc.
  return quor::test::scratchPath(
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             name)
      .string();
}

/// Runs quor-bytecode with `arguments` (already quoted for the shell).
ToolRun run(const std::string &arguments) {
  // Both capture files are replaced by the next run in the same test, which is why the result
  // holds copies of their text. Standard input is /dev/null, so a tool that reads it meets the end
  // at once and does not wait.
  std::string out = tempPath("stdout"), err = tempPath("stderr");
  std::string command =
      std::string(QUOR_TOOL_PATH) + " " + arguments + " >" + out + " 2>" + err + " </dev/null";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out), readAll(err)};
}

std::string writeFile(const std::string &name, const Bytes &bytes) {
  std::string path = tempPath(name);
  // The stream is a temporary destroyed at the end of this statement, which flushes and closes the
  // file before its path can reach the tool.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(DumpCommandTest, PrintsTheDecodedFile) {
  std::string path = writeFile("module.qbc", assemble(FileParts()).bytes);
  ToolRun text = run("dump " + path);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_THAT(text.out, HasSubstr("  version: 6\n  producer: \"test\"\n"));
  // The IR section's content starts at 42 and takes 10 bytes. Its first byte is the block header,
  // so operation 0, which starts with the second, is at 42 + 1 = 43.
  EXPECT_THAT(text.out, HasSubstr("   4  IRBody                  42          10          1\n"));
  EXPECT_THAT(text.out, HasSubstr("  0: builtin.module (dialect 0, string 1, registered)\n"));
  EXPECT_THAT(text.out, HasSubstr("  #0: dialect builtin, 13 bytes, printed: loc(unknown)\n"));
  EXPECT_THAT(text.out, HasSubstr("IR:\n  operation 0: builtin.module (offset 43)\n"
                                  "    location: #0 loc(unknown)\n"
                                  "    regions: 1, isolated, in a nested section\n"
                                  "    region 0: 1 block, 0 values\n"
                                  "      block 0 (^0): 0 operations\n"));

  ToolRun sections = run("dump --sections " + path);
  EXPECT_EQ(sections.status, 0);
  EXPECT_THAT(sections.out, StartsWith("sections:\n"));
  EXPECT_THAT(sections.out, ::testing::Not(HasSubstr("strings")));
}

TEST(DumpCommandTest, PrintsJson) {
  std::string path = writeFile("module.qbc", assemble(FileParts()).bytes);
  ToolRun result = run("dump --json " + path);
  ASSERT_EQ(result.status, 0) << result.err;
  nlohmann::json document = nlohmann::json::parse(result.out);
  EXPECT_EQ(document["header"]["version"], 6);
  EXPECT_EQ(document["sections"].size(), 8u);
  EXPECT_EQ(document["strings"][1], "module");
  EXPECT_EQ(document["operationNames"][0]["shortNameIndex"], 1);
  EXPECT_EQ(document["attributes"][0]["text"], "loc(unknown)");
  EXPECT_EQ(document["operations"][0]["regions"], nlohmann::json::array({0}));
  EXPECT_EQ(document["operations"][0]["isolated"], true);
  EXPECT_EQ(document["blocks"].size(), 1u);
  EXPECT_EQ(document["resources"], nlohmann::json::array());

  ToolRun sections = run("dump --json --sections " + path);
  ASSERT_EQ(sections.status, 0);
  nlohmann::json table = nlohmann::json::parse(sections.out);
  std::vector<std::string> keys;
  for (const auto &[key, value] : table.items())
    keys.push_back(key);
  // nlohmann::json keeps object members sorted by key, so this pins down which members exist, not
  // the order in which they are printed.
  EXPECT_THAT(keys, ::testing::ElementsAre("file", "header", "schemaVersion", "sections"));
  // The index is the place in the array, not the section's number: IRBody has number 4 in the text
  // table but is element 3 here.
  EXPECT_EQ(table["sections"][3]["name"], "IRBody");
}

TEST(DumpCommandTest, MalformedOrMissingFilesFailWithStatus1) {
  Bytes bytes = assemble(FileParts()).bytes;
  // The content of StringTable starts at 59 and needs 18 bytes; cutting the file at 70 leaves 70 -
  // 59 = 11 of them.
  bytes.resize(70);
  std::string path = writeFile("truncated.qbc", bytes);
  ToolRun truncated = run("dump " + path);
  EXPECT_EQ(truncated.status, 1);
  EXPECT_EQ(truncated.out, "");
  EXPECT_EQ(truncated.err, path + ": offset 59: error: the content of section 0 (StringTable) runs "
                                  "past the end of the file (needs 18 bytes, 11 left)\n");

  ToolRun missing = run("dump " + tempPath("no-such-file.qbc"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quor-bytecode dump: error: cannot read '" + tempPath("no-such-file.qbc") +
                             "': No such file or directory\n");

  // The dash selects standard input, which run ties to /dev/null, so the tool gets zero bytes and
  // names the input <stdin>.
  ToolRun empty = run("dump - ");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err,
            "<stdin>: offset 0: error: unexpected end of the file reading the magic number\n");
}

TEST(DumpCommandTest, SeveralFilesAreDumpedInTurnAndABadOneIsReported) {
  std::string good = writeFile("good.qbc", assemble(FileParts()).bytes);
  std::string cut = writeFile("cut.qbc", Bytes{0x51, 0x55});
  // Framed as version 3, but with the operation name list of version 4:
  // the frames are good, the content of section 1 is not.
  FileParts oldParts;
  oldParts.version = 3;
  std::string old = writeFile("v3.qbc", assemble(oldParts).bytes);
  // The unreadable file stands in the middle, so the third dump proves that the tool went on after
  // it. The failures still decide the status of the whole run.
  ToolRun result = run("dump --sections " + good + " " + cut + " " + old);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, cut +
                            ": offset 0: error: the magic number runs past the end of the file "
                            "(needs 4 bytes, 2 left)\n" +
                            old +
                            ": offset 14: error: in section 1 (DialectTable): the dialect of "
                            "an operation name group (index 1) is out of range (1 dialect)\n");
  // Each dump starts with its file's name; the unreadable file leaves no
  // trace, and the one with bad content still has its table.
  ASSERT_THAT(result.out, StartsWith(good + ":\nsections:\n"));
  // A blank line parts two dumps. Searching for it together with the name line finds where the
  // last file's dump starts, so that each table can be checked alone.
  size_t second = result.out.find("\n\n" + old + ":\nsections:\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_THAT(result.out.substr(0, second), HasSubstr("PropertiesTable"));
  EXPECT_THAT(result.out.substr(second), HasSubstr("StringTable"));
  EXPECT_THAT(result.out.substr(second), ::testing::Not(HasSubstr("PropertiesTable")));
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr(cut)));

  // One file is dumped without a name line.
  EXPECT_THAT(run("dump --sections " + good).out, StartsWith("sections:\n"));
}

// With bad content in a section, --sections still prints the table beside the error and status 1,
// whereas a full dump prints nothing. A broken frame takes the table away too.
TEST(DumpCommandTest, TheSectionTableNeedsOnlyTheFrames) {
  FileParts parts;
  // The root names operation name #4 of 1: the IR section's content is bad,
  // its frame is not.
  parts.ir[1] = 0x09;
  AssembledFile file = assemble(parts);
  std::string path = writeFile("bad-ir.qbc", file.bytes);
  ToolRun sections = run("dump --sections --hex-offsets " + path);
  EXPECT_EQ(sections.status, 1);
  EXPECT_THAT(sections.out, HasSubstr("   4  IRBody                0x2A          10          1\n"));
  EXPECT_THAT(sections.err, StartsWith(path + ": offset 0x2B: error: "));
  EXPECT_THAT(sections.err, HasSubstr("section 4 (IRBody)"));

  ToolRun full = run("dump " + path);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.out, "");
  EXPECT_THAT(full.err, StartsWith(path + ": offset 43: error: "));

  // A bad frame leaves no table to print.
  Bytes cut = file.bytes;
  // contentOffset is indexed by the section's number. Keeping 4 of the IR section's 10 bytes makes
  // the length in its frame reach past the end of the file.
  cut.resize(file.contentOffset[4] + 4);
  ToolRun framing = run("dump --sections " + writeFile("cut-ir.qbc", cut));
  EXPECT_EQ(framing.status, 1);
  EXPECT_EQ(framing.out, "");
  EXPECT_THAT(framing.err, HasSubstr("the content of section 4 (IRBody) runs past the end"));
}

// The option changes the base of offsets alone: 42 becomes 0x2A and 43 becomes 0x2B, while the
// size 10 in the same row stays decimal.
TEST(DumpCommandTest, HexOffsetsAreTheTextsOffsetsInHex) {
  std::string path = writeFile("module.qbc", assemble(FileParts()).bytes);
  ToolRun decimal = run("dump " + path);
  ToolRun hex = run("dump --hex-offsets " + path);
  ASSERT_EQ(hex.status, 0) << hex.err;
  EXPECT_THAT(hex.out, HasSubstr("operation 0: builtin.module (offset 0x2B)\n"));
  EXPECT_THAT(hex.out, HasSubstr("   4  IRBody                0x2A          10          1\n"));
  EXPECT_THAT(decimal.out, HasSubstr("operation 0: builtin.module (offset 43)\n"));
  EXPECT_THAT(decimal.out, HasSubstr("   4  IRBody                  42          10          1\n"));

  ToolRun json = run("dump --json --hex-offsets " + path);
  EXPECT_EQ(json.status, 2);
  EXPECT_THAT(json.err, StartsWith("quor-bytecode dump: error: --json excludes --hex-offsets\n"));
}

// Fields follow each other without gaps: the magic number takes offsets 0 to 3, the version 4, and
// the producer 5 to 9 with its closing zero byte.
TEST(DumpCommandTest, AnnotateNamesEveryFieldInFileOrder) {
  AssembledFile file = assemble(FileParts());
  std::string path = writeFile("module.qbc", file.bytes);
  ToolRun annotated = run("dump --annotate --hex-offsets " + path);
  ASSERT_EQ(annotated.status, 0) << annotated.err;
  EXPECT_THAT(annotated.out,
              StartsWith("       0x0  51 55 EF 52                                      the magic "
                         "number\n"
                         "       0x4  0D                                               the "
                         "version: 6\n"
                         "       0x5  74 65 73 74 00                                   the "
                         "producer string: \"test\"\n"));
  EXPECT_THAT(annotated.out,
              HasSubstr("      0x1B  6C 6F 63 28 75 6E 6B 6E 6F 77 6E 29 00           attribute 0, "
                        "printed: \"loc(unknown)\"\n"));
  EXPECT_THAT(annotated.out,
              HasSubstr("      0x2B  01                                               "
                        "the name of operation 0: 0\n"));

  // A field longer than a line goes on with its offset and bytes alone.
  FileParts longProducer;
  // 19 characters and the zero byte make 20 bytes. From offset 5, 16 of them fill the first line
  // and the other 4 start at 5 + 16 = 21, so the next field is at 25.
  longProducer.producer = "a producer of 20 ch";
  ToolRun wrapped = run("dump --annotate " + writeFile("long.qbc", assemble(longProducer).bytes));
  EXPECT_THAT(wrapped.out, HasSubstr("         5  61 20 70 72 6F 64 75 63 65 72 20 6F 66 20 32 30  "
                                     "the producer string: \"a producer of 20 ch\"\n"
                                     "        21  20 63 68 00\n"
                                     "        25  01 "));

  // What was read up to an error is shown, the bad field last, and the error
  // reported.
  FileParts parts;
  // The number sits above a low marker bit: 0x09 is read as 9 >> 1 = 4, just as the version byte
  // 0x0D is shown as 6.
  parts.ir[1] = 0x09;
  ToolRun bad = run("dump --annotate " + writeFile("bad-ir.qbc", assemble(parts).bytes));
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.out, HasSubstr("the top-level block header: 1, flag 0\n"));
  EXPECT_THAT(bad.out, HasSubstr("the name of operation 0: 4\n"));
  EXPECT_THAT(bad.out, ::testing::Not(HasSubstr("the field mask of operation 0")));
  // Dropping the 10 characters of "module.qbc" from path leaves the prefix that tempPath gave it,
  // which "bad-ir.qbc" shares because it was made in the same test.
  EXPECT_THAT(bad.err, StartsWith(path.substr(0, path.size() - 10) + "bad-ir.qbc: offset 43: "));

  for (const char *other : {"--json", "--sections"})
    EXPECT_EQ(run(std::string("dump --annotate ") + other + " " + path).status, 2) << other;
}

// The cases lack a subcommand, an input or an output, or give an unknown option, subcommand or
// version. Status 2 keeps them apart from the status 1 of bad input.
TEST(DumpCommandTest, UsageErrorsExitWithStatus2) {
  for (const char *arguments : {"", "dump", "dump --bogus x", "frobnicate", "write in.quor",
                                "write in.quor -o out --emit-version x"}) {
    ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    EXPECT_NE(result.err, "") << arguments;
  }
}

TEST(DumpCommandTest, HelpAndVersion) {
  ToolRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("dump"));
  EXPECT_THAT(help.out, HasSubstr("write"));
  EXPECT_THAT(help.out, HasSubstr("format"));
  ToolRun dumpHelp = run("dump --help");
  EXPECT_EQ(dumpHelp.status, 0);
  EXPECT_THAT(dumpHelp.out, HasSubstr("--json"));
  EXPECT_THAT(dumpHelp.out, HasSubstr("--sections"));
  ToolRun version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, StartsWith("quor-bytecode "));
}

} // namespace
