#ifndef QUOR_READER_ZEROEDTABLE_H
#define QUOR_READER_ZEROEDTABLE_H

#include "reader/InternalHeader.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace quor::bytecode::reader {

/// Zeroed memory of `bytes` bytes. Large blocks are mapped from the system
/// rather than taken from the heap, so that their pages cost nothing until
/// first touched, and nothing clears them: a table of a million entries of
/// which a read touches a few costs a few pages. Throws std::bad_alloc.
void *allocateZeroed(size_t bytes);
void freeZeroed(void *memory, size_t bytes);

/// A table of `size` values, all zero bits at first, in memory from
/// allocateZeroed.
template <class T> class ZeroedTable {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  ZeroedTable() = default;
  explicit ZeroedTable(size_t size)
      : values(static_cast<T *>(allocateZeroed(size * sizeof(T)))), size(size) {}
  ZeroedTable(ZeroedTable &&other) noexcept
      : values(std::exchange(other.values, nullptr)), size(std::exchange(other.size, 0)) {}
  ZeroedTable &operator=(ZeroedTable &&other) noexcept {
    std::swap(values, other.values);
    std::swap(size, other.size);
    return *this;
  }
  ~ZeroedTable() { freeZeroed(values, size * sizeof(T)); }

  T &operator[](size_t index) { return values[index]; }
  const T &operator[](size_t index) const { return values[index]; }

private:
  T *values = nullptr;
  size_t size = 0;
};

} // namespace quor::bytecode::reader

#endif
