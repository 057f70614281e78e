//===- MemoryBuffer.cpp - Read-only file contents -------------------------===//

#include "yolt/MemoryBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

using namespace yolt;

MemoryBuffer::~MemoryBuffer() { std::free(Start); }

namespace {
/// Room beyond a regular file's size, so that the read that meets its end
/// finds it without growing the block.
constexpr size_t kEndProbe = 4096;
/// The smallest block a stream grows to.
constexpr size_t kMinStreamBlock = 64 << 10;
/// The most one read() asks for.
constexpr size_t kMaxReadChunk = size_t(1) << 30;

std::string describe(StringRef path, const std::string &reason) {
  std::string name = path == "-" ? std::string("<stdin>") : path.str();
  return "cannot read '" + name + "': " + reason;
}

std::string overLimit(StringRef path, const FileReadOptions &options) {
  return describe(path, "the input is larger than the limit of " + std::to_string(options.MaxSize) +
                            " bytes" + options.LimitAdvice);
}

/// A heap block that a file is read into, always with room for the zero
/// byte after the contents. It grows with realloc, which moves a large
/// block by remapping its pages rather than by copying them.
class Block {
public:
  Block() = default;
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  ~Block() { std::free(Data); }

  /// Makes room for `capacity` bytes, the zero byte included; false when
  /// memory runs out.
  bool reserve(size_t capacity) {
    if (capacity <= Capacity)
      return true;
    char *grown = static_cast<char *>(std::realloc(Data, capacity));
    if (!grown)
      return false;
    Data = grown;
    Capacity = capacity;
    return true;
  }

  /// Reads from `fd` until the block holds `until` bytes (at most its room)
  /// or the input ends; returns 0 or an errno.
  int readUntil(int fd, size_t until) {
    until = std::min(until, Capacity - 1);
    while (!Ended && Length < until) {
      ssize_t got = ::read(fd, Data + Length, std::min(until - Length, kMaxReadChunk));
      if (got < 0) {
        if (errno == EINTR)
          continue;
        return errno;
      }
      if (got == 0)
        Ended = true;
      Length += static_cast<size_t>(got);
    }
    return 0;
  }

  /// Hands the block over, zero byte in place.
  char *release() {
    Data[Length] = '\0';
    return std::exchange(Data, nullptr);
  }

  char *Data = nullptr;
  size_t Length = 0;
  size_t Capacity = 0;
  bool Ended = false;
};

/// Reads `fd` into `block` under `options`; returns an empty string or the
/// reason for the failure. `regularSize` is the size of a regular file, or
/// -1 for a stream.
std::string readInto(int fd, StringRef path, int64_t regularSize, const FileReadOptions &options,
                     Block &block) {
  const std::string outOfMemory = describe(path, std::strerror(ENOMEM));
  if (options.AcceptHead) {
    if (!block.reserve(options.HeadSize + 1))
      return outOfMemory;
    if (int error = block.readUntil(fd, options.HeadSize))
      return describe(path, std::strerror(error));
    if (!options.AcceptHead(StringRef(block.Data, block.Length)))
      return {};
  }
  if (regularSize >= 0 && static_cast<uint64_t>(regularSize) > options.MaxSize)
    return overLimit(path, options);
  // A block that holds one byte past the limit tells a stream that passes it.
  const size_t mostRoom = options.MaxSize >= SIZE_MAX - 2 ? SIZE_MAX : options.MaxSize + 2;
  size_t room = regularSize >= 0 ? static_cast<size_t>(regularSize) + kEndProbe : kMinStreamBlock;
  if (!block.reserve(std::min(room, mostRoom)))
    return outOfMemory;
  while (!block.Ended) {
    if (block.Length + 1 == block.Capacity) {
      if (block.Capacity == mostRoom)
        return overLimit(path, options);
      size_t grown = block.Capacity > mostRoom / 2 ? mostRoom : block.Capacity * 2;
      if (!block.reserve(grown))
        return outOfMemory;
    }
    if (int error = block.readUntil(fd, block.Capacity - 1))
      return describe(path, std::strerror(error));
  }
  if (block.Length > options.MaxSize)
    return overLimit(path, options);
  return {};
}
} // namespace

std::unique_ptr<MemoryBuffer> MemoryBuffer::getFile(StringRef path, std::string &error,
                                                    const FileReadOptions &options) {
  bool isStdin = path == "-";
  int fd = STDIN_FILENO;
  if (!isStdin) {
    std::string name = path.str();
    do
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = describe(path, std::strerror(errno));
      return nullptr;
    }
  }
  int64_t regularSize = -1;
  struct stat status;
  if (::fstat(fd, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      if (!isStdin)
        ::close(fd);
      error = describe(path, std::strerror(EISDIR));
      return nullptr;
    }
    // Files of the proc and sys file systems claim a size of zero.
    if (S_ISREG(status.st_mode) && status.st_size > 0)
      regularSize = status.st_size;
  }
  Block block;
  std::string problem = readInto(fd, path, regularSize, options, block);
  if (!isStdin)
    ::close(fd);
  if (!problem.empty()) {
    error = std::move(problem);
    return nullptr;
  }
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer(isStdin ? "<stdin>" : path.str()));
  buffer->Size = block.Length;
  buffer->Start = block.release();
  return buffer;
}

std::unique_ptr<MemoryBuffer> MemoryBuffer::getMemBuffer(StringRef data, StringRef name) {
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer(name.str()));
  buffer->Start = static_cast<char *>(std::malloc(data.size() + 1));
  if (!buffer->Start)
    throw std::bad_alloc();
  if (!data.empty())
    std::memcpy(buffer->Start, data.data(), data.size());
  buffer->Start[data.size()] = '\0';
  buffer->Size = data.size();
  return buffer;
}
