#include "OutputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quor::tool {

namespace {

void reportError(std::string_view command, const std::string &message) {
  std::cerr << "quor-bytecode " << command << ": error: " << message << "\n";
}

std::string describeErrno(int error) { return std::strerror(error); }

/// Writes all of `bytes` to `fd`, retrying interrupted and partial writes;
/// returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  const char *data = bytes.data();
  size_t left = bytes.size();
  while (left) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

/// The temporary file that a signal handler removes when SIGINT or SIGTERM
/// ends the process before the output is in place. Only async-signal-safe
/// calls touch it from the handler.
char pendingTempPath[PATH_MAX];

extern "C" void removeTempFileAndReraise(int signo) {
  if (pendingTempPath[0])
    ::unlink(pendingTempPath);
  ::signal(signo, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signo);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signo);
}

/// Keeps SIGINT and SIGTERM blocked for its lifetime, so that the recorded
/// temporary path and the file itself change together.
class SignalBlock {
public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }

private:
  sigset_t previous;
};

/// A temporary file beside the output, renamed over it on commit and
/// removed on every other path, including SIGINT and SIGTERM.
class TempFile {
public:
  ~TempFile() {
    if (fd >= 0)
      ::close(fd);
    SignalBlock block;
    if (!path.empty())
      ::unlink(path.c_str());
    pendingTempPath[0] = '\0';
    restoreHandlers();
  }

  /// Creates the file next to `target`; returns 0 or an errno.
  int create(const std::string &target) {
    size_t slash = target.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string pattern =
        target.substr(0, nameStart) + "." + target.substr(nameStart) + ".tmp.XXXXXX";
    if (pattern.size() >= PATH_MAX)
      return ENAMETOOLONG;
    installHandlers();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    {
      SignalBlock block;
      fd = ::mkstemp(name.data());
      if (fd < 0)
        return errno;
      path = name.data();
      std::memcpy(pendingTempPath, path.c_str(), path.size() + 1);
    }
    // mkstemp creates the file private; the output gets the usual mode.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0)
      return errno;
    return 0;
  }

  int getFD() const { return fd; }

  /// Flushes the data to disk and renames the file to `target`; returns 0
  /// or an errno.
  int commit(const std::string &target) {
    if (::fsync(fd) != 0)
      return errno;
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
      return errno;
    SignalBlock block;
    if (::rename(path.c_str(), target.c_str()) != 0)
      return errno;
    path.clear();
    pendingTempPath[0] = '\0';
    return 0;
  }

private:
  void installHandlers() {
    struct sigaction action {};
    action.sa_handler = removeTempFileAndReraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);
    installed = true;
  }
  void restoreHandlers() {
    if (!installed)
      return;
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    installed = false;
  }

  int fd = -1;
  std::string path;
  bool installed = false;
  struct sigaction previousInt {};
  struct sigaction previousTerm {};
};

} // namespace

bool writeOutputFile(std::string_view command, const std::string &output, std::string_view bytes) {
  if (output == "-") {
    if (int error = writeAll(STDOUT_FILENO, bytes)) {
      reportError(command, "cannot write to standard output: " + describeErrno(error));
      return false;
    }
    return true;
  }

  // Writing through a symbolic link replaces the file it points to.
  std::string target = output;
  struct stat info {};
  if (::lstat(output.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char *resolved = ::realpath(output.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      reportError(command, "cannot write '" + output + "': it is a directory");
      return false;
    }
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      reportError(command, "cannot open '" + output + "': " + describeErrno(errno));
      return false;
    }
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && !error)
      error = errno;
    if (error) {
      reportError(command, "cannot write '" + output + "': " + describeErrno(error));
      return false;
    }
    return true;
  }

  TempFile temp;
  if (int error = temp.create(target)) {
    reportError(command,
                "cannot create a temporary file next to '" + output + "': " + describeErrno(error));
    return false;
  }
  if (int error = writeAll(temp.getFD(), bytes)) {
    reportError(command, "cannot write '" + output + "': " + describeErrno(error));
    return false;
  }
  if (int error = temp.commit(target)) {
    reportError(command, "cannot write '" + output + "': " + describeErrno(error));
    return false;
  }
  return true;
}

} // namespace quor::tool
