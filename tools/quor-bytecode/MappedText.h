#ifndef QUOR_TOOLS_QUORBYTECODE_MAPPEDTEXT_H
#define QUOR_TOOLS_QUORBYTECODE_MAPPEDTEXT_H

#include "yolt/StringRef.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace quor::tool {

/// A regular file mapped read-only, followed by a zero byte as a text read
/// into memory is. Its pages are the file's own: handing them back costs
/// nothing but a read from the page cache when they are touched again, so
/// a large text can be parsed with little of it resident (see
/// PageRelease). A file shortened while it is mapped makes a read of its
/// lost pages fault: the process then prints `faultMessage` and exits with
/// status 1 instead of dying on the signal.
class MappedText {
public:
  /// Maps the `size` bytes of the regular file open as `fd`; null when the
  /// system refuses, and the file is then to be read instead. One text is
  /// mapped at a time.
  static std::unique_ptr<MappedText> map(int fd, size_t size, yolt::StringRef faultMessage);

  MappedText(const MappedText &) = delete;
  MappedText &operator=(const MappedText &) = delete;
  ~MappedText();

  yolt::StringRef getBuffer() const { return yolt::StringRef(base, size); }
  /// Hands every resident page back to the page cache; the contents stay.
  void releasePages() const;

private:
  MappedText(char *base, size_t size, size_t mappedSize)
      : base(base), size(size), mappedSize(mappedSize) {}

  char *base;
  size_t size;
  size_t mappedSize;
};

/// While it lives, hands the pages of a mapped text back every few
/// milliseconds from a thread of its own, so that a parse reading the text
/// from start to end keeps little more than the part it reads in memory.
/// Does nothing for a null text.
class PageRelease {
public:
  explicit PageRelease(const MappedText *text);
  PageRelease(const PageRelease &) = delete;
  PageRelease &operator=(const PageRelease &) = delete;
  ~PageRelease();

private:
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread releaser;
};

} // namespace quor::tool

#endif
