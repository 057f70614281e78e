/*
 * Replaces the global `new` and `delete` operators and keeps running totals of what passes through
 * them while a `HeapCounter` is alive. Each form of `new` goes through `allocate` or
 * `allocateAligned`, which report to `countAllocation`; each form of `delete` goes through
 * `release`. The totals are plain globals, neither atomic nor per counter, so constructing a
 * second counter resets the figures of the first. Memory taken from `malloc` directly is not
 * counted.
 */
#include "HeapCounter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace quor::bench {

namespace {
// Blocks are measured by their usable size, which the allocator reports for
// the allocation and the release alike, so no header is needed.
bool counting = false;
// Signed, because freeing a block older than the counter can take it below zero: releasing 96
// usable bytes and then allocating 64 gives -96, then -32, with the peak still 0.
int64_t currentBytes = 0;
int64_t peakBytes = 0;
uint64_t numAllocations = 0;

void *countAllocation(void *block) {
  if (counting && block) {
    currentBytes += static_cast<int64_t>(malloc_usable_size(block));
    if (currentBytes > peakBytes)
      peakBytes = currentBytes;
    ++numAllocations;
  }
  return block;
}

void release(void *block) {
  // The size has to be read before the block is freed.
  if (counting && block)
    currentBytes -= static_cast<int64_t>(malloc_usable_size(block));
  std::free(block);
}

// `new` must return a non-null pointer even for zero bytes, which `malloc(0)` need not give, so
// one byte is requested.
void *allocate(size_t size) { return countAllocation(std::malloc(size ? size : 1)); }

void *allocateAligned(size_t size, std::align_val_t alignment) {
  size_t align = static_cast<size_t>(alignment);
  // `posix_memalign` rejects alignments that are not a multiple of the pointer size, so an
  // alignment of 4 becomes 8 on a 64-bit platform.
  if (align < sizeof(void *))
    align = sizeof(void *);
  void *block = nullptr;
  if (posix_memalign(&block, align, size ? size : 1) != 0)
    return nullptr;
  return countAllocation(block);
}

void *allocateOrThrow(void *block) {
  if (!block)
    throw std::bad_alloc();
  return block;
}
} // namespace

HeapCounter::HeapCounter() {
  currentBytes = 0;
  peakBytes = 0;
  numAllocations = 0;
  counting = true;
}

HeapCounter::~HeapCounter() { counting = false; }

// The peak starts at 0 and only rises, so the cast to unsigned keeps its value.
uint64_t HeapCounter::getPeakBytes() const { return static_cast<uint64_t>(peakBytes); }

uint64_t HeapCounter::getNumAllocations() const { return numAllocations; }

} // namespace quor::bench

using quor::bench::allocate;
using quor::bench::allocateAligned;
using quor::bench::allocateOrThrow;
using quor::bench::release;

void *operator new(size_t size) { return allocateOrThrow(allocate(size)); }
void *operator new[](size_t size) { return allocateOrThrow(allocate(size)); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new(size_t size, std::align_val_t alignment) {
  return allocateOrThrow(allocateAligned(size, alignment));
}
void *operator new[](size_t size, std::align_val_t alignment) {
  return allocateOrThrow(allocateAligned(size, alignment));
}
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return allocateAligned(size, alignment);
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return allocateAligned(size, alignment);
}

// One `release` serves plain and aligned blocks, since `free` accepts memory from both `malloc`
// and `posix_memalign`.
void operator delete(void *block) noexcept { release(block); }
void operator delete[](void *block) noexcept { release(block); }
void operator delete(void *block, size_t) noexcept { release(block); }
void operator delete[](void *block, size_t) noexcept { release(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { release(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { release(block); }
void operator delete(void *block, std::align_val_t) noexcept { release(block); }
void operator delete[](void *block, std::align_val_t) noexcept { release(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept {
  release(block);
}
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept {
  release(block);
}
