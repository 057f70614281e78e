#include "quor/IR/StorageUniquer.h"

#include "yolt/Allocator.h"
#include "yolt/LargeAllocation.h"

#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor {

struct StorageAllocator::Arena {
  yolt::BumpPtrAllocator allocator;
};

void *StorageAllocator::allocate(size_t size, size_t alignment) {
  return arena->allocator.Allocate(size, alignment);
}

namespace {
/// The storage objects of one kind by key hash, laid out as groups of 16
/// slots with a control byte per slot kept apart from the slots: 0 for an
/// empty slot, else 0x80 and seven bits of the hash. A probe compares a
/// whole group of control bytes at once and touches a slot only when its
/// byte matches, so looking up a key that is absent (as nearly every new
/// attribute is) reads one cache line of a control array a thirteenth of the
/// table's size, which stays cached far longer than the slots. Groups are
/// probed in triangular steps and nothing is ever removed, so the first
/// group with an empty byte ends a probe. At most seven eighths full; both
/// arrays sit on huge pages once large.
class ParametricTable : public StorageIndex {
public:
  ParametricTable() = default;
  ParametricTable(const ParametricTable &) = delete;
  ParametricTable &operator=(const ParametricTable &) = delete;
  ~ParametricTable() override { release(); }

  /// The object whose key has `hash` and satisfies `isEqual`, or null.
  template <class IsEqual> void *find(unsigned hash, IsEqual isEqual) const {
    if (!numGroups)
      return nullptr;
    uint64_t mixed = mix(hash);
    uint8_t tag = getTag(mixed);
    size_t group = getHomeGroup(mixed);
    for (size_t step = 1;; ++step) {
      const uint8_t *bytes = control + group * kGroupSize;
      for (uint32_t hits = matchByte(bytes, tag); hits; hits &= hits - 1) {
        const Slot &slot = slots[group * kGroupSize + std::countr_zero(hits)];
        if (slot.hash == hash && isEqual(slot.storage))
          return slot.storage;
      }
      if (matchByte(bytes, 0))
        return nullptr;
      group = (group + step) & (numGroups - 1);
    }
  }

  /// Adds an object that `find` did not find.
  void insert(unsigned hash, void *storage) {
    if (8 * (numEntries + 1) > 7 * numGroups * kGroupSize)
      grow();
    place(hash, storage);
    ++numEntries;
  }

private:
  static constexpr size_t kGroupSize = 16;

#pragma pack(push, 4)
  struct Slot {
    void *storage;
    unsigned hash;
  };
#pragma pack(pop)
  static_assert(sizeof(Slot) == sizeof(void *) + sizeof(unsigned));

  /// Key hashes need not mix their bits: the product spreads them into the
  /// high half, which picks the group and the tag.
  static uint64_t mix(unsigned hash) { return uint64_t(hash) * 0x9E3779B97F4A7C15ULL; }
  static uint8_t getTag(uint64_t mixed) { return static_cast<uint8_t>(0x80 | (mixed >> 57)); }
  size_t getHomeGroup(uint64_t mixed) const {
    return static_cast<size_t>(mixed >> 25) & (numGroups - 1);
  }

  /// A bit for each of the 16 bytes at `bytes` that equals `value`.
  static uint32_t matchByte(const uint8_t *bytes, uint8_t value) {
#if defined(__SSE2__)
    __m128i group = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
    __m128i equal = _mm_cmpeq_epi8(group, _mm_set1_epi8(static_cast<char>(value)));
    return static_cast<uint32_t>(_mm_movemask_epi8(equal));
#else
    uint32_t bits = 0;
    for (size_t i = 0; i != kGroupSize; ++i)
      bits |= uint32_t(bytes[i] == value) << i;
    return bits;
#endif
  }

  void place(unsigned hash, void *storage) {
    uint64_t mixed = mix(hash);
    size_t group = getHomeGroup(mixed);
    for (size_t step = 1;; ++step) {
      uint8_t *bytes = control + group * kGroupSize;
      if (uint32_t empty = matchByte(bytes, 0)) {
        size_t index = group * kGroupSize + std::countr_zero(empty);
        control[index] = getTag(mixed);
        slots[index] = {storage, hash};
        return;
      }
      group = (group + step) & (numGroups - 1);
    }
  }

  /// Doubles the table; when memory runs out, it stays as it was.
  void grow() {
    size_t newGroups = numGroups ? 2 * numGroups : 1;
    size_t capacity = newGroups * kGroupSize;
    auto *newControl = static_cast<uint8_t *>(yolt::allocateLarge(capacity, kGroupSize));
    Slot *newSlots;
    try {
      newSlots = static_cast<Slot *>(yolt::allocateLarge(capacity * sizeof(Slot), alignof(Slot)));
    } catch (...) {
      yolt::deallocateLarge(newControl, capacity, kGroupSize);
      throw;
    }
    std::memset(newControl, 0, capacity);
    uint8_t *oldControl = std::exchange(control, newControl);
    Slot *oldSlots = std::exchange(slots, newSlots);
    size_t oldCapacity = std::exchange(numGroups, newGroups) * kGroupSize;
    for (size_t i = 0; i != oldCapacity; ++i)
      if (oldControl[i])
        place(oldSlots[i].hash, oldSlots[i].storage);
    if (oldCapacity)
      free(oldControl, oldSlots, oldCapacity);
  }

  static void free(uint8_t *control, Slot *slots, size_t capacity) {
    yolt::deallocateLarge(control, capacity, kGroupSize);
    yolt::deallocateLarge(slots, capacity * sizeof(Slot), alignof(Slot));
  }
  void release() {
    if (numGroups)
      free(control, slots, numGroups * kGroupSize);
  }

  uint8_t *control = nullptr;
  Slot *slots = nullptr;
  size_t numGroups = 0;
  size_t numEntries = 0;
};
} // namespace

struct StorageUniquer::Impl {
  StorageIndex &getIndex(TypeID kind, std::unique_ptr<StorageIndex> (*create)()) {
    std::unique_ptr<StorageIndex> &index = indexes[kind.getAsOpaquePointer()];
    if (!index)
      index = create();
    return *index;
  }
  ParametricTable &getTable(TypeID kind) {
    return static_cast<ParametricTable &>(getIndex(kind, []() -> std::unique_ptr<StorageIndex> {
      return std::make_unique<ParametricTable>();
    }));
  }

  StorageAllocator::Arena arena;
  /// Per kind, the index of its storage objects: the kind's own, or a
  /// ParametricTable.
  DenseMap<const void *, std::unique_ptr<StorageIndex>> indexes;
  std::unordered_map<TypeID, void *> singletons;
  std::vector<std::pair<void *, void (*)(void *)>> destructors;
};

StorageUniquer::StorageUniquer() : impl(std::make_unique<Impl>()) {
  allocator.arena = &impl->arena;
}

StorageUniquer::~StorageUniquer() {
  for (auto it = impl->destructors.rbegin(); it != impl->destructors.rend(); ++it)
    it->second(it->first);
}

void *StorageUniquer::getParametricImpl(TypeID kind, unsigned hash,
                                        function_ref<bool(const void *)> isEqual,
                                        function_ref<void *()> create) {
  // The table stays where it is while others are added beside it.
  ParametricTable &table = impl->getTable(kind);
  if (void *existing = table.find(hash, isEqual))
    return existing;
  // Creating an object may unique others, which may grow the table, so the
  // object's slot is found afresh.
  void *storage = create();
  table.insert(hash, storage);
  return storage;
}

StorageIndex &StorageUniquer::getIndexImpl(TypeID kind, std::unique_ptr<StorageIndex> (*create)()) {
  return impl->getIndex(kind, create);
}

void *StorageUniquer::getSingletonImpl(TypeID kind,
                                       function_ref<void *(StorageAllocator &)> create) {
  void *&slot = impl->singletons[kind];
  if (!slot)
    slot = create(allocator);
  return slot;
}

void StorageUniquer::registerDestructor(void *storage, void (*destroy)(void *)) {
  impl->destructors.emplace_back(storage, destroy);
}

} // namespace quor
