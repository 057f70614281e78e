#ifndef QUOR_IR_STORAGEUNIQUER_H
#define QUOR_IR_STORAGEUNIQUER_H

#include "quor/IR/NestingDepth.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace quor {

/// The arena that uniqued storage objects and their trailing data live in;
/// it is released with its context.
class StorageAllocator {
public:
  void *allocate(size_t size, size_t alignment);

  template <class T> T *allocate() { return static_cast<T *>(allocate(sizeof(T), alignof(T))); }

  /// Copies `elements` into the arena.
  template <class T> ArrayRef<T> copyInto(ArrayRef<T> elements) {
    static_assert(std::is_trivially_destructible_v<T>, "arena copies are never destroyed");
    if (elements.empty())
      return {};
    T *copy = static_cast<T *>(allocate(sizeof(T) * elements.size(), alignof(T)));
    std::uninitialized_copy(elements.begin(), elements.end(), copy);
    return ArrayRef<T>(copy, elements.size());
  }

  /// Copies `str` into the arena, followed by a NUL byte.
  StringRef copyInto(StringRef str) {
    char *copy = static_cast<char *>(allocate(str.size() + 1, 1));
    if (!str.empty())
      std::memcpy(copy, str.data(), str.size());
    copy[str.size()] = 0;
    return StringRef(copy, str.size());
  }

private:
  friend class StorageUniquer;
  StorageAllocator() = default;
  struct Arena;
  Arena *arena = nullptr;
};

/// An index of the storage objects of one kind that the kind's storage class
/// provides in place of the uniquer's hash table, for keys that a hash table
/// serves badly (see StorageUniquer).
class StorageIndex {
public:
  virtual ~StorageIndex() = default;
};

/// Uniques storage objects by kind and key: asking twice for the same key
/// yields the same object. A storage class describes its key:
///
///   using KeyTy = ...;
///   bool operator==(const KeyTy &key) const;
///   static Storage *construct(StorageAllocator &allocator, const KeyTy &key);
///   static unsigned hashKey(const KeyTy &key);    // optional, else DenseMapInfo
///   static KeyTy getKey(Args...);                 // optional, else KeyTy(args...)
///
/// A storage class may name its own index, derived from StorageIndex:
///
///   using IndexTy = ...;  // Storage *find(const KeyTy &);
///                         // void insert(const KeyTy &, Storage *);
///
/// Storage that keeps a nesting depth (`setNestingDepth`) gets the depth of
/// its key, see detail::KeyNestingDepth.
/// A storage class without `KeyTy` has a single instance per kind and is
/// built by `construct(StorageAllocator &)`. Storage of mutable kinds
/// additionally provides `LogicalResult mutate(StorageAllocator &, Args...)`.
/// Storage objects that are not trivially destructible are destroyed with
/// the uniquer.
class StorageUniquer {
public:
  StorageUniquer();
  ~StorageUniquer();
  StorageUniquer(const StorageUniquer &) = delete;
  StorageUniquer &operator=(const StorageUniquer &) = delete;

  StorageAllocator &getAllocator() { return allocator; }

  template <class Storage, class... Args>
  Storage *get(function_ref<void(Storage *)> initFn, TypeID kind, Args &&...args) {
    if constexpr (!requires { typename Storage::KeyTy; }) {
      static_assert(sizeof...(Args) == 0, "a storage without a key takes no arguments");
      return static_cast<Storage *>(getSingletonImpl(kind, [&](StorageAllocator &alloc) -> void * {
        Storage *storage = Storage::construct(alloc);
        finishConstruction(storage, initFn);
        return storage;
      }));
    } else {
      using KeyTy = typename Storage::KeyTy;
      KeyTy key = makeKey<Storage>(std::forward<Args>(args)...);
      if constexpr (requires { typename Storage::IndexTy; }) {
        using IndexTy = typename Storage::IndexTy;
        static_assert(std::is_base_of_v<StorageIndex, IndexTy>, "an index derives StorageIndex");
        auto &index = static_cast<IndexTy &>(getIndexImpl(
            kind, []() -> std::unique_ptr<StorageIndex> { return std::make_unique<IndexTy>(); }));
        if (Storage *existing = index.find(key))
          return existing;
        Storage *storage = construct<Storage>(key, initFn);
        index.insert(key, storage);
        return storage;
      } else {
        unsigned hash;
        if constexpr (requires { Storage::hashKey(key); })
          hash = Storage::hashKey(key);
        else
          hash = DenseMapInfo<KeyTy>::getHashValue(key);
        return static_cast<Storage *>(getParametricImpl(
            kind, hash,
            [&](const void *existing) { return *static_cast<const Storage *>(existing) == key; },
            [&]() -> void * { return construct<Storage>(key, initFn); }));
      }
    }
  }

  /// Changes mutable storage; what it holds from then on counts towards its
  /// nesting depth, which only grows. Entities built around it before keep
  /// theirs, so the printer and the writer also count the levels they
  /// descend.
  template <class Storage, class... Args> LogicalResult mutate(Storage *storage, Args &&...args) {
    unsigned depth = 0;
    if constexpr (requires { storage->setNestingDepth(0u); })
      depth = std::max({storage->getNestingDepth(), detail::getKeyNestingDepth(args)...});
    if (failed(storage->mutate(allocator, std::forward<Args>(args)...)))
      return failure();
    if constexpr (requires { storage->setNestingDepth(0u); })
      storage->setNestingDepth(depth);
    return success();
  }

private:
  template <class Storage, class... Args> static auto makeKey(Args &&...args) {
    if constexpr (requires { Storage::getKey(std::forward<Args>(args)...); })
      return Storage::getKey(std::forward<Args>(args)...);
    else
      return typename Storage::KeyTy(std::forward<Args>(args)...);
  }

  template <class Storage, class KeyTy>
  Storage *construct(const KeyTy &key, function_ref<void(Storage *)> initFn) {
    Storage *storage = Storage::construct(allocator, key);
    if constexpr (requires { storage->setNestingDepth(0u); })
      storage->setNestingDepth(detail::getKeyNestingDepth(key));
    finishConstruction(storage, initFn);
    return storage;
  }

  template <class Storage>
  void finishConstruction(Storage *storage, function_ref<void(Storage *)> initFn) {
    if (initFn)
      initFn(storage);
    if constexpr (!std::is_trivially_destructible_v<Storage>)
      registerDestructor(storage, [](void *object) { static_cast<Storage *>(object)->~Storage(); });
  }

  void *getParametricImpl(TypeID kind, unsigned hash, function_ref<bool(const void *)> isEqual,
                          function_ref<void *()> create);
  /// The index of `kind`, made by `create` on first use.
  StorageIndex &getIndexImpl(TypeID kind, std::unique_ptr<StorageIndex> (*create)());
  void *getSingletonImpl(TypeID kind, function_ref<void *(StorageAllocator &)> create);
  void registerDestructor(void *storage, void (*destroy)(void *));

  struct Impl;
  std::unique_ptr<Impl> impl;
  StorageAllocator allocator;
};

} // namespace quor

#endif
