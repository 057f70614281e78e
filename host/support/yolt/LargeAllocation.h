//===- LargeAllocation.h - Tables backed by huge pages ----------*- C++ -*-===//

#ifndef YOLT_LARGEALLOCATION_H
#define YOLT_LARGEALLOCATION_H

#include <cstddef>

namespace yolt {

/// Allocates `size` bytes aligned to `alignment` (a power of two) from the
/// global operator new. A block of 4 MiB or more is aligned to a huge
/// page and marked for huge pages where the system offers them: a hash
/// table read at random addresses then misses the address-translation cache
/// far less often, and faults in its memory in a few steps rather than one
/// per small page. Freed by deallocateLarge with the same size and alignment.
void *allocateLarge(size_t size, size_t alignment);
void deallocateLarge(void *pointer, size_t size, size_t alignment);

/// A standard allocator over allocateLarge, for vectors that may grow to
/// megabytes.
template <class T> struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <class U> LargeAllocator(const LargeAllocator<U> &) {}

  T *allocate(size_t n) { return static_cast<T *>(allocateLarge(n * sizeof(T), alignof(T))); }
  void deallocate(T *pointer, size_t n) { deallocateLarge(pointer, n * sizeof(T), alignof(T)); }

  template <class U> bool operator==(const LargeAllocator<U> &) const { return true; }
};

} // namespace yolt

#endif // YOLT_LARGEALLOCATION_H
