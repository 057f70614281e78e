// The package check of scripts/demo.sh and scripts/test.sh, run on a PATH
// of stand-ins: `id` answers the user ID a case gives, `dpkg` knows every
// package but those named missing-*, `sudo` runs what follows its options,
// and `apt-get` says what it was asked to do.

#include "WriteAndFormatRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quor::tool::testing;

namespace {

void writeScript(const std::filesystem::path &path, const std::string &body) {
  writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

const std::pair<std::string, std::string> kStandIns[] = {
    {"dpkg", "case \"$2\" in missing-*) exit 1 ;; esac\n"},
    {"sudo", "while [ \"${1#-}\" != \"$1\" ]; do shift; done\n\"$@\"\n"},
    {"apt-get", "echo \"apt-get $*\" >&2\n"},
};

struct Case {
  std::string name;
  std::string uid;
  /// The stand-ins on the PATH besides `id`.
  std::vector<std::string> tools;
  /// Further variables of the environment.
  std::string env;
  std::string packages;
  int status;
  std::string err;
};

TEST(PackageCheckTest, InstallsWhatIsMissingOrSaysWhyItCannot) {
  auto cannot = [](const std::string &missing) {
    return "error: these packages are needed but cannot be installed here (no apt-get, or "
           "neither root nor sudo):\n  " +
           missing +
           "\nInstall them (or their equivalents) another way, then rerun with "
           "QUOR_SKIP_PACKAGE_CHECK=1.\n";
  };
  const std::string installs = "installing: missing-b\n"
                               "apt-get update -qq\n"
                               "apt-get install -y -qq missing-b\n";
  const Case cases[] = {
      {"nothing missing", "1000", {"dpkg"}, "", "cmake ninja-build", 0, ""},
      {"root", "0", {"dpkg", "apt-get"}, "", "cmake missing-b", 0, installs},
      {"sudo", "1000", {"dpkg", "sudo", "apt-get"}, "", "cmake missing-b", 0, installs},
      {"neither root nor sudo",
       "1000",
       {"dpkg", "apt-get"},
       "",
       "cmake missing-b",
       1,
       cannot("missing-b")},
      {"no apt-get", "0", {"dpkg"}, "", "cmake missing-b", 1, cannot("missing-b")},
      {"no dpkg to ask", "0", {}, "", "cmake missing-b", 1, cannot("cmake missing-b")},
      {"the check skipped",
       "1000",
       {"dpkg"},
       "QUOR_SKIP_PACKAGE_CHECK=1",
       "cmake missing-b",
       0,
       ""},
  };
  std::filesystem::path script = examplesDir().parent_path() / "scripts" / "ensure-packages.sh";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path bin = makeScratchDir("package-check");
    writeScript(bin / "id", "echo " + c.uid + "\n");
    for (const auto &[name, body] : kStandIns)
      if (std::find(c.tools.begin(), c.tools.end(), name) != c.tools.end())
        writeScript(bin / name, body);
    std::string err = (bin / "err").string();
    int status = std::system(("/usr/bin/env -i PATH=" + bin.string() + " " + c.env + " /bin/bash " +
                              script.string() + " " + c.packages + " 2>" + err)
                                 .c_str());
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(readFile(err), c.err);
  }
}

} // namespace
