//===- MemoryBuffer.h - Read-only file contents -----------------*- C++ -*-===//

#ifndef YOLT_MEMORYBUFFER_H
#define YOLT_MEMORYBUFFER_H

#include "yolt/StringRef.h"
#include "yolt/function_ref.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace yolt {

/// Limits and checks that MemoryBuffer::getFile applies while it reads.
struct FileReadOptions {
  /// Longer inputs are refused: a regular file before it is read, a stream
  /// (a pipe, a device) as soon as it passes the limit, so that an endless
  /// input ends in an error rather than in running out of memory.
  uint64_t MaxSize = UINT64_MAX;
  /// Appended to the message that refuses an input over MaxSize, to tell
  /// the user how to raise the limit.
  std::string LimitAdvice;
  /// When set, called with the first HeadSize bytes (fewer when the input
  /// is shorter) before anything more is read. When it returns false,
  /// reading stops there and the buffer holds those bytes alone: enough for
  /// the caller to explain why the input is not what it expects, without
  /// reading the rest of a file that may be huge or never end.
  size_t HeadSize = 0;
  function_ref<bool(StringRef)> AcceptHead;
};

/// The whole contents of a file or a string, owned, read-only, and followed
/// by a zero byte that is not part of the buffer (so scanners may stop on it).
class MemoryBuffer {
public:
  MemoryBuffer(const MemoryBuffer &) = delete;
  MemoryBuffer &operator=(const MemoryBuffer &) = delete;
  ~MemoryBuffer();

  /// Reads the file at `path`, or standard input for "-". A regular file is
  /// read into one block of its size; a stream into a block that grows as
  /// it is read. On failure returns null and sets `error` to a message
  /// naming the file and the reason.
  static std::unique_ptr<MemoryBuffer> getFile(StringRef path, std::string &error,
                                               const FileReadOptions &options);
  static std::unique_ptr<MemoryBuffer> getFile(StringRef path, std::string &error) {
    return getFile(path, error, FileReadOptions());
  }
  /// A copy of `data` named `name`.
  static std::unique_ptr<MemoryBuffer> getMemBuffer(StringRef data, StringRef name);

  StringRef getBuffer() const { return StringRef(Start, Size); }
  const char *getBufferStart() const { return Start; }
  const char *getBufferEnd() const { return Start + Size; }
  size_t getBufferSize() const { return Size; }
  StringRef getBufferIdentifier() const { return Identifier; }

private:
  MemoryBuffer(std::string identifier) : Identifier(std::move(identifier)) {}

  std::string Identifier;
  char *Start = nullptr;
  size_t Size = 0;
};

} // namespace yolt

#endif // YOLT_MEMORYBUFFER_H
