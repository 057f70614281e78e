// The set-up scripts, run on a PATH of stand-ins: `id` answers the user ID
// a run gives, `dpkg` knows every package but those named missing-* (or,
// asked for as "dpkg knowing nothing", none), `sudo` runs what follows its
// options, and `apt-get`, `cmake` and `ctest` say what they were asked to do.

#include "WriteAndFormatRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

using namespace quor::tool::testing;

namespace {

const std::filesystem::path kScripts = examplesDir().parent_path() / "scripts";

void writeScript(const std::filesystem::path &path, const std::string &body) {
  writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

/// A stand-in: the name a run asks for it by, the command it stands for and
/// its script.
struct StandIn {
  std::string name;
  std::string command;
  std::string body;
};

const StandIn kStandIns[] = {
    {"dpkg", "dpkg", "case \"$2\" in missing-*) exit 1 ;; esac\n"},
    {"dpkg knowing nothing", "dpkg", "exit 1\n"},
    {"sudo", "sudo", "while [ \"${1#-}\" != \"$1\" ]; do shift; done\n\"$@\"\n"},
    {"apt-get", "apt-get", "echo \"apt-get $*\" >&2\n"},
    {"cmake", "cmake", "echo \"cmake $*\" >&2\n"},
    {"ctest", "ctest", "echo \"ctest $*\" >&2\n"},
};

struct ScriptRun {
  /// The script and its arguments.
  std::string command;
  std::string uid;
  /// The stand-ins on the PATH besides `id`.
  std::vector<std::string> tools;
  /// Further variables of the environment.
  std::string env;
};

/// Runs `run` in an environment of its own; gives its status and what it
/// printed on standard error.
std::pair<int, std::string> runScript(const ScriptRun &run) {
  std::filesystem::path bin = makeScratchDir("scripts");
  writeScript(bin / "id", "echo " + run.uid + "\n");
  for (const StandIn &standIn : kStandIns)
    if (std::find(run.tools.begin(), run.tools.end(), standIn.name) != run.tools.end())
      writeScript(bin / standIn.command, standIn.body);
  for (const char *real : {"bash", "cat", "dirname"})
    std::filesystem::create_symlink(std::filesystem::path("/usr/bin") / real, bin / real);
  std::string err = (bin / "err").string();
  int status = std::system(("/usr/bin/env -i PATH=" + bin.string() + " " + run.env + " /bin/bash " +
                            kScripts.string() + "/" + run.command + " 2>" + err + " >/dev/null")
                               .c_str());
  return {WEXITSTATUS(status), readFile(err)};
}

std::string cannotInstall(const std::string &missing) {
  return "error: these packages are needed but cannot be installed here (no apt-get, or "
         "neither root nor sudo):\n  " +
         missing +
         "\nInstall them (or their equivalents) another way, then rerun with "
         "QUOR_SKIP_PACKAGE_CHECK=1.\n";
}

/// The packages of a list file, on one line.
std::string packagesOf(const std::string &list) {
  std::string line;
  for (const std::string &name : linesOf(readFile(kScripts / list)))
    line += (line.empty() ? "" : " ") + name;
  return line;
}

TEST(SetupScriptsTest, ThePackageCheckInstallsWhatIsMissingOrSaysWhyItCannot) {
  const std::string installs = "installing: missing-b\n"
                               "apt-get update -qq\n"
                               "apt-get install -y -qq missing-b\n";
  const std::string check = "ensure-packages.sh cmake missing-b";
  struct Case {
    std::string name;
    ScriptRun run;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"nothing missing", {"ensure-packages.sh cmake ninja-build", "1000", {"dpkg"}, ""}, 0, ""},
      {"root", {check, "0", {"dpkg", "apt-get"}, ""}, 0, installs},
      {"sudo", {check, "1000", {"dpkg", "sudo", "apt-get"}, ""}, 0, installs},
      {"neither root nor sudo",
       {check, "1000", {"dpkg", "apt-get"}, ""},
       1,
       cannotInstall("missing-b")},
      {"no apt-get", {check, "0", {"dpkg"}, ""}, 1, cannotInstall("missing-b")},
      {"no dpkg to ask", {check, "0", {}, ""}, 1, cannotInstall("cmake missing-b")},
      {"the check skipped", {check, "1000", {"dpkg"}, "QUOR_SKIP_PACKAGE_CHECK=1"}, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runScript(c.run), std::make_pair(c.status, c.err));
  }
}

TEST(SetupScriptsTest, TheDemoAsksForTheBuildPackagesAndTheTestsForAll) {
  ScriptRun demo{"demo.sh", "1000", {"dpkg knowing nothing"}, ""};
  EXPECT_EQ(runScript(demo), std::make_pair(1, cannotInstall(packagesOf("packages-build.txt"))));
  ScriptRun test{"test.sh", "1000", {"dpkg knowing nothing"}, ""};
  EXPECT_EQ(runScript(test),
            std::make_pair(1, cannotInstall(packagesOf("packages-build.txt") + " " +
                                            packagesOf("packages-test.txt"))));
  EXPECT_NE(packagesOf("packages-test.txt").find("clang"), std::string::npos);
  EXPECT_EQ(packagesOf("packages-build.txt").find("gtest"), std::string::npos);
}

TEST(SetupScriptsTest, TheTestsHonourTheParallelLevels) {
  const std::string skip = "QUOR_SKIP_PACKAGE_CHECK=1 ";
  for (const auto &[env, build, test] : {
           std::tuple<std::string, std::string, std::string>{"CMAKE_BUILD_PARALLEL_LEVEL=3", "3",
                                                             "3"},
           {"CMAKE_BUILD_PARALLEL_LEVEL=3 CTEST_PARALLEL_LEVEL=2", "3", "2"},
       }) {
    SCOPED_TRACE(env);
    auto [status, err] =
        runScript({"test.sh /tmp/quor-build", "1000", {"cmake", "ctest"}, skip + env});
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines = linesOf(err);
    ASSERT_EQ(lines.size(), 3u) << err;
    EXPECT_EQ(lines[1], "cmake --build /tmp/quor-build -j " + build);
    EXPECT_EQ(lines[2], "ctest --test-dir /tmp/quor-build --output-on-failure -j " + test);
  }
}

} // namespace
