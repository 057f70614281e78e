//===- raw_ostream.h - Buffered byte output streams -------------*- C++ -*-===//

#ifndef YOLT_RAW_OSTREAM_H
#define YOLT_RAW_OSTREAM_H

#include "yolt/SmallVector.h"
#include "yolt/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace yolt {

/// A byte output stream with an optional buffer in front of its sink. Bytes
/// reach write_impl in the order in which they are written. An unbuffered
/// stream, or one whose buffer has size 0, hands every write to write_impl
/// at once; a buffered one collects small writes and passes a write that does
/// not fit the buffer straight through after flushing what it holds.
///
/// The base class never flushes on destruction, because write_impl is gone by
/// then: a subclass that may hold buffered bytes flushes in its destructor.
class raw_ostream {
public:
  enum class BufferKind { Unbuffered = 0, InternalBuffer, ExternalBuffer };

  /// A buffered stream allocates its buffer, of preferred_buffer_size() bytes,
  /// at its first write.
  explicit raw_ostream(bool unbuffered = false)
      : BufferMode(unbuffered ? BufferKind::Unbuffered : BufferKind::InternalBuffer) {}
  raw_ostream(const raw_ostream &) = delete;
  raw_ostream &operator=(const raw_ostream &) = delete;
  virtual ~raw_ostream();

  /// The number of bytes written so far, buffered ones included.
  uint64_t tell() const { return current_pos() + GetNumBytesInBuffer(); }

  /// Announces that about `extraSize` more bytes will follow, so that a sink
  /// can reserve room. Does nothing by default.
  virtual void reserveExtraSpace(uint64_t extraSize) { (void)extraSize; }

  /// Switches to an internal buffer of preferred_buffer_size() bytes.
  void SetBuffered();
  /// Switches to an internal buffer of `size` bytes.
  void SetBufferSize(size_t size);
  void SetUnbuffered();

  size_t GetBufferSize() const {
    if (BufferMode != BufferKind::Unbuffered && OutBufStart == nullptr)
      return preferred_buffer_size();
    return static_cast<size_t>(OutBufEnd - OutBufStart);
  }
  size_t GetNumBytesInBuffer() const { return static_cast<size_t>(OutBufCur - OutBufStart); }
  BufferKind getBufferMode() const { return BufferMode; }

  void flush() {
    if (OutBufCur != OutBufStart)
      flushNonEmpty();
  }

  raw_ostream &write(unsigned char c) {
    if (OutBufCur >= OutBufEnd)
      return writeSlow(reinterpret_cast<const char *>(&c), 1);
    *OutBufCur++ = static_cast<char>(c);
    return *this;
  }
  raw_ostream &write(const char *ptr, size_t size) {
    if (size <= static_cast<size_t>(OutBufEnd - OutBufCur)) {
      if (size)
        copyToBuffer(ptr, size);
      return *this;
    }
    return writeSlow(ptr, size);
  }

  raw_ostream &operator<<(char c) { return write(static_cast<unsigned char>(c)); }
  raw_ostream &operator<<(unsigned char c) { return write(c); }
  raw_ostream &operator<<(signed char c) { return write(static_cast<unsigned char>(c)); }
  raw_ostream &operator<<(StringRef s) { return write(s.data(), s.size()); }
  raw_ostream &operator<<(std::string_view s) { return write(s.data(), s.size()); }
  raw_ostream &operator<<(const std::string &s) { return write(s.data(), s.size()); }
  raw_ostream &operator<<(const char *s) { return *this << StringRef(s); }

  raw_ostream &operator<<(short value) { return writeSigned(value); }
  raw_ostream &operator<<(int value) { return writeSigned(value); }
  raw_ostream &operator<<(long value) { return writeSigned(value); }
  raw_ostream &operator<<(long long value) { return writeSigned(value); }
  raw_ostream &operator<<(unsigned short value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long value) { return writeUnsigned(value); }
  raw_ostream &operator<<(unsigned long long value) { return writeUnsigned(value); }
  /// The shortest decimal that reads back as the same double.
  raw_ostream &operator<<(double value);
  /// `0x` and lower-case hex digits.
  raw_ostream &operator<<(const void *ptr);

  /// Lower-case hex digits without a prefix.
  raw_ostream &write_hex(uint64_t value);
  /// `n` spaces.
  raw_ostream &indent(unsigned n);
  /// `n` zero bytes.
  raw_ostream &write_zeros(unsigned n);

protected:
  /// Uses `size` bytes at `bufferStart`, which the caller owns, as the buffer.
  void SetBuffer(char *bufferStart, size_t size) {
    SetBufferAndMode(bufferStart, size, BufferKind::ExternalBuffer);
  }
  /// Installs a buffer and a mode after flushing what the old buffer holds.
  /// With InternalBuffer the stream owns `bufferStart` (allocated with new[])
  /// or, when it is null, allocates one at the next write.
  void SetBufferAndMode(char *bufferStart, size_t size, BufferKind mode);

  /// The buffer size a buffered stream allocates by default.
  virtual size_t preferred_buffer_size() const;

  const char *getBufferStart() const { return OutBufStart; }

  /// Receives bytes in order; never called with size 0.
  virtual void write_impl(const char *ptr, size_t size) = 0;
  /// The number of bytes that have reached write_impl.
  virtual uint64_t current_pos() const = 0;

private:
  raw_ostream &writeSlow(const char *ptr, size_t size);
  void flushNonEmpty();
  void copyToBuffer(const char *ptr, size_t size);
  void releaseInternalBuffer();
  raw_ostream &writeSigned(long long value);
  raw_ostream &writeUnsigned(unsigned long long value);

  char *OutBufStart = nullptr;
  char *OutBufEnd = nullptr;
  char *OutBufCur = nullptr;
  BufferKind BufferMode;
};

/// Appends to a vector of characters (`Container` is SmallVectorImpl<char> or
/// std::vector<char>); unbuffered, so the vector always holds every byte
/// written.
template <class Container> class raw_char_vector_ostream : public raw_ostream {
public:
  explicit raw_char_vector_ostream(Container &out) : raw_ostream(true), OS(out) {}
  ~raw_char_vector_ostream() override = default;

  StringRef str() const { return StringRef(OS.data(), OS.size()); }
  void reserveExtraSpace(uint64_t extraSize) override;

protected:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override { return OS.size(); }

private:
  Container &OS;
};

extern template class raw_char_vector_ostream<SmallVectorImpl<char>>;
extern template class raw_char_vector_ostream<std::vector<char>>;

/// Appends to a SmallVector.
using raw_svector_ostream = raw_char_vector_ostream<SmallVectorImpl<char>>;
/// Appends to a std::vector<char>.
using raw_vector_ostream = raw_char_vector_ostream<std::vector<char>>;

/// Appends to a std::string; unbuffered.
class raw_string_ostream : public raw_ostream {
public:
  explicit raw_string_ostream(std::string &out) : raw_ostream(true), OS(out) {}
  ~raw_string_ostream() override = default;

  std::string &str() { return OS; }
  void reserveExtraSpace(uint64_t extraSize) override;

protected:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override { return OS.size(); }

private:
  std::string &OS;
};

/// Discards everything; tell() still counts the bytes.
class raw_null_ostream : public raw_ostream {
public:
  raw_null_ostream() = default;
  ~raw_null_ostream() override;

protected:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override { return Pos; }

private:
  uint64_t Pos = 0;
};

/// Writes to a file descriptor. A failed write is recorded, not reported:
/// the first error is kept (see error()) and later output is dropped, so the
/// owner must check has_error() after flushing or closing. Interrupted
/// writes are retried.
class raw_fd_ostream : public raw_ostream {
public:
  /// Writes to `fd`, closing it on destruction or close() when `shouldClose`.
  raw_fd_ostream(int fd, bool shouldClose, bool unbuffered = false);
  /// Creates or truncates the file at `path` ("-" is standard output). On
  /// failure `ec` is set and the stream is in the error state.
  raw_fd_ostream(StringRef path, std::error_code &ec);
  ~raw_fd_ostream() override;

  /// Flushes and, when the stream owns the descriptor, closes it; a failure
  /// of either is recorded as the error.
  void close();

  bool has_error() const { return static_cast<bool>(EC); }
  std::error_code error() const { return EC; }
  void clear_error() { EC = std::error_code(); }
  int getFD() const { return FD; }

protected:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override { return Pos; }
  size_t preferred_buffer_size() const override;

private:
  int FD;
  bool ShouldClose;
  uint64_t Pos = 0;
  std::error_code EC;
};

/// Standard output, buffered, flushed at exit.
raw_ostream &outs();
/// Standard error, unbuffered.
raw_ostream &errs();

} // namespace yolt

#endif // YOLT_RAW_OSTREAM_H
