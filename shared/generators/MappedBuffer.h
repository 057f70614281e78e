#ifndef QUOR_SHARED_GENERATORS_MAPPEDBUFFER_H
#define QUOR_SHARED_GENERATORS_MAPPEDBUFFER_H

#include <cstddef>
#include <optional>

namespace quor::gen {

/// Anonymous memory mapped from the kernel rather than the heap, so that a
/// blob of a gigabyte neither fragments the heap nor counts as heap use of
/// the code that reads it. Page aligned, zero-filled, move-only.
class MappedBuffer {
public:
  /// Maps `size` bytes; none when the kernel refuses.
  static std::optional<MappedBuffer> allocate(size_t size);

  MappedBuffer(MappedBuffer &&other) noexcept;
  MappedBuffer &operator=(MappedBuffer &&other) noexcept;
  MappedBuffer(const MappedBuffer &) = delete;
  MappedBuffer &operator=(const MappedBuffer &) = delete;
  ~MappedBuffer();

  char *data() const { return base; }
  size_t size() const { return length; }

private:
  MappedBuffer(char *base, size_t length) : base(base), length(length) {}
  void release();

  char *base = nullptr;
  size_t length = 0;
};

} // namespace quor::gen

#endif
