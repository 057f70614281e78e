/*
 * Replaces the global allocation operators so that a test can make one chosen allocation fail.
 * Arming stores a countdown that the allocations decrease; the one that finds it at zero fails,
 * and the countdown then rests below zero, its disarmed state. The state is shared by the whole
 * process, so allocations on other threads count too.
 */
#include "AllocationFailure.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

/// Allocations left before the one that fails; negative when disarmed.
std::atomic<int64_t> allocationsBeforeFailure{-1};
// Counts up to and including the failing allocation, since the countdown is disarmed after it.
std::atomic<uint64_t> allocationsSinceArmed{0};

/// Whether this allocation is the one chosen to fail.
bool isChosenToFail() {
  if (allocationsBeforeFailure.load(std::memory_order_relaxed) < 0)
    return false;
  allocationsSinceArmed.fetch_add(1, std::memory_order_relaxed);
  // `fetch_sub` returns the value before the decrease. Armed with 2, three calls see 2, 1 and 0;
  // the third fails and leaves -1, so later calls pass through uncounted.
  return allocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0;
}

void *allocate(std::size_t size, std::size_t alignment) {
  if (isChosenToFail())
    return nullptr;
  // `malloc(0)` may return null, which the throwing forms would take for exhausted memory.
  if (size == 0)
    size = 1;
  // The unaligned operators pass 0 and so end up here. Beyond this limit the size is rounded up:
  // 100 bytes at alignment 64 become 128.
  if (alignment <= alignof(std::max_align_t))
    return std::malloc(size);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void *allocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void *pointer = allocate(size, alignment))
    return pointer;
  throw std::bad_alloc();
}

} // namespace

namespace quor::test {

void failAllocation(uint64_t n) {
  allocationsSinceArmed.store(0, std::memory_order_relaxed);
  allocationsBeforeFailure.store(static_cast<int64_t>(n), std::memory_order_relaxed);
}

uint64_t stopFailingAllocations() {
  // Disarms before reading, so the count is not raised by later allocations.
  allocationsBeforeFailure.store(-1, std::memory_order_relaxed);
  return allocationsSinceArmed.load(std::memory_order_relaxed);
}

} // namespace quor::test

void *operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void *operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
void *operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
// These forms report failure by returning null, so they call `allocate` directly; an exception
// leaving a `noexcept` function would end the program.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size, 0); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return allocate(size, 0);
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t &) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}

// `free` takes memory from both `malloc` and `aligned_alloc`, so the size and alignment arguments
// are not needed. The deletes must be replaced together with the news, or this memory would reach
// another deallocator.
void operator delete(void *pointer) noexcept { std::free(pointer); }
void operator delete[](void *pointer) noexcept { std::free(pointer); }
void operator delete(void *pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete[](void *pointer, std::size_t) noexcept { std::free(pointer); }
void operator delete(void *pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void *pointer, std::align_val_t) noexcept { std::free(pointer); }
void operator delete(void *pointer, std::size_t, std::align_val_t) noexcept { std::free(pointer); }
void operator delete[](void *pointer, std::size_t, std::align_val_t) noexcept {
  std::free(pointer);
}
void operator delete(void *pointer, const std::nothrow_t &) noexcept { std::free(pointer); }
void operator delete[](void *pointer, const std::nothrow_t &) noexcept { std::free(pointer); }
void operator delete(void *pointer, std::align_val_t, const std::nothrow_t &) noexcept {
  std::free(pointer);
}
void operator delete[](void *pointer, std::align_val_t, const std::nothrow_t &) noexcept {
  std::free(pointer);
}
