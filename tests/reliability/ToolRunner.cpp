/*
 * Runs a command-line tool in a child process for tests, and holds small helpers to read, write
 * and list files. runTool picks a scratch path, has startTool fork a child that sets up its
 * streams, limits, signals and user before it becomes the tool, waits for it, and then reads both
 * output files back. Callers that need the process while it runs use startTool and waitForTool
 * themselves, and must wait for each pid they start.
 */
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>

namespace quor::reliability {

namespace fs = std::filesystem;

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path &path, const std::string &contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::vector<std::string> listDir(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

uid_t unprivilegedUser() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }
gid_t unprivilegedGroup() { return ::geteuid() == 0 ? 65534 : ::getegid(); }

pid_t startTool(const std::vector<std::string> &args, const std::string &stdoutPath,
                const std::string &stderrPath, const ToolOptions &options) {
  std::vector<std::string> argvStrings = {QUOR_TOOL_PATH};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &arg : argvStrings)
    argv.push_back(arg.data());
  // execv needs a null pointer at the end. The pointers refer into argvStrings, which must not
  // change from here on.
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid != 0)
    return pid;
  // Failures in the child end in _exit, which skips the exit handlers and buffered output
  // inherited from the test process. The codes tell the step: 125 a limit, 126 the change of user,
  // 127 a redirection or execv.
  auto redirect = [](const char *path, int flags, int target) {
    int fd = ::open(path, flags, 0666);
    if (fd < 0 || ::dup2(fd, target) < 0)
      ::_exit(127);
    ::close(fd);
  };
  const int outputFlags = O_WRONLY | O_CREAT | (options.appendOutput ? O_APPEND : O_TRUNC);
  redirect(options.input.c_str(), O_RDONLY, STDIN_FILENO);
  redirect(stdoutPath.c_str(), outputFlags, STDOUT_FILENO);
  redirect(stderrPath.c_str(), outputFlags, STDERR_FILENO);
  auto limit = [](int resource, rlim_t value) {
    struct rlimit bound = {value, value};
    if (::setrlimit(resource, &bound) != 0)
      ::_exit(125);
  };
  limit(RLIMIT_CORE, 0);
  if (options.fileSizeLimit)
    limit(RLIMIT_FSIZE, *options.fileSizeLimit);
  if (options.addressSpaceLimit)
    limit(RLIMIT_AS, *options.addressSpaceLimit);
  for (int signo : options.ignoredSignals)
    ::signal(signo, SIG_IGN);
  // The group goes first, because after setuid the process may no longer change it. The streams
  // are already open, so their files need not be accessible to the new user.
  if (options.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
    ::_exit(126);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

int waitForTool(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    continue;
  // An exit with code 3 gives 3, and death by signal 9 gives -9.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

ToolRun runTool(const std::vector<std::string> &args, const ToolOptions &options) {
  fs::path base = test::scratchPath("run");
  ToolRun run;
  run.status =
      waitForTool(startTool(args, base.string() + ".out", base.string() + ".err", options));
  run.out = readFile(base.string() + ".out");
  run.err = readFile(base.string() + ".err");
  return run;
}

} // namespace quor::reliability
