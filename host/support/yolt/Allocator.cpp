//===- Allocator.cpp - Bump-pointer arena ---------------------------------===//

#include "yolt/Allocator.h"

#include <algorithm>

using namespace yolt;

namespace {
/// Slabs double in size every this many slabs.
constexpr size_t GrowthDelay = 128;
// Caps the doubling at 4096 << 30 bytes, so the shift in allocateSlow stays bounded however many
// slabs pile up.
constexpr size_t MaxSlabGrowthShift = 30;
// Slabs are both allocated and freed with this alignment, since aligned operator new must be
// paired with the matching operator delete. Stricter requests are met by padding.
constexpr std::align_val_t SlabAlignment{alignof(std::max_align_t)};
} // namespace

BumpPtrAllocator::BumpPtrAllocator(BumpPtrAllocator &&other) noexcept
    : Slabs(std::move(other.Slabs)), LargeSlabs(std::move(other.LargeSlabs)), Cur(other.Cur),
      End(other.End), BytesAllocated(other.BytesAllocated) {
  other.Slabs.clear();
  other.LargeSlabs.clear();
  // With Cur null, the next Allocate on the source takes a new slab instead of bumping through
  // memory that now belongs to this arena.
  other.Cur = other.End = nullptr;
  other.BytesAllocated = 0;
}

BumpPtrAllocator &BumpPtrAllocator::operator=(BumpPtrAllocator &&other) noexcept {
  if (this != &other) {
    // Must come after the self-assignment test, as it would otherwise free the very slabs being
    // moved.
    releaseAll();
    Slabs = std::move(other.Slabs);
    LargeSlabs = std::move(other.LargeSlabs);
    Cur = other.Cur;
    End = other.End;
    BytesAllocated = other.BytesAllocated;
    other.Slabs.clear();
    other.LargeSlabs.clear();
    other.Cur = other.End = nullptr;
    other.BytesAllocated = 0;
  }
  return *this;
}

void *BumpPtrAllocator::allocateSlow(size_t size, size_t alignment) {
  BytesAllocated += size;
  // Enough for the worst start address: 100 bytes aligned to 64 need at most 163.
  size_t padded = size + alignment - 1;
  assert(padded >= size && "allocation size overflows");
  // Slabs 0 to 127 get 4096 bytes and the next 128 get 8192. LargeSlabs does not count towards
  // growth.
  size_t shift = std::min(Slabs.size() / GrowthDelay, MaxSlabGrowthShift);
  size_t slabSize = SlabSize << shift;
  // The lists have room before a slab is allocated, so that running out of
  // memory never leaves a slab that no list frees.
  if (padded > slabSize) {
    // A slab of its own, so the current slab keeps its free room.
    detail::reserveRoomForOneMore(LargeSlabs);
    char *start = static_cast<char *>(::operator new(padded, SlabAlignment));
    LargeSlabs.push_back({start, padded});
    // Rounds up to the alignment: 0x1010 aligned to 64 becomes 0x1040.
    uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(start) + alignment - 1) & ~uintptr_t(alignment - 1);
    return reinterpret_cast<void *>(aligned);
  }
  detail::reserveRoomForOneMore(Slabs);
  char *start = static_cast<char *>(::operator new(slabSize, SlabAlignment));
  Slabs.push_back({start, slabSize});
  // Whatever room the previous slab had left is given up here.
  End = start + slabSize;
  uintptr_t aligned =
      (reinterpret_cast<uintptr_t>(start) + alignment - 1) & ~uintptr_t(alignment - 1);
  Cur = reinterpret_cast<char *>(aligned + size);
  return reinterpret_cast<void *>(aligned);
}

void BumpPtrAllocator::releaseAll() {
  // Frees the address that operator new returned, which can lie below the aligned pointer the
  // caller received.
  for (const Slab &slab : Slabs)
    ::operator delete(slab.Start, SlabAlignment);
  for (const Slab &slab : LargeSlabs)
    ::operator delete(slab.Start, SlabAlignment);
  Slabs.clear();
  LargeSlabs.clear();
  Cur = End = nullptr;
  BytesAllocated = 0;
}

// Counts whole slabs, including padding and unused tails, whereas BytesAllocated sums the
// requested sizes.
size_t BumpPtrAllocator::getTotalMemory() const {
  size_t total = 0;
  for (const Slab &slab : Slabs)
    total += slab.Size;
  for (const Slab &slab : LargeSlabs)
    total += slab.Size;
  return total;
}
