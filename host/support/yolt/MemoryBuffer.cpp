//===- MemoryBuffer.cpp - Read-only file contents -------------------------===//

#include "yolt/MemoryBuffer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace yolt;

MemoryBuffer::~MemoryBuffer() { delete[] Start; }

namespace {
std::string describe(StringRef path, int errorNumber) {
  std::string name = path == "-" ? std::string("<stdin>") : path.str();
  return "cannot read '" + name + "': " + std::strerror(errorNumber);
}

/// Reads everything from `fd` into a heap block with a zero byte after the
/// contents. `sizeHint` sizes the first block; the block grows if the file
/// turns out longer (it may change while being read).
bool readAll(int fd, size_t sizeHint, char *&data, size_t &size, int &errorNumber) {
  // Room beyond the hint lets the read that meets the end find it without
  // growing the block.
  size_t capacity = sizeHint + 4096;
  char *buffer = new char[capacity];
  size_t length = 0;
  while (true) {
    if (length + 1 == capacity) {
      size_t grown = capacity * 2;
      char *bigger = new char[grown];
      std::memcpy(bigger, buffer, length);
      delete[] buffer;
      buffer = bigger;
      capacity = grown;
    }
    ssize_t got = ::read(fd, buffer + length, capacity - 1 - length);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      errorNumber = errno;
      delete[] buffer;
      return false;
    }
    if (got == 0)
      break;
    length += static_cast<size_t>(got);
  }
  buffer[length] = '\0';
  data = buffer;
  size = length;
  return true;
}
} // namespace

std::unique_ptr<MemoryBuffer> MemoryBuffer::getFile(StringRef path, std::string &error) {
  bool isStdin = path == "-";
  int fd = STDIN_FILENO;
  if (!isStdin) {
    std::string name = path.str();
    do
      fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = describe(path, errno);
      return nullptr;
    }
  }
  size_t sizeHint = 0;
  struct stat status;
  if (::fstat(fd, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      if (!isStdin)
        ::close(fd);
      error = describe(path, EISDIR);
      return nullptr;
    }
    if (S_ISREG(status.st_mode) && status.st_size > 0)
      sizeHint = static_cast<size_t>(status.st_size);
  }
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer(isStdin ? "<stdin>" : path.str()));
  int errorNumber = 0;
  bool ok = readAll(fd, sizeHint, buffer->Start, buffer->Size, errorNumber);
  if (!isStdin)
    ::close(fd);
  if (!ok) {
    error = describe(path, errorNumber);
    return nullptr;
  }
  return buffer;
}

std::unique_ptr<MemoryBuffer> MemoryBuffer::getMemBuffer(StringRef data, StringRef name) {
  std::unique_ptr<MemoryBuffer> buffer(new MemoryBuffer(name.str()));
  buffer->Start = new char[data.size() + 1];
  if (!data.empty())
    std::memcpy(buffer->Start, data.data(), data.size());
  buffer->Start[data.size()] = '\0';
  buffer->Size = data.size();
  return buffer;
}
