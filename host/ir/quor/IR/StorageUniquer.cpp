#include "quor/IR/StorageUniquer.h"

#include "yolt/Allocator.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor {

struct StorageAllocator::Arena {
  yolt::BumpPtrAllocator allocator;
};

void *StorageAllocator::allocate(size_t size, size_t alignment) {
  return arena->allocator.Allocate(size, alignment);
}

namespace {
/// The storage objects of one kind by key hash: open addressing with linear
/// probing over a power-of-two table, at most three quarters full. Each slot
/// keeps the hash beside the object, so that a probe compares keys only on
/// equal hashes, and one lookup touches a few adjacent slots instead of a
/// chain of nodes. Slots are packed to 12 bytes: the table is the largest
/// part of the uniquer after the objects themselves.
class ParametricTable : public StorageIndex {
public:
  /// Where a lookup ended: at the object found, or at the free slot where
  /// an object of that hash goes while the table stays as it is.
  struct Position {
    void *found;
    size_t slot;
    size_t generation;
  };

  /// The object whose key has `hash` and satisfies `isEqual`, or where it
  /// would go.
  template <class IsEqual> Position find(unsigned hash, IsEqual isEqual) const {
    if (slots.empty())
      return {nullptr, 0, generation};
    size_t mask = slots.size() - 1;
    for (size_t index = spread(hash) & mask;; index = (index + 1) & mask) {
      const Slot &slot = slots[index];
      if (!slot.storage)
        return {nullptr, index, generation};
      if (slot.hash == hash && isEqual(slot.storage))
        return {slot.storage, index, generation};
    }
  }

  /// Adds an object that `find` did not find at `position`; the table may
  /// have changed since, by objects that were added while this one was made.
  void insert(unsigned hash, void *storage, Position position) {
    if (4 * (numEntries + 1) > 3 * slots.size())
      grow();
    size_t index = position.slot;
    if (position.generation != generation || slots[index].storage) {
      size_t mask = slots.size() - 1;
      index = spread(hash) & mask;
      while (slots[index].storage)
        index = (index + 1) & mask;
    }
    slots[index] = {storage, hash};
    ++numEntries;
  }

private:
#pragma pack(push, 4)
  struct Slot {
    void *storage = nullptr;
    unsigned hash = 0;
  };
#pragma pack(pop)
  static_assert(sizeof(Slot) == sizeof(void *) + sizeof(unsigned));

  /// Key hashes need not mix their low bits, which pick the slot.
  static size_t spread(unsigned hash) {
    return static_cast<size_t>((uint64_t(hash) * 0x9E3779B97F4A7C15ULL) >> 32);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 16 : 2 * old.size(), Slot());
    ++generation;
    size_t mask = slots.size() - 1;
    for (const Slot &slot : old) {
      if (!slot.storage)
        continue;
      size_t index = spread(slot.hash) & mask;
      while (slots[index].storage)
        index = (index + 1) & mask;
      slots[index] = slot;
    }
  }

  std::vector<Slot> slots;
  size_t numEntries = 0;
  /// Counts the times the slots were laid out anew.
  size_t generation = 0;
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
  ParametricTable::Position position = table.find(hash, isEqual);
  if (position.found)
    return position.found;
  // Creating an object may unique others of its kind, which may take the
  // free slot or grow the table.
  void *storage = create();
  table.insert(hash, storage, position);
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
