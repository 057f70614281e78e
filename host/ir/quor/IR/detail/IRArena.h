#ifndef QUOR_IR_DETAIL_IRARENA_H
#define QUOR_IR_DETAIL_IRARENA_H

#include <cassert>
#include <cstddef>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUOR_IR_ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_IR_ARENA_POISONS 1
#endif
#endif

#ifdef QUOR_IR_ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace quor::detail {

/// The memory of a context's operations and block arguments. Requests are
/// rounded up to size classes of 16 bytes and carved from slabs by bumping
/// a pointer; freed memory goes on the list of its class and is handed out
/// again before any fresh room. The slabs are freed with the arena, in one
/// go; requests too large for a class go to the global operator new.
/// Freeing never allocates, so IR can be torn down when memory has run out.
/// An arena is used by one thread at a time, like its context.
class IRArena {
public:
  /// The size of a class and the alignment of every block.
  static constexpr size_t kGranule = 16;

  IRArena() = default;
  IRArena(const IRArena &) = delete;
  IRArena &operator=(const IRArena &) = delete;
  ~IRArena();

  /// `size` bytes (more than 0) aligned to kGranule.
  void *allocate(size_t size) {
    assert(size && "an empty block would share its address with the next");
    size_t sizeClass = (size + kGranule - 1) / kGranule;
    if (sizeClass >= kNumClasses)
      return ::operator new(size, std::align_val_t(kGranule));
    if (FreeBlock *block = freeLists[sizeClass]) {
      unpoison(block, sizeClass * kGranule);
      freeLists[sizeClass] = block->next;
      return block;
    }
    size_t bytes = sizeClass * kGranule;
    if (bytes > static_cast<size_t>(end - cur))
      return carveFromNewSlab(bytes);
    void *block = cur;
    cur += bytes;
    return block;
  }

  /// Gives back a block of allocate(size).
  void deallocate(void *memory, size_t size) {
    size_t sizeClass = (size + kGranule - 1) / kGranule;
    if (sizeClass >= kNumClasses) {
      ::operator delete(memory, std::align_val_t(kGranule));
      return;
    }
    FreeBlock *block = static_cast<FreeBlock *>(memory);
    block->next = freeLists[sizeClass];
    freeLists[sizeClass] = block;
    poison(block, sizeClass * kGranule);
  }

  /// The bytes of the slabs, for measuring.
  size_t getSlabBytes() const;

private:
  /// Blocks of up to 1 KiB have a class; nearly every operation fits.
  static constexpr size_t kNumClasses = 65;

  struct FreeBlock {
    FreeBlock *next;
  };
  struct Slab {
    char *start;
    size_t size;
  };

  void *carveFromNewSlab(size_t bytes);

  /// Under the address sanitizer a free block is poisoned, so that a use of
  /// an erased operation is still caught.
  static void poison([[maybe_unused]] void *block, [[maybe_unused]] size_t bytes) {
#ifdef QUOR_IR_ARENA_POISONS
    ASAN_POISON_MEMORY_REGION(block, bytes);
#endif
  }
  static void unpoison([[maybe_unused]] void *block, [[maybe_unused]] size_t bytes) {
#ifdef QUOR_IR_ARENA_POISONS
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
  }

  FreeBlock *freeLists[kNumClasses] = {};
  char *cur = nullptr;
  char *end = nullptr;
  std::vector<Slab> slabs;
};

} // namespace quor::detail

#endif
