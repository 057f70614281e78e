//===- DenseMap.h - Open-addressing hash map --------------------*- C++ -*-===//

#ifndef YOLT_DENSEMAP_H
#define YOLT_DENSEMAP_H

#include "yolt/DenseMapInfo.h"
#include "yolt/LargeAllocation.h"
#include "yolt/Prefetch.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace yolt {

/// A bucket of a DenseMap: the key and, while the bucket is live, the value.
template <class K, class V> struct DenseMapPair : public std::pair<K, V> {
  using std::pair<K, V>::pair;

  K &getFirst() { return this->first; }
  const K &getFirst() const { return this->first; }
  V &getSecond() { return this->second; }
  const V &getSecond() const { return this->second; }
};

/// A hash map that keeps its buckets in one array and probes linearly. The
/// array may have any size, so `reserve` can size it to the entries it is
/// given instead of the next power of two; the hash picks the first bucket by
/// multiplying, not by masking. Two key values chosen by Info mark empty and
/// erased buckets, so those keys can never be inserted. Every bucket holds a
/// key; a value exists only in live buckets. Insertion and erasure invalidate
/// iterators and references; iteration follows no particular order.
template <class K, class V, class Info = DenseMapInfo<K>, class Bucket = DenseMapPair<K, V>>
class DenseMap {
  template <bool IsConst> class Iterator;

public:
  using key_type = K;
  using mapped_type = V;
  using value_type = Bucket;
  using size_type = unsigned;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  DenseMap() = default;
  explicit DenseMap(unsigned initialReserve) { reserve(initialReserve); }
  DenseMap(std::initializer_list<std::pair<K, V>> list) {
    reserve(list.size());
    for (const auto &entry : list)
      insert(entry);
  }
  DenseMap(const DenseMap &other) { copyFrom(other); }
  DenseMap(DenseMap &&other) noexcept { swap(other); }
  ~DenseMap() { destroyAll(); }

  DenseMap &operator=(const DenseMap &other) {
    if (this != &other) {
      DenseMap copy(other);
      swap(copy);
    }
    return *this;
  }
  DenseMap &operator=(DenseMap &&other) noexcept {
    if (this != &other) {
      DenseMap taken(std::move(other));
      swap(taken);
    }
    return *this;
  }

  void swap(DenseMap &other) noexcept {
    std::swap(Buckets, other.Buckets);
    std::swap(NumBuckets, other.NumBuckets);
    std::swap(NumEntries, other.NumEntries);
    std::swap(NumTombstones, other.NumTombstones);
  }

  iterator begin() { return empty() ? end() : iterator(Buckets, Buckets + NumBuckets); }
  iterator end() { return iterator(Buckets + NumBuckets, Buckets + NumBuckets, true); }
  const_iterator begin() const {
    return empty() ? end() : const_iterator(Buckets, Buckets + NumBuckets);
  }
  const_iterator end() const {
    return const_iterator(Buckets + NumBuckets, Buckets + NumBuckets, true);
  }

  bool empty() const { return NumEntries == 0; }
  unsigned size() const { return NumEntries; }
  unsigned getNumBuckets() const { return NumBuckets; }
  size_t getMemorySize() const { return size_t(NumBuckets) * sizeof(Bucket); }

  /// Makes room for `numEntries` entries without further growth.
  void reserve(size_t numEntries) {
    size_t needed = bucketsForEntries(numEntries);
    if (needed > NumBuckets)
      rehash(static_cast<unsigned>(needed));
  }

  void clear() {
    if (NumEntries == 0 && NumTombstones == 0)
      return;
    const K empty = Info::getEmptyKey();
    for (Bucket *b = Buckets, *e = Buckets + NumBuckets; b != e; ++b) {
      if (isLive(b->first))
        b->second.~V();
      b->first = empty;
    }
    NumEntries = 0;
    NumTombstones = 0;
  }

  iterator find(const K &key) {
    Bucket *b = findBucket(key);
    return b ? iterator(b, Buckets + NumBuckets, true) : end();
  }
  const_iterator find(const K &key) const {
    const Bucket *b = findBucket(key);
    return b ? const_iterator(b, Buckets + NumBuckets, true) : end();
  }
  size_t count(const K &key) const { return findBucket(key) ? 1 : 0; }
  bool contains(const K &key) const { return findBucket(key) != nullptr; }

  /// Starts loading the first bucket that a lookup of `key` reads, so that a
  /// lookup issued a little later finds it in the cache.
  void prefetch(const K &key) const {
    if (!NumBuckets)
      return;
    // A probe of a well-filled table runs on past its first bucket, often
    // into the next line.
    const Bucket *home = Buckets + getHomeIndex(key);
    yolt::prefetch(home);
    const char *next = reinterpret_cast<const char *>(home) + kCacheLineSize;
    if (next < reinterpret_cast<const char *>(Buckets + NumBuckets))
      yolt::prefetch(next);
  }

  /// The value of `key`, or a default-constructed value when it is absent.
  V lookup(const K &key) const {
    const Bucket *b = findBucket(key);
    return b ? b->second : V();
  }
  V &at(const K &key) {
    Bucket *b = findBucket(key);
    assert(b && "key not in map");
    return b->second;
  }
  const V &at(const K &key) const {
    const Bucket *b = findBucket(key);
    assert(b && "key not in map");
    return b->second;
  }

  /// The value of `key`, inserting a default-constructed one when absent.
  V &operator[](const K &key) { return try_emplace(key).first->second; }
  V &operator[](K &&key) { return try_emplace(std::move(key)).first->second; }

  /// Inserts `key` with a value built from `args` unless it is present; the
  /// flag tells whether it was inserted.
  template <class... Args> std::pair<iterator, bool> try_emplace(const K &key, Args &&...args) {
    return emplaceKey(key, std::forward<Args>(args)...);
  }
  template <class... Args> std::pair<iterator, bool> try_emplace(K &&key, Args &&...args) {
    return emplaceKey(std::move(key), std::forward<Args>(args)...);
  }
  std::pair<iterator, bool> insert(const std::pair<K, V> &entry) {
    return emplaceKey(entry.first, entry.second);
  }
  std::pair<iterator, bool> insert(std::pair<K, V> &&entry) {
    return emplaceKey(std::move(entry.first), std::move(entry.second));
  }
  template <std::input_iterator It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }
  /// Inserts or overwrites.
  template <class M> std::pair<iterator, bool> insert_or_assign(const K &key, M &&value) {
    auto result = try_emplace(key, std::forward<M>(value));
    if (!result.second)
      result.first->second = std::forward<M>(value);
    return result;
  }

  bool erase(const K &key) {
    Bucket *b = findBucket(key);
    if (!b)
      return false;
    eraseBucket(b);
    return true;
  }
  void erase(iterator it) { eraseBucket(&*it); }

private:
  template <bool IsConst> class Iterator {
    using BucketPtr = std::conditional_t<IsConst, const Bucket *, Bucket *>;
    friend class DenseMap;
    template <bool> friend class Iterator;

  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Bucket;
    using difference_type = ptrdiff_t;
    using pointer = BucketPtr;
    using reference = std::conditional_t<IsConst, const Bucket &, Bucket &>;

    Iterator() = default;
    template <bool WasConst>
    requires(IsConst && !WasConst) Iterator(const Iterator<WasConst> &other)
        : Ptr(other.Ptr), End(other.End) {}

    reference operator*() const { return *Ptr; }
    pointer operator->() const { return Ptr; }
    Iterator &operator++() {
      ++Ptr;
      skipDead();
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iterator &lhs, const Iterator &rhs) { return lhs.Ptr == rhs.Ptr; }

  private:
    Iterator(BucketPtr ptr, BucketPtr end, bool atLive = false) : Ptr(ptr), End(end) {
      if (!atLive)
        skipDead();
    }
    void skipDead() {
      while (Ptr != End && !isLive(Ptr->first))
        ++Ptr;
    }

    BucketPtr Ptr = nullptr;
    BucketPtr End = nullptr;
  };

  static bool isLive(const K &key) {
    return !Info::isEqual(key, Info::getEmptyKey()) && !Info::isEqual(key, Info::getTombstoneKey());
  }

  static size_t bucketsForEntries(size_t numEntries) {
    if (numEntries == 0)
      return 0;
    // Stay below three quarters full.
    return std::max<size_t>(numEntries * 4 / 3 + 1, MinBuckets);
  }

  /// Scales the 32-bit hash to the bucket count, which keeps the well-mixed
  /// high bits of the hash whatever the count is.
  unsigned getHomeIndex(const K &key) const {
    return static_cast<unsigned>((uint64_t(Info::getHashValue(key)) * NumBuckets) >> 32);
  }

  static Bucket *allocateBuckets(unsigned n) {
    return static_cast<Bucket *>(allocateLarge(size_t(n) * sizeof(Bucket), alignof(Bucket)));
  }
  static void freeBuckets(Bucket *buckets, unsigned n) {
    deallocateLarge(buckets, size_t(n) * sizeof(Bucket), alignof(Bucket));
  }

  void destroyAll() {
    if (!Buckets)
      return;
    for (Bucket *b = Buckets, *e = Buckets + NumBuckets; b != e; ++b) {
      if (isLive(b->first))
        b->second.~V();
      b->first.~K();
    }
    freeBuckets(Buckets, NumBuckets);
    Buckets = nullptr;
    NumBuckets = NumEntries = NumTombstones = 0;
  }

  void copyFrom(const DenseMap &other) {
    if (other.NumBuckets == 0)
      return;
    Buckets = allocateBuckets(other.NumBuckets);
    NumBuckets = other.NumBuckets;
    NumEntries = other.NumEntries;
    NumTombstones = other.NumTombstones;
    for (unsigned i = 0; i != NumBuckets; ++i) {
      ::new (static_cast<void *>(&Buckets[i].first)) K(other.Buckets[i].first);
      if (isLive(Buckets[i].first))
        ::new (static_cast<void *>(&Buckets[i].second)) V(other.Buckets[i].second);
    }
  }

  /// Moves every live entry into a fresh array of `newNumBuckets` buckets,
  /// which also drops the tombstones.
  void rehash(unsigned newNumBuckets) {
    Bucket *oldBuckets = Buckets;
    unsigned oldNumBuckets = NumBuckets;
    Buckets = allocateBuckets(newNumBuckets);
    NumBuckets = newNumBuckets;
    NumTombstones = 0;
    const K empty = Info::getEmptyKey();
    for (unsigned i = 0; i != NumBuckets; ++i)
      ::new (static_cast<void *>(&Buckets[i].first)) K(empty);
    for (Bucket *b = oldBuckets, *e = oldBuckets + oldNumBuckets; b != e; ++b) {
      if (isLive(b->first)) {
        Bucket *dest = nullptr;
        lookupBucketFor(b->first, dest);
        dest->first = std::move(b->first);
        ::new (static_cast<void *>(&dest->second)) V(std::move(b->second));
        b->second.~V();
      }
      b->first.~K();
    }
    if (oldBuckets)
      freeBuckets(oldBuckets, oldNumBuckets);
  }

  /// Finds the bucket of `key`. Returns true with that bucket when the key is
  /// present; otherwise false with the bucket where it would be inserted (the
  /// first tombstone on its probe path, else the empty bucket ending it).
  bool lookupBucketFor(const K &key, Bucket *&found) const {
    if (NumBuckets == 0) {
      found = nullptr;
      return false;
    }
    assert(isLive(key) && "the empty and tombstone keys cannot be looked up");
    const K empty = Info::getEmptyKey();
    const K tombstone = Info::getTombstoneKey();
    Bucket *firstTombstone = nullptr;
    Bucket *end = Buckets + NumBuckets;
    for (Bucket *b = Buckets + getHomeIndex(key);;) {
      if (Info::isEqual(key, b->first)) {
        found = b;
        return true;
      }
      if (Info::isEqual(b->first, empty)) {
        found = firstTombstone ? firstTombstone : b;
        return false;
      }
      if (!firstTombstone && Info::isEqual(b->first, tombstone))
        firstTombstone = b;
      if (++b == end)
        b = Buckets;
    }
  }

  Bucket *findBucket(const K &key) const {
    Bucket *b = nullptr;
    return lookupBucketFor(key, b) ? b : nullptr;
  }

  template <class KeyArg, class... Args>
  std::pair<iterator, bool> emplaceKey(KeyArg &&key, Args &&...args) {
    Bucket *b = nullptr;
    if (lookupBucketFor(key, b))
      return {iterator(b, Buckets + NumBuckets, true), false};
    // Grow past three quarters full; rehash in place when tombstones leave
    // fewer than an eighth of the buckets empty, so probes always end.
    if ((NumEntries + 1) * 4 >= NumBuckets * 3) {
      rehash(NumBuckets ? NumBuckets * 2 : MinBuckets);
      lookupBucketFor(key, b);
    } else if (NumBuckets - (NumEntries + 1 + NumTombstones) <= NumBuckets / 8) {
      rehash(NumBuckets);
      lookupBucketFor(key, b);
    }
    if (!Info::isEqual(b->first, Info::getEmptyKey()))
      --NumTombstones;
    ++NumEntries;
    b->first = std::forward<KeyArg>(key);
    ::new (static_cast<void *>(&b->second)) V(std::forward<Args>(args)...);
    return {iterator(b, Buckets + NumBuckets, true), true};
  }

  void eraseBucket(Bucket *b) {
    b->second.~V();
    b->first = Info::getTombstoneKey();
    --NumEntries;
    ++NumTombstones;
  }

  static constexpr unsigned MinBuckets = 16;

  Bucket *Buckets = nullptr;
  unsigned NumBuckets = 0;
  unsigned NumEntries = 0;
  unsigned NumTombstones = 0;
};

} // namespace yolt

#endif // YOLT_DENSEMAP_H
