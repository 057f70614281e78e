#include "quor/IR/StorageUniquer.h"

#include "yolt/Allocator.h"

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

struct StorageUniquer::Impl {
  StorageAllocator::Arena arena;
  /// Per kind, the storage objects by key hash.
  std::unordered_map<TypeID, std::unordered_multimap<unsigned, void *>> parametric;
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
                                        function_ref<void *(StorageAllocator &)> create) {
  std::unordered_multimap<unsigned, void *> &table = impl->parametric[kind];
  auto [first, last] = table.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (isEqual(it->second))
      return it->second;
  void *storage = create(allocator);
  table.emplace(hash, storage);
  return storage;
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
