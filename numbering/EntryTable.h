#ifndef QUOR_NUMBERING_ENTRYTABLE_H
#define QUOR_NUMBERING_ENTRYTABLE_H

#include "writer/InternalHeader.h"

#include "numbering/EntryOrdering.h"
#include "numbering/NumberingRecords.h"
#include "yolt/Allocator.h"
#include "yolt/DenseMap.h"
#include "yolt/PointerCache.h"

#include <cassert>
#include <optional>
#include <utility>

namespace quor::bytecode::detail {

/// One table of entries that the file lists once and refers to by number:
/// the attributes, the types or the operation names. It counts the
/// references to each entry, orders the table for compact output, answers
/// the number of an entry, and frees itself once the file is encoded.
///
/// `Key` is the IR handle of an entry; `Record` is created from it, lives in
/// the table's arena and never moves, and has a `refCount`, a `number` and a
/// `dialect`.
template <class Key, class Record> class EntryTable {
public:
  /// What one reference found.
  struct Reference {
    Record *record;
    /// Whether the reference is the first, which appended the record.
    bool isNew;
    /// Whether the entries referenced a moment ago answered it.
    bool wasRecent;
  };

  /// Records one reference to `key`. `UseRecent` lets the entries
  /// referenced a moment ago answer first; it is off for keys that rarely
  /// repeat, which would only push the shared entries out of them.
  template <bool UseRecent = true> Reference reference(Key key) {
    const void *opaque = key.getAsOpaquePointer();
    if constexpr (UseRecent) {
      if (Record *const *cached = recent.lookup(opaque)) {
        ++(*cached)->refCount;
        return {*cached, false, true};
      }
    }
    auto [it, inserted] = map.try_emplace(key, nullptr);
    if (!inserted) {
      ++it->second->refCount;
      if constexpr (UseRecent)
        recent.insert(opaque, it->second);
      return {it->second, false, false};
    }
    Record *record = allocator.create(key);
    it->second = record;
    list.push_back(record);
    if constexpr (UseRecent)
      recent.insert(opaque, record);
    return {record, true, false};
  }

  /// The record of `key`, or null when it was never referenced.
  Record *find(Key key) const {
    const void *opaque = key.getAsOpaquePointer();
    if (Record *const *cached = recent.lookup(opaque))
      return *cached;
    auto it = map.find(key);
    if (it == map.end())
      return nullptr;
    recent.insert(opaque, it->second);
    return it->second;
  }
  std::optional<unsigned> lookupNumber(Key key) const {
    if (Record *record = find(key))
      return record->number;
    return std::nullopt;
  }
  /// The number of an entry that was referenced.
  unsigned getNumber(Key key) const {
    Record *record = find(key);
    assert(record && "entry not numbered");
    return record->number;
  }

  /// First-seen order while numbering; the final order after `order`.
  ArrayRef<Record *> getEntries() const { return list; }

  /// Room for `count` entries without growing.
  void reserve(size_t count) {
    map.reserve(count);
    list.reserve(count);
  }
  /// Starts loading where the map keeps `key`.
  void prefetch(Key key) const { map.prefetch(key); }

  /// Puts the table in its final order and numbers the entries by position.
  void order() {
    MutableArrayRef<Record *> records(list);
    referenceCountOrder(records);
    groupByDialectPerByte(records);
  }

  /// Frees every entry and the storage of the table.
  void reset() {
    // Swapping with empty containers frees their storage, which clearing
    // them would keep.
    decltype(map)().swap(map);
    decltype(list)().swap(list);
    // The recent entries would point into the freed records.
    recent.clear();
    allocator.DestroyAll();
  }

private:
  yolt::DenseMap<Key, Record *> map;
  LargeVector<Record *> list;
  yolt::SpecificBumpPtrAllocator<Record> allocator;
  /// The entries referenced last, which most references are to.
  mutable yolt::PointerCache<Record *, 64> recent;
};

} // namespace quor::bytecode::detail

#endif
