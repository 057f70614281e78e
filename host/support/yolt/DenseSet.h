//===- DenseSet.h - Open-addressing hash set --------------------*- C++ -*-===//

#ifndef YOLT_DENSESET_H
#define YOLT_DENSESET_H

#include "yolt/DenseMap.h"
#include "yolt/IteratorAdaptor.h"

namespace yolt {

namespace detail {
// Stores a set of keys in a hash map's table, each bucket holding a key and an empty value. The
// operations forward to the table in `Keys`, and the iterators wrap the table's own, showing the
// key of the bucket they stand on. A key equal to one of Info's two reserved values must not be
// inserted, since the table marks empty and erased buckets with them.
struct DenseSetEmpty {};

/// A set bucket: the key and no value.
template <class K> struct DenseSetPair {
  K first;
  // Without the attribute the empty member would take a byte plus padding, making the bucket of a
  // 4-byte key 8 bytes instead of 4.
  [[no_unique_address]] DenseSetEmpty second;
};
} // namespace detail

/// A set of keys in a DenseMap's table, with the same reserved keys and
/// iterator rules.
template <class K, class Info = DenseMapInfo<K>> class DenseSet {
  using Map = DenseMap<K, detail::DenseSetEmpty, Info, detail::DenseSetPair<K>>;

  template <class MapIt> class Iterator : public IteratorAdaptor<Iterator<MapIt>, MapIt> {
    // Lets the set reach the private constructor that wraps a map position.
    friend class DenseSet;
    using Base = IteratorAdaptor<Iterator<MapIt>, MapIt>;

  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = K;
    using difference_type = ptrdiff_t;
    using pointer = const K *;
    using reference = const K &;

    Iterator() = default;
    // Exists only where the wrapped map iterators convert. It goes through getWrapped() because
    // `It` is protected in another instantiation.
    template <class OtherIt>
    requires std::is_convertible_v<OtherIt, MapIt> Iterator(const Iterator<OtherIt> &other)
        : Base(other.getWrapped()) {}

    // Const even through a mutable iterator: a key changed in place would sit in a bucket chosen
    // by its old hash.
    const K &operator*() const { return this->It->first; }
    const K *operator->() const { return &this->It->first; }

  private:
    explicit Iterator(MapIt it) : Base(it) {}
  };

public:
  using key_type = K;
  using value_type = K;
  using iterator = Iterator<typename Map::iterator>;
  using const_iterator = Iterator<typename Map::const_iterator>;

  DenseSet() = default;
  DenseSet(std::initializer_list<K> list) {
    // Duplicates make this an overestimate: {1, 1, 2} reserves for 3 and stores 2.
    reserve(list.size());
    for (const K &key : list)
      insert(key);
  }
  // An input range may be readable only once, so it is not measured first and nothing is reserved.
  template <std::input_iterator It> DenseSet(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }

  /// Inserts `key` unless present; the flag tells whether it was inserted.
  std::pair<iterator, bool> insert(const K &key) {
    auto [it, inserted] = Keys.try_emplace(key);
    return {iterator(it), inserted};
  }
  std::pair<iterator, bool> insert(K &&key) {
    auto [it, inserted] = Keys.try_emplace(std::move(key));
    return {iterator(it), inserted};
  }
  template <std::input_iterator It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }

  iterator find(const K &key) { return iterator(Keys.find(key)); }
  const_iterator find(const K &key) const { return const_iterator(Keys.find(key)); }
  size_t count(const K &key) const { return Keys.count(key); }
  bool contains(const K &key) const { return Keys.contains(key); }
  bool erase(const K &key) { return Keys.erase(key); }
  void erase(iterator it) { Keys.erase(it.getWrapped()); }

  unsigned size() const { return Keys.size(); }
  bool empty() const { return Keys.empty(); }
  void clear() { Keys.clear(); }
  void reserve(size_t n) { Keys.reserve(n); }
  void swap(DenseSet &other) { Keys.swap(other.Keys); }

  // DenseMapInfo's hashes depend on a per-process seed, so the order of iteration can differ
  // between runs.
  iterator begin() { return iterator(Keys.begin()); }
  iterator end() { return iterator(Keys.end()); }
  const_iterator begin() const { return const_iterator(Keys.begin()); }
  const_iterator end() const { return const_iterator(Keys.end()); }

private:
  Map Keys;
};

} // namespace yolt

#endif // YOLT_DENSESET_H
