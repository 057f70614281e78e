//===- MemoryBuffer.h - Read-only file contents -----------------*- C++ -*-===//

#ifndef YOLT_MEMORYBUFFER_H
#define YOLT_MEMORYBUFFER_H

#include "yolt/StringRef.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace yolt {

/// The whole contents of a file or a string, owned, read-only, and followed
/// by a zero byte that is not part of the buffer (so scanners may stop on it).
class MemoryBuffer {
public:
  MemoryBuffer(const MemoryBuffer &) = delete;
  MemoryBuffer &operator=(const MemoryBuffer &) = delete;
  ~MemoryBuffer();

  /// Reads the file at `path`, or standard input for "-". On failure returns
  /// null and sets `error` to a message naming the file and the reason.
  static std::unique_ptr<MemoryBuffer> getFile(StringRef path, std::string &error);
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
