//===- Allocator.h - Bump-pointer arenas ------------------------*- C++ -*-===//

#ifndef YOLT_ALLOCATOR_H
#define YOLT_ALLOCATOR_H

#include "yolt/LargeAllocation.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace yolt {

namespace detail {
/// Grows `list`, doubling, so that one more element fits without
/// allocating: the arenas reserve the room for a slab's record before they
/// allocate the slab.
template <class T> void reserveRoomForOneMore(std::vector<T> &list) {
  if (list.size() == list.capacity())
    list.reserve(std::max<size_t>(4, 2 * list.capacity()));
}
} // namespace detail

/// Hands out memory from slabs by bumping a pointer and frees everything at
/// once. Slabs start at 4 KiB and double every 128 slabs; a request larger
/// than a slab gets a slab of its own. Allocations never move.
class BumpPtrAllocator {
public:
  static constexpr size_t SlabSize = 4096;

  BumpPtrAllocator() = default;
  BumpPtrAllocator(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator &operator=(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator(BumpPtrAllocator &&other) noexcept;
  BumpPtrAllocator &operator=(BumpPtrAllocator &&other) noexcept;
  ~BumpPtrAllocator() { releaseAll(); }

  /// `size` bytes aligned to `alignment` (a power of two).
  void *Allocate(size_t size, size_t alignment) {
    assert(alignment && (alignment & (alignment - 1)) == 0 && "alignment must be a power of two");
    uintptr_t cur = reinterpret_cast<uintptr_t>(Cur);
    uintptr_t aligned = (cur + alignment - 1) & ~uintptr_t(alignment - 1);
    if (Cur && aligned >= cur && size <= static_cast<size_t>(End - Cur) &&
        aligned - cur <= static_cast<size_t>(End - Cur) - size) {
      Cur = reinterpret_cast<char *>(aligned + size);
      BytesAllocated += size;
      return reinterpret_cast<void *>(aligned);
    }
    return allocateSlow(size, alignment);
  }
  /// Uninitialized room for `n` objects of type T.
  template <class T> T *Allocate(size_t n = 1) {
    return static_cast<T *>(Allocate(n * sizeof(T), alignof(T)));
  }

  /// Frees every slab; all memory handed out becomes invalid.
  void Reset() { releaseAll(); }

  size_t getBytesAllocated() const { return BytesAllocated; }
  size_t getTotalMemory() const;

private:
  void *allocateSlow(size_t size, size_t alignment);
  void releaseAll();

  struct Slab {
    char *Start;
    size_t Size;
  };
  std::vector<Slab> Slabs;
  std::vector<Slab> LargeSlabs;
  char *Cur = nullptr;
  char *End = nullptr;
  size_t BytesAllocated = 0;
};

/// An arena of objects of one type, destroyed together with the arena.
/// create() builds an object in place. Allocate() hands out raw room for one
/// object, in which the caller must construct a T at once: the destructor
/// destroys a T in every slot handed out.
template <class T> class SpecificBumpPtrAllocator {
public:
  SpecificBumpPtrAllocator() = default;
  SpecificBumpPtrAllocator(const SpecificBumpPtrAllocator &) = delete;
  SpecificBumpPtrAllocator &operator=(const SpecificBumpPtrAllocator &) = delete;
  ~SpecificBumpPtrAllocator() { DestroyAll(); }

  T *Allocate() {
    if (Used == Capacity)
      addSlab();
    return Slabs.back().Elements + Used++;
  }
  /// Counts the object only once it is built, so that a constructor that
  /// throws leaves no slot for DestroyAll to destroy.
  template <class... Args> T *create(Args &&...args) {
    if (Used == Capacity)
      addSlab();
    T *object =
        ::new (static_cast<void *>(Slabs.back().Elements + Used)) T(std::forward<Args>(args)...);
    ++Used;
    return object;
  }

  /// Destroys every object and frees the memory.
  void DestroyAll() {
    for (size_t i = 0; i != Slabs.size(); ++i) {
      size_t count = i + 1 == Slabs.size() ? Used : Slabs[i].Capacity;
      for (size_t j = 0; j != count; ++j)
        Slabs[i].Elements[j].~T();
      deallocateLarge(Slabs[i].Elements, Slabs[i].Capacity * sizeof(T), alignof(T));
    }
    Slabs.clear();
    Used = Capacity = 0;
  }

  /// The number of objects handed out.
  size_t size() const {
    size_t total = Used;
    for (size_t i = 0; i + 1 < Slabs.size(); ++i)
      total += Slabs[i].Capacity;
    return total;
  }

private:
  struct Slab {
    T *Elements;
    size_t Capacity;
  };

  /// Slabs double up to this size, so that a large arena wastes at most
  /// one slab of room instead of nearly half of its memory. Slabs this
  /// large are backed by huge pages where the system offers them.
  static constexpr size_t MaxSlabSize = size_t(4) << 20;

  void addSlab() {
    size_t first = BumpPtrAllocator::SlabSize / sizeof(T);
    size_t largest = MaxSlabSize / sizeof(T);
    size_t capacity = Slabs.empty() ? (first ? first : 1) : Slabs.back().Capacity * 2;
    if (capacity > largest && largest > first)
      capacity = std::max(largest, Slabs.back().Capacity);
    detail::reserveRoomForOneMore(Slabs);
    T *elements = static_cast<T *>(allocateLarge(capacity * sizeof(T), alignof(T)));
    Slabs.push_back({elements, capacity});
    Used = 0;
    Capacity = capacity;
  }

  std::vector<Slab> Slabs;
  size_t Used = 0;
  size_t Capacity = 0;
};

} // namespace yolt

#endif // YOLT_ALLOCATOR_H
