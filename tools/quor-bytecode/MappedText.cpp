#include "MappedText.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace quor::tool {

namespace {
/// How often PageRelease hands pages back: a parse reads a few megabytes
/// in that time.
constexpr std::chrono::milliseconds kReleaseInterval(20);

// What the fault handler reads; set before the handler is installed and
// cleared after it is removed.
const char *mappedBase;
size_t mappedLength;
char faultText[4096];
size_t faultTextLength;
struct sigaction previousFaultAction;

/// A fault inside the mapped text means the file lost pages under the
/// parse: report it and exit. Any other fault is handed to the action that
/// was there before. Async-signal-safe calls only.
extern "C" void reportShortenedFile(int signo, siginfo_t *info, void *) {
  const char *address = static_cast<const char *>(info->si_addr);
  if (mappedBase && address >= mappedBase && address < mappedBase + mappedLength) {
    ssize_t ignored = ::write(STDERR_FILENO, faultText, faultTextLength);
    (void)ignored;
    ::_exit(1);
  }
  ::sigaction(signo, &previousFaultAction, nullptr);
  // A fault returns to the faulting access, which faults again under the
  // restored action; a signal that was sent is sent again.
  if (info->si_code <= 0)
    ::raise(signo);
}

void guardMapping(const char *base, size_t length, yolt::StringRef message) {
  faultTextLength = std::min(message.size(), sizeof(faultText));
  std::memcpy(faultText, message.data(), faultTextLength);
  mappedBase = base;
  mappedLength = length;
  struct sigaction action {};
  action.sa_sigaction = reportShortenedFile;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previousFaultAction);
}

void unguardMapping() {
  ::sigaction(SIGBUS, &previousFaultAction, nullptr);
  mappedBase = nullptr;
  mappedLength = 0;
}
} // namespace

std::unique_ptr<MappedText> MappedText::map(int fd, size_t size, yolt::StringRef faultMessage) {
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || size == 0)
    return nullptr;
  // Zero-filled memory with room for one byte past the file, the file
  // mapped over its start: the rest of the file's last page is zero, and
  // when the file ends on a page boundary the next page is.
  size_t pageSize = static_cast<size_t>(page);
  size_t mappedSize = (size / pageSize + 1) * pageSize;
  void *reserved =
      ::mmap(nullptr, mappedSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED)
    return nullptr;
  if (::mmap(reserved, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
    ::munmap(reserved, mappedSize);
    return nullptr;
  }
  ::madvise(reserved, size, MADV_SEQUENTIAL);
  // The zero byte past the file lies in the file's last page when the
  // file does not end on a page boundary, so the whole range is guarded.
  guardMapping(static_cast<const char *>(reserved), mappedSize, faultMessage);
  return std::unique_ptr<MappedText>(
      new MappedText(static_cast<char *>(reserved), size, mappedSize));
}

MappedText::~MappedText() {
  unguardMapping();
  ::munmap(base, mappedSize);
}

void MappedText::releasePages() const { ::madvise(base, mappedSize, MADV_DONTNEED); }

PageRelease::PageRelease(const MappedText *text) {
  if (!text)
    return;
  // Without a thread (the system may refuse one) the pages stay resident,
  // which costs memory and nothing else.
  try {
    releaser = std::thread([this, text] {
      std::unique_lock<std::mutex> lock(mutex);
      while (!wake.wait_for(lock, kReleaseInterval, [this] { return stopping; }))
        text->releasePages();
    });
  } catch (const std::system_error &) {
  }
}

PageRelease::~PageRelease() {
  if (!releaser.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  wake.notify_one();
  releaser.join();
}

} // namespace quor::tool
