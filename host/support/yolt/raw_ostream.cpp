//===- raw_ostream.cpp - Buffered byte output streams ---------------------===//

#include "yolt/raw_ostream.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace yolt;

// Implements the buffered stream and its container, null and file descriptor sinks. Number
// formatting renders into a small local array and passes it to write, which fills the buffer or
// falls back to writeSlow; from there bytes reach the sink's write_impl. The start, end and cursor
// pointers describe the buffer and are all null while there is none.
raw_ostream::~raw_ostream() { releaseInternalBuffer(); }

size_t raw_ostream::preferred_buffer_size() const { return 4096; }

void raw_ostream::releaseInternalBuffer() {
  // Only an internal buffer is owned; an external one belongs to whoever supplied it.
  if (BufferMode == BufferKind::InternalBuffer)
    delete[] OutBufStart;
  OutBufStart = OutBufEnd = OutBufCur = nullptr;
}

void raw_ostream::SetBufferAndMode(char *bufferStart, size_t size, BufferKind mode) {
  assert(!(mode == BufferKind::Unbuffered && bufferStart) &&
         "an unbuffered stream takes no buffer");
  // Must precede the pointer changes, or the bytes still held in the old buffer would be lost.
  flush();
  // Reinstalling the current buffer must not free it.
  if (OutBufStart != bufferStart)
    releaseInternalBuffer();
  // Set only after the release above, which reads the old mode to decide ownership.
  BufferMode = mode;
  OutBufStart = bufferStart;
  OutBufEnd = bufferStart ? bufferStart + size : nullptr;
  OutBufCur = bufferStart;
}

void raw_ostream::SetBuffered() {
  if (size_t size = preferred_buffer_size())
    SetBufferSize(size);
  else
    SetUnbuffered();
}

void raw_ostream::SetBufferSize(size_t size) {
  flush();
  SetBufferAndMode(size ? new char[size] : nullptr, size,
                   size ? BufferKind::InternalBuffer : BufferKind::Unbuffered);
}

void raw_ostream::SetUnbuffered() {
  flush();
  SetBufferAndMode(nullptr, 0, BufferKind::Unbuffered);
}

void raw_ostream::flushNonEmpty() {
  assert(OutBufCur > OutBufStart && "nothing to flush");
  // Measured before the cursor is reset, which would make it 0.
  size_t length = static_cast<size_t>(OutBufCur - OutBufStart);
  // Reset first: write_impl may write to this stream again.
  OutBufCur = OutBufStart;
  write_impl(OutBufStart, length);
}

// Does not check for room: callers make sure that `size` bytes fit.
void raw_ostream::copyToBuffer(const char *ptr, size_t size) {
  std::memcpy(OutBufCur, ptr, size);
  OutBufCur += size;
}

raw_ostream &raw_ostream::writeSlow(const char *ptr, size_t size) {
  if (size == 0)
    return *this;
  if (!OutBufStart) {
    // A buffered stream without a buffer is at its first write. Once SetBuffered has allocated
    // one, the retried write either fits or comes back here and takes the path below.
    if (BufferMode == BufferKind::InternalBuffer && preferred_buffer_size() != 0) {
      SetBuffered();
      return write(ptr, size);
    }
    write_impl(ptr, size);
    return *this;
  }
  flush();
  // With a 4096-byte buffer holding 4000 bytes, a write of 200 flushes the 4000 and is then
  // buffered, while one of 5000 goes straight to the sink. The flush above comes first in both
  // cases to keep the bytes in order.
  if (size >= static_cast<size_t>(OutBufEnd - OutBufStart)) {
    write_impl(ptr, size);
    return *this;
  }
  copyToBuffer(ptr, size);
  return *this;
}

raw_ostream &raw_ostream::writeSigned(long long value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return write(buffer, static_cast<size_t>(result.ptr - buffer));
}

raw_ostream &raw_ostream::writeUnsigned(unsigned long long value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return write(buffer, static_cast<size_t>(result.ptr - buffer));
}

raw_ostream &raw_ostream::operator<<(double value) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return write(buffer, static_cast<size_t>(result.ptr - buffer));
}

raw_ostream &raw_ostream::write_hex(uint64_t value) {
  // Exactly enough for 64 bits at 4 bits a digit; no NUL is needed because the length is passed
  // on.
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
  return write(buffer, static_cast<size_t>(result.ptr - buffer));
}

raw_ostream &raw_ostream::operator<<(const void *ptr) {
  write("0x", 2);
  return write_hex(reinterpret_cast<uintptr_t>(ptr));
}

raw_ostream &raw_ostream::indent(unsigned n) {
  static const char spaces[] = "                                                                ";
  // Leaves out the terminating NUL, which must not reach the output.
  constexpr unsigned chunk = sizeof(spaces) - 1;
  for (; n > chunk; n -= chunk)
    write(spaces, chunk);
  return write(spaces, n);
}

raw_ostream &raw_ostream::write_zeros(unsigned n) {
  static const char zeros[64] = {};
  // For n = 130 this writes 64 twice and leaves 2 for the final write.
  for (; n > sizeof(zeros); n -= sizeof(zeros))
    write(zeros, sizeof(zeros));
  return write(zeros, n);
}

//===----------------------------------------------------------------------===//
// Container streams
//===----------------------------------------------------------------------===//

template <class Container>
void yolt::raw_char_vector_ostream<Container>::write_impl(const char *ptr, size_t size) {
  OS.insert(OS.end(), ptr, ptr + size);
}

template <class Container>
void yolt::raw_char_vector_ostream<Container>::reserveExtraSpace(uint64_t extraSize) {
  OS.reserve(OS.size() + extraSize);
}

// The header declares these two instantiations extern, so another container type needs a line in
// both places.
template class yolt::raw_char_vector_ostream<SmallVectorImpl<char>>;
template class yolt::raw_char_vector_ostream<std::vector<char>>;

void raw_string_ostream::write_impl(const char *ptr, size_t size) { OS.append(ptr, size); }

void raw_string_ostream::reserveExtraSpace(uint64_t extraSize) {
  OS.reserve(OS.size() + extraSize);
}

raw_null_ostream::~raw_null_ostream() { flush(); }

// Pos leaves out bytes still in the buffer; tell() adds them.
void raw_null_ostream::write_impl(const char *, size_t size) { Pos += size; }

//===----------------------------------------------------------------------===//
// File streams
//===----------------------------------------------------------------------===//

raw_fd_ostream::raw_fd_ostream(int fd, bool shouldClose, bool unbuffered)
    : raw_ostream(unbuffered), FD(fd), ShouldClose(shouldClose) {
  if (FD < 0) {
    EC = std::error_code(EBADF, std::generic_category());
    // There is no descriptor to close.
    ShouldClose = false;
    return;
  }
  // Count from the current offset so that tell() matches the file position.
  off_t offset = ::lseek(FD, 0, SEEK_CUR);
  // lseek fails on pipes and terminals, where counting starts from 0.
  Pos = offset < 0 ? 0 : static_cast<uint64_t>(offset);
}

namespace {
int openForWriting(StringRef path, std::error_code &ec) {
  ec = std::error_code();
  // The constructor passes path != "-" as shouldClose, so standard output stays open afterwards.
  if (path == "-")
    return STDOUT_FILENO;
  // open needs a NUL-terminated name, which a StringRef does not promise.
  std::string name = path.str();
  int fd;
  do
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    ec = std::error_code(errno, std::generic_category());
  return fd;
}
} // namespace

raw_fd_ostream::raw_fd_ostream(StringRef path, std::error_code &ec)
    : raw_fd_ostream(openForWriting(path, ec), path != "-") {
  // The delegated constructor has recorded EBADF for the negative descriptor; this puts the actual
  // cause from open in its place.
  if (ec)
    EC = ec;
}

// After close() the descriptor is -1 and nothing happens here. A failure of ::close at this point
// is not recorded, so call close() first when it matters.
raw_fd_ostream::~raw_fd_ostream() {
  if (FD >= 0)
    flush();
  if (ShouldClose && FD >= 0)
    ::close(FD);
}

void raw_fd_ostream::close() {
  if (FD < 0)
    return;
  flush();
  // ::close runs even if an error is already recorded; only the recording is skipped, so the first
  // error stays.
  if (ShouldClose && ::close(FD) != 0 && !EC)
    EC = std::error_code(errno, std::generic_category());
  // Makes a second close() do nothing and lets later output fail with EBADF.
  FD = -1;
  ShouldClose = false;
}

size_t raw_fd_ostream::preferred_buffer_size() const { return 64 * 1024; }

void raw_fd_ostream::write_impl(const char *ptr, size_t size) {
  // Counted before the error checks, so tell() includes dropped bytes.
  Pos += size;
  if (FD < 0) {
    if (!EC)
      EC = std::error_code(EBADF, std::generic_category());
    return;
  }
  if (EC)
    return;
  // write may accept only part: if it takes 4 of 10 bytes, the next round offers the remaining 6.
  while (size > 0) {
    ssize_t written = ::write(FD, ptr, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      // poll waits without a time limit. If it fails for a reason other than EINTR, control falls
      // through and its errno is recorded.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking descriptor: wait until it takes more.
        pollfd ready = {FD, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
          continue;
      }
      EC = std::error_code(errno, std::generic_category());
      return;
    }
    ptr += written;
    size -= static_cast<size_t>(written);
  }
}

raw_ostream &yolt::outs() {
  // Constructed at the first call; its destructor flushes at exit but leaves the descriptor open.
  static raw_fd_ostream stream(STDOUT_FILENO, false);
  return stream;
}

raw_ostream &yolt::errs() {
  static raw_fd_ostream stream(STDERR_FILENO, false, true);
  return stream;
}
