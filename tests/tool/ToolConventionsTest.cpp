#include "WriteAndFormatRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

using namespace quor::tool::testing;

namespace {

/// Inputs shared by the cases: good and bad text and bytecode, and a path
/// that does not exist.
class ToolConventionsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = makeScratchDir("conventions");
    writeFile(dir / "good.quor",
              "\"builtin.module\"() ({\n  \"t.op\"() : () -> ()\n}) : () -> ()\n");
    writeFile(dir / "bad.quor", "\"builtin.module\"() ({\n  %x = \n}) : () -> ()\n");
    ASSERT_EQ(runTool({"write", path("good.quor"), "-o", path("good.qbc")}).status, 0);
    std::string bytes = readFile(dir / "good.qbc");
    writeFile(dir / "bad.qbc", bytes.substr(0, bytes.size() - 2));
  }

  static std::string path(const std::string &name) { return (dir / name).string(); }

  /// Replaces each `{name}` in `text` with the path of that input.
  static std::string expand(std::string text) {
    for (size_t at; (at = text.find('{')) != std::string::npos;) {
      size_t end = text.find('}', at);
      text.replace(at, end - at + 1, path(text.substr(at + 1, end - at - 1)));
    }
    return text;
  }

  static std::filesystem::path dir;
};
std::filesystem::path ToolConventionsTest::dir;

/// One run of the tool: its arguments ({name} stands for an input's path),
/// the status it must end with, and patterns that its standard output and
/// error must match in full ({name} expanded, then read as regular
/// expressions).
struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

// The usage error of a command, in the one style every command shares.
std::string usageError(const std::string &command, const std::string &message) {
  std::string name = command.empty() ? "quor-bytecode" : "quor-bytecode " + command;
  return name + ": error: " + message + "\nRun '" + name + " --help' for its usage\\.\n";
}

// A failed write to standard output, reported as an error of the command.
std::string fullDisk(const std::string &command) {
  std::string name = command.empty() ? "quor-bytecode" : "quor-bytecode " + command;
  return name + ": error: cannot write to standard output: No space left on device\n";
}

const std::string kAnyText = "[\\s\\S]*";
const std::string kMissing = "quor-bytecode {cmd}: error: cannot read '{missing}': No such file "
                             "or directory\n";
const std::string kBadText = "{bad.quor}:3:1: error: [^\n]+\n\\}\\) : \\(\\) -> \\(\\)\n\\^\n";
const std::string kBadBytecode = "{bad.qbc}: offset [0-9]+: error: [^\n]+\n";

TEST_F(ToolConventionsTest, EveryCommandFollowsTheConventions) {
  const std::string goodText = "{good.quor}", badText = "{bad.quor}";
  const std::string good = "{good.qbc}", bad = "{bad.qbc}";
  std::vector<Case> cases = {
      // The tool itself.
      {{}, 2, "", "Writes, reads" + kAnyText + "Commands:\n" + kAnyText},
      {{"--version"}, 0, "quor-bytecode [0-9.]+ \\(bytecode format versions 0 to 6\\)\n", ""},
      {{"--help"}, 0, "Writes, reads" + kAnyText, ""},
      {{"help"}, 0, "Writes, reads" + kAnyText, ""},
      {{"frob"},
       2,
       "",
       usageError("", "unknown command 'frob'; the commands are:\n  write " + kAnyText)},
      {{"help", "frob"},
       2,
       "",
       usageError("", "unknown command 'frob'; the commands are:" + kAnyText)},
      {{"--bogus"}, 2, "", usageError("", "the following argument was not expected: --bogus")},
  };
  struct Command {
    std::string name;
    /// Arguments that make a good run, with `{in}` for the input.
    std::vector<std::string> args;
    bool text;
    bool severalInputs;
  };
  const Command commands[] = {
      {"write", {"{in}", "-o", "{out.qbc}"}, true, false},
      {"format", {"{in}"}, true, false},
      {"dump", {"{in}"}, false, true},
      {"print", {"{in}"}, false, false},
      {"verify", {"{in}"}, false, true},
  };
  // The usage and version texts report a failed write as the commands'
  // output does.
  std::vector<Case> toFullDisk = {
      {{"--help"}, 1, "", fullDisk("")},
      {{"--version"}, 1, "", fullDisk("")},
      {{"help", "dump"}, 1, "", fullDisk("help")},
  };
  for (const Command &command : commands) {
    auto with = [&](const std::string &input) {
      std::vector<std::string> args = {command.name};
      for (const std::string &arg : command.args)
        args.push_back(arg == "{in}" ? input : arg);
      return args;
    };
    auto named = [&](std::string text) {
      for (size_t at; (at = text.find("{cmd}")) != std::string::npos;)
        text.replace(at, 5, command.name);
      return text;
    };
    std::string usage = "Usage: quor-bytecode " + command.name + " \\[OPTIONS\\]" + kAnyText;
    cases.push_back({{command.name, "--help"}, 0, kAnyText + usage, ""});
    toFullDisk.push_back({{command.name, "--help"}, 1, "", fullDisk(command.name)});
    cases.push_back({{"help", command.name}, 0, kAnyText + usage, ""});
    cases.push_back({{command.name}, 2, "", usageError(command.name, "[A-Z]+ is required")});
    std::vector<std::string> bogus = with(command.text ? goodText : good);
    bogus.push_back("--bogus");
    cases.push_back({bogus, 2, "",
                     usageError(command.name, "the following argument was not expected: --bogus")});
    cases.push_back({with("{missing}"), 1, "", named(kMissing)});
    cases.push_back({with(command.text ? goodText : good), 0, kAnyText, ""});
    cases.push_back(
        {with(command.text ? badText : bad), 1, "", command.text ? kBadText : kBadBytecode});
    std::vector<std::string> several = with(command.text ? goodText : good);
    several.push_back(command.text ? badText : bad);
    several.push_back(command.text ? goodText : good);
    if (command.severalInputs)
      cases.push_back({several, 1, kAnyText, kBadBytecode});
    else if (command.name != "format")
      cases.push_back({several, 2, "", usageError(command.name, "[^\n]+")});
  }
  // format takes several inputs with -i and --check alone.
  cases.push_back({{"format", goodText, goodText},
                   2,
                   "",
                   usageError("format", "several inputs need -i or --check")});
  cases.push_back({{"format", "--check", goodText, badText, goodText}, 1, "", kBadText});

  auto check = [](const Case &c, const std::string &stdoutPath) {
    std::vector<std::string> args;
    std::string shown;
    for (const std::string &arg : c.args) {
      args.push_back(expand(arg));
      shown += " " + arg;
    }
    SCOPED_TRACE("quor-bytecode" + shown + (stdoutPath.empty() ? "" : " >" + stdoutPath));
    ToolResult result = runTool(args, "", stdoutPath);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_TRUE(std::regex_match(result.out, std::regex(expand(c.out)))) << result.out;
    EXPECT_TRUE(std::regex_match(result.err, std::regex(expand(c.err)))) << result.err;
  };
  for (const Case &c : cases)
    check(c, "");
  for (const Case &c : toFullDisk)
    check(c, "/dev/full");
}

} // namespace
