#include "MappedText.h"

#include <chrono>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace quor::tool {

namespace {
/// How often PageRelease hands pages back: a parse reads a few megabytes
/// in that time.
constexpr std::chrono::milliseconds kReleaseInterval(20);
} // namespace

std::unique_ptr<MappedText> MappedText::map(int fd, size_t size) {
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
  return std::unique_ptr<MappedText>(
      new MappedText(static_cast<char *>(reserved), size, mappedSize));
}

MappedText::~MappedText() { ::munmap(base, mappedSize); }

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
