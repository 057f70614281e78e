#ifndef QUOR_TESTS_RELIABILITY_TOOLRUNNER_H
#define QUOR_TESTS_RELIABILITY_TOOLRUNNER_H

#include "helpers/ScratchSpace.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::reliability {

using test::makeScratchDir;

std::string readFile(const std::filesystem::path &path);
void writeFile(const std::filesystem::path &path, const std::string &contents);
/// The names of the entries of `dir`, sorted.
std::vector<std::string> listDir(const std::filesystem::path &dir);

struct ToolOptions {
  /// Run as the unprivileged user `nobody` when started as root, so that
  /// file permissions apply.
  bool unprivileged = false;
  /// What standard input reads.
  std::string input = "/dev/null";
  /// Standard output and error append to their files instead of replacing
  /// what they hold.
  bool appendOutput = false;
  /// Limits on the size of the files the tool writes (RLIMIT_FSIZE) and on
  /// its address space (RLIMIT_AS).
  std::optional<rlim_t> fileSizeLimit;
  std::optional<rlim_t> addressSpaceLimit;
  /// Signals that the tool starts with ignored, as under nohup.
  std::vector<int> ignoredSignals;

  static ToolOptions asUnprivileged() {
    ToolOptions options;
    options.unprivileged = true;
    return options;
  }
};

/// The user that `unprivileged` runs the tool as: `nobody` under root,
/// otherwise the current user.
uid_t unprivilegedUser();
gid_t unprivilegedGroup();

/// Starts quor-bytecode with `args`; standard output and error go to the
/// files given. It never dumps core.
pid_t startTool(const std::vector<std::string> &args, const std::string &stdoutPath,
                const std::string &stderrPath, const ToolOptions &options = {});
/// The exit status of the tool, or minus the signal that ended it.
int waitForTool(pid_t pid);

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};
/// Runs quor-bytecode to completion, its output kept apart from `dir`.
ToolRun runTool(const std::vector<std::string> &args, const ToolOptions &options = {});

} // namespace quor::reliability

#endif
