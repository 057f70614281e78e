#include "yolt/LargeAllocation.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr size_t kHugePageSize = size_t(2) << 20;
/// Below this a block spans few pages and gains nothing worth the rounding.
constexpr size_t kHugePageThreshold = 2 * kHugePageSize;

size_t getAlignment(size_t size, size_t alignment) {
  return size >= kHugePageThreshold ? std::max(alignment, kHugePageSize) : alignment;
}
} // namespace

void *yolt::allocateLarge(size_t size, size_t alignment) {
  size_t effectiveAlignment = getAlignment(size, alignment);
  void *pointer = ::operator new(size, std::align_val_t(effectiveAlignment));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice only: where huge pages are off, the table uses small ones.
  if (effectiveAlignment == kHugePageSize)
    ::madvise(pointer, size & ~(kHugePageSize - 1), MADV_HUGEPAGE);
#endif
  return pointer;
}

void yolt::deallocateLarge(void *pointer, size_t size, size_t alignment) {
  ::operator delete(pointer, std::align_val_t(getAlignment(size, alignment)));
}
