#include "TemporaryFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quor::tool {

namespace {

/// The signals whose default action ends the process and that a handler
/// can catch, besides the real-time ones. SIGXFSZ is not among them: the
/// tool ignores it while writing, so that a file-size limit is an ordinary
/// write error.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};

template <typename Visit> void forEachEndingSignal(Visit visit) {
  for (int signo : kEndingSignals)
    visit(signo);
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    visit(signo);
}

sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  forEachEndingSignal([&](int signo) { sigaddset(&set, signo); });
  return set;
}

// What the signal handler reads. Both change only while the ending signals
// are blocked, so the handler sees them whole.
char pendingPath[PATH_MAX];
struct sigaction previousActions[NSIG];
bool handled[NSIG];

/// Removes the temporary file, then lets the signal do what it would have
/// done without this handler. Async-signal-safe calls only.
extern "C" void removePendingFile(int signo) {
  if (pendingPath[0])
    ::unlink(pendingPath);
  pendingPath[0] = '\0';
  ::sigaction(signo, &previousActions[signo], nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signo);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signo);
}

/// Blocks the ending signals for its lifetime, so that the file and the
/// path the handler knows change together.
class EndingSignalsBlocked {
public:
  EndingSignalsBlocked() {
    sigset_t set = endingSignalSet();
    ::sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~EndingSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }

private:
  sigset_t previous;
};

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = removePendingFile;
  action.sa_mask = endingSignalSet();
  action.sa_flags = SA_RESTART;
  forEachEndingSignal([&](int signo) {
    struct sigaction current {};
    if (::sigaction(signo, nullptr, &current) != 0)
      return;
    // An ignored signal ends nothing (nohup, for one, relies on that).
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
      return;
    previousActions[signo] = current;
    handled[signo] = ::sigaction(signo, &action, nullptr) == 0;
  });
}

void restoreHandlers() {
  forEachEndingSignal([](int signo) {
    if (handled[signo])
      ::sigaction(signo, &previousActions[signo], nullptr);
    handled[signo] = false;
  });
}

} // namespace

TemporaryFile::~TemporaryFile() {
  if (fd >= 0)
    ::close(fd);
  {
    EndingSignalsBlocked blocked;
    if (!path.empty())
      ::unlink(path.c_str());
    pendingPath[0] = '\0';
  }
  restoreHandlers();
}

int TemporaryFile::create(const std::string &inFolder) {
  folder = inFolder;
  std::string pattern = (folder.empty() ? "" : folder + "/") + ".qb.tmp.XXXXXX";
  if (pattern.size() >= PATH_MAX)
    return ENAMETOOLONG;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  installHandlers();
  EndingSignalsBlocked blocked;
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    return errno;
  path = name.data();
  std::memcpy(pendingPath, path.c_str(), path.size() + 1);
  return 0;
}

int TemporaryFile::commit(const std::string &target) {
  if (::fsync(fd) != 0)
    return errno;
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0)
    return errno;
  {
    EndingSignalsBlocked blocked;
    if (::rename(path.c_str(), target.c_str()) != 0)
      return errno;
    path.clear();
    pendingPath[0] = '\0';
  }
  // The new name lasts once the folder is on disk too.
  int folderFD = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFD >= 0) {
    ::fsync(folderFD);
    ::close(folderFD);
  }
  return 0;
}

} // namespace quor::tool
