#ifndef QUOR_TESTS_TOOL_WRITEANDFORMATRUNNER_H
#define QUOR_TESTS_TOOL_WRITEANDFORMATRUNNER_H

#include "helpers/ScratchSpace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quor::tool::testing {

/// How a run of quor-bytecode ended: its exit status, or minus the signal
/// that ended it, and what it printed.
struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path &path, const std::string &contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

/// The lines of `text`, without their line breaks.
inline std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

using quor::test::makeScratchDir;
using quor::test::scratchPath;

/// The names of the entries of `dir`, sorted.
inline std::vector<std::string> listDir(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// Starts quor-bytecode with `args`, its standard input read from `stdinPath`
/// and its output sent to the given files (or descriptors when >= 0).
inline pid_t spawnTool(const std::vector<std::string> &args, const std::string &stdinPath,
                       const std::string &stdoutPath, const std::string &stderrPath,
                       int stdoutFD = -1) {
  pid_t pid = ::fork();
  if (pid != 0)
    return pid;
  auto redirect = [](const std::string &path, int flags, int target) {
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0 || ::dup2(fd, target) < 0)
      ::_exit(127);
    ::close(fd);
  };
  redirect(stdinPath, O_RDONLY, STDIN_FILENO);
  if (stdoutFD >= 0)
    ::dup2(stdoutFD, STDOUT_FILENO);
  else
    redirect(stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
  redirect(stderrPath, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
  std::vector<char *> argv;
  std::string tool = QUOR_TOOL_PATH;
  argv.push_back(tool.data());
  std::vector<std::string> copies = args;
  for (std::string &arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(tool.c_str(), argv.data());
  ::_exit(127);
}

inline int decodeWaitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

inline int waitForTool(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    continue;
  return decodeWaitStatus(status);
}

/// The status of the tool if it has ended, without waiting.
inline std::optional<int> pollTool(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid)
    return std::nullopt;
  return decodeWaitStatus(status);
}

/// Runs quor-bytecode to completion with `stdinText` as its standard input.
/// With `stdoutPath` the output goes to that file and `out` stays empty.
inline ToolResult runTool(const std::vector<std::string> &args, const std::string &stdinText = "",
                          const std::string &stdoutPath = "") {
  std::string base = scratchPath("run").string();
  writeFile(base + ".in", stdinText);
  std::string outPath = stdoutPath.empty() ? base + ".out" : stdoutPath;
  pid_t pid = spawnTool(args, base + ".in", outPath, base + ".err");
  ToolResult result;
  result.status = waitForTool(pid);
  if (stdoutPath.empty())
    result.out = readFile(outPath);
  result.err = readFile(base + ".err");
  return result;
}

/// The folder of the example `.quor` files.
inline std::filesystem::path examplesDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
}

} // namespace quor::tool::testing

#endif
