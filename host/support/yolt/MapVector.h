//===- MapVector.h - Map that iterates in insertion order -------*- C++ -*-===//

#ifndef YOLT_MAPVECTOR_H
#define YOLT_MAPVECTOR_H

#include "yolt/DenseMap.h"

#include <cassert>
#include <tuple>
#include <utility>
#include <vector>

namespace yolt {

/// A map whose entries sit in a vector in the order of their first insertion,
/// with a hash index from key to position. Iteration visits the entries in
/// that order, which is what output that depends on an order needs.
template <class K, class V, class Map = DenseMap<K, unsigned>> class MapVector {
  using Vector = std::vector<std::pair<K, V>>;

public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename Vector::iterator;
  using const_iterator = typename Vector::const_iterator;
  using reverse_iterator = typename Vector::reverse_iterator;
  using const_reverse_iterator = typename Vector::const_reverse_iterator;

  iterator begin() { return Entries.begin(); }
  iterator end() { return Entries.end(); }
  const_iterator begin() const { return Entries.begin(); }
  const_iterator end() const { return Entries.end(); }
  reverse_iterator rbegin() { return Entries.rbegin(); }
  reverse_iterator rend() { return Entries.rend(); }

  size_t size() const { return Entries.size(); }
  bool empty() const { return Entries.empty(); }
  void reserve(size_t n) {
    Index.reserve(n);
    Entries.reserve(n);
  }
  void clear() {
    Index.clear();
    Entries.clear();
  }

  std::pair<K, V> &front() { return Entries.front(); }
  const std::pair<K, V> &front() const { return Entries.front(); }
  std::pair<K, V> &back() { return Entries.back(); }
  const std::pair<K, V> &back() const { return Entries.back(); }

  /// The value of `key`, appending a default-constructed entry when absent.
  V &operator[](const K &key) { return try_emplace(key).first->second; }

  /// Appends `key` with a value built from `args` unless it is present; the
  /// flag tells whether it was appended.
  template <class... Args> std::pair<iterator, bool> try_emplace(const K &key, Args &&...args) {
    auto [slot, inserted] = Index.try_emplace(key, static_cast<unsigned>(Entries.size()));
    if (!inserted)
      return {Entries.begin() + slot->second, false};
    Entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                         std::forward_as_tuple(std::forward<Args>(args)...));
    return {Entries.end() - 1, true};
  }
  std::pair<iterator, bool> insert(const std::pair<K, V> &entry) {
    return try_emplace(entry.first, entry.second);
  }
  std::pair<iterator, bool> insert(std::pair<K, V> &&entry) {
    return try_emplace(entry.first, std::move(entry.second));
  }

  iterator find(const K &key) {
    auto slot = Index.find(key);
    return slot == Index.end() ? end() : Entries.begin() + slot->second;
  }
  const_iterator find(const K &key) const {
    auto slot = Index.find(key);
    return slot == Index.end() ? end() : Entries.begin() + slot->second;
  }
  size_t count(const K &key) const { return Index.count(key); }
  bool contains(const K &key) const { return Index.contains(key); }
  V lookup(const K &key) const {
    auto it = find(key);
    return it == end() ? V() : it->second;
  }

  /// Removes the last entry.
  void pop_back() {
    Index.erase(Entries.back().first);
    Entries.pop_back();
  }
  /// Removes `key`, keeping the order of the others; linear in the size.
  bool erase(const K &key) {
    auto slot = Index.find(key);
    if (slot == Index.end())
      return false;
    unsigned position = slot->second;
    Index.erase(slot);
    Entries.erase(Entries.begin() + position);
    for (auto &entry : Index)
      if (entry.second > position)
        --entry.second;
    return true;
  }

  /// Hands the entries over in order, leaving the map empty.
  Vector takeVector() {
    Index.clear();
    return std::move(Entries);
  }

private:
  Map Index;
  Vector Entries;
};

} // namespace yolt

#endif // YOLT_MAPVECTOR_H
