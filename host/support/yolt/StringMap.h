//===- StringMap.h - Map from owned strings to values -----------*- C++ -*-===//

#ifndef YOLT_STRINGMAP_H
#define YOLT_STRINGMAP_H

#include "yolt/DenseMap.h"
#include "yolt/IteratorAdaptor.h"
#include "yolt/StringRef.h"

#include <cassert>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace yolt {

/// One entry of a StringMap: a copy of the key and the value. Entries are
/// allocated one by one, so their address, and that of the value, is stable
/// until the entry is erased.
template <class V> class StringMapEntry {
public:
  template <class... Args>
  explicit StringMapEntry(StringRef key, Args &&...args)
      : Key(key.str()), second(std::forward<Args>(args)...) {}

  StringRef getKey() const { return Key; }
  StringRef first() const { return Key; }
  V &getValue() { return second; }
  const V &getValue() const { return second; }

private:
  std::string Key;

public:
  V second;
};

/// A hash map from strings to values that owns copies of its keys. Lookups
/// take any StringRef. Iteration follows no particular order.
template <class V> class StringMap {
  using Index = DenseMap<StringRef, StringMapEntry<V> *>;

  template <bool IsConst>
  using IndexIt =
      std::conditional_t<IsConst, typename Index::const_iterator, typename Index::iterator>;

  template <bool IsConst>
  class Iterator : public IteratorAdaptor<Iterator<IsConst>, IndexIt<IsConst>> {
    using Base = IteratorAdaptor<Iterator<IsConst>, IndexIt<IsConst>>;
    using Entry = std::conditional_t<IsConst, const StringMapEntry<V>, StringMapEntry<V>>;
    friend class StringMap;

  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = StringMapEntry<V>;
    using difference_type = ptrdiff_t;
    using pointer = Entry *;
    using reference = Entry &;

    Iterator() = default;
    template <bool WasConst>
    requires(IsConst && !WasConst) Iterator(const Iterator<WasConst> &other)
        : Base(other.getWrapped()) {}

    Entry &operator*() const { return *this->It->second; }
    Entry *operator->() const { return this->It->second; }

  private:
    explicit Iterator(IndexIt<IsConst> it) : Base(it) {}
  };

public:
  using value_type = StringMapEntry<V>;
  using mapped_type = V;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  StringMap() = default;
  StringMap(std::initializer_list<std::pair<StringRef, V>> list) {
    for (const auto &entry : list)
      insert(entry);
  }
  StringMap(const StringMap &other) {
    Entries.reserve(other.size());
    for (const auto &entry : other)
      try_emplace(entry.getKey(), entry.getValue());
  }
  StringMap(StringMap &&other) noexcept { Entries.swap(other.Entries); }
  ~StringMap() { clear(); }

  StringMap &operator=(const StringMap &other) {
    if (this != &other) {
      StringMap copy(other);
      Entries.swap(copy.Entries);
    }
    return *this;
  }
  StringMap &operator=(StringMap &&other) noexcept {
    if (this != &other) {
      clear();
      Entries.swap(other.Entries);
    }
    return *this;
  }

  iterator begin() { return iterator(Entries.begin()); }
  iterator end() { return iterator(Entries.end()); }
  const_iterator begin() const { return const_iterator(Entries.begin()); }
  const_iterator end() const { return const_iterator(Entries.end()); }

  unsigned size() const { return Entries.size(); }
  bool empty() const { return Entries.empty(); }

  iterator find(StringRef key) { return iterator(Entries.find(key)); }
  const_iterator find(StringRef key) const { return const_iterator(Entries.find(key)); }
  size_t count(StringRef key) const { return Entries.count(key); }
  bool contains(StringRef key) const { return Entries.contains(key); }

  /// The value of `key`, or a default-constructed value when it is absent.
  V lookup(StringRef key) const {
    auto it = Entries.find(key);
    return it == Entries.end() ? V() : it->second->second;
  }
  V &at(StringRef key) {
    auto it = Entries.find(key);
    assert(it != Entries.end() && "key not in map");
    return it->second->second;
  }
  const V &at(StringRef key) const {
    auto it = Entries.find(key);
    assert(it != Entries.end() && "key not in map");
    return it->second->second;
  }

  /// The value of `key`, inserting a default-constructed one when absent.
  V &operator[](StringRef key) { return try_emplace(key).first->second; }

  /// Inserts a copy of `key` with a value built from `args` unless the key is
  /// present; the flag tells whether it was inserted.
  template <class... Args> std::pair<iterator, bool> try_emplace(StringRef key, Args &&...args) {
    auto found = Entries.find(key);
    if (found != Entries.end())
      return {iterator(found), false};
    // The entry is owned here until the index holds it, in case the index
    // runs out of memory as it grows.
    auto entry = std::make_unique<StringMapEntry<V>>(key, std::forward<Args>(args)...);
    auto [it, inserted] = Entries.try_emplace(entry->getKey(), entry.get());
    assert(inserted);
    (void)inserted;
    entry.release();
    return {iterator(it), true};
  }
  std::pair<iterator, bool> insert(const std::pair<StringRef, V> &entry) {
    return try_emplace(entry.first, entry.second);
  }
  std::pair<iterator, bool> insert(std::pair<StringRef, V> &&entry) {
    return try_emplace(entry.first, std::move(entry.second));
  }
  template <class M> std::pair<iterator, bool> insert_or_assign(StringRef key, M &&value) {
    auto result = try_emplace(key, std::forward<M>(value));
    if (!result.second)
      result.first->second = std::forward<M>(value);
    return result;
  }

  bool erase(StringRef key) {
    auto it = Entries.find(key);
    if (it == Entries.end())
      return false;
    erase(iterator(it));
    return true;
  }
  void erase(iterator it) {
    StringMapEntry<V> *entry = it.getWrapped()->second;
    Entries.erase(it.getWrapped());
    delete entry;
  }

  void clear() {
    for (auto &slot : Entries)
      delete slot.second;
    Entries.clear();
  }

private:
  Index Entries;
};

} // namespace yolt

#endif // YOLT_STRINGMAP_H
