#ifndef QUOR_NUMBERING_ENTRYTABLE_H
#define QUOR_NUMBERING_ENTRYTABLE_H

#include "writer/InternalHeader.h"

#include "numbering/EntryIndex.h"
#include "numbering/EntryOrdering.h"
#include "numbering/NumberingRecords.h"
#include "numbering/RecordPool.h"
#include "yolt/PointerCache.h"

#include <cassert>
#include <cstdint>
#include <optional>

namespace quor::bytecode::detail {

/// The entry that a record numbers.
template <class T> T getEntryKey(const AttrTypeNumbering<T> &record) { return record.value; }
inline OperationName getEntryKey(const OpNameNumbering &record) { return record.name; }

/// One table of entries that the file lists once and refers to by number:
/// the attributes, the types or the operation names. It counts the
/// references to each entry, orders the table for compact output, answers
/// the number of an entry, and frees itself once the file is encoded.
///
/// `Key` is the IR handle of an entry; `Record` is created from it, gives it
/// back through `getEntryKey`, lives in the table's pool and never moves, and
/// has a `refCount`, a `number` and a `dialect`.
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
    auto [position, isNew] = index.insert(
        opaque, [&](uint32_t at) { return getEntryKey(records[at]) == key; },
        [&](uint32_t at) { return getEntryKey(records[at]).getAsOpaquePointer(); },
        [&] {
          records.create(key);
          return static_cast<uint32_t>(records.size() - 1);
        });
    Record *record = &records[position];
    if (!isNew)
      ++record->refCount;
    if constexpr (UseRecent)
      recent.insert(opaque, record);
    return {record, isNew, false};
  }

  /// The record of `key`, or null when it was never referenced.
  Record *find(Key key) const {
    const void *opaque = key.getAsOpaquePointer();
    if (Record *const *cached = recent.lookup(opaque))
      return *cached;
    uint32_t position =
        index.find(opaque, [&](uint32_t at) { return getEntryKey(records[at]) == key; });
    if (position == EntryIndex::kAbsent)
      return nullptr;
    Record *record = &records[position];
    recent.insert(opaque, record);
    return record;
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

  /// The entries in their final order, once `order` has run.
  ArrayRef<Record *> getEntries() const { return list; }

  /// Room for `count` entries without growing.
  void reserve(size_t count) {
    index.reserve(count,
                  [&](uint32_t at) { return getEntryKey(records[at]).getAsOpaquePointer(); });
  }
  /// Starts loading where the index keeps `key`.
  void prefetch(Key key) const { index.prefetch(key.getAsOpaquePointer()); }

  /// Puts the table in its final order and numbers the entries by position.
  void order() {
    // The pool holds the records in first-seen order; the list is made once,
    // at its final size.
    list.resize(records.size());
    for (size_t position = 0, e = records.size(); position != e; ++position)
      list[position] = &records[position];
    MutableArrayRef<Record *> ordered(list);
    referenceCountOrder(ordered);
    groupByDialectPerByte(ordered);
  }

  /// Frees every entry and the storage of the table.
  void reset() {
    // Swapping with empty containers frees their storage, which clearing
    // them would keep.
    index.clear();
    decltype(list)().swap(list);
    // The recent entries would point into the freed records.
    recent.clear();
    records.clear();
  }

private:
  /// Positions in `records`, which are the first-seen order.
  EntryIndex index;
  /// The records in their final order.
  LargeVector<Record *> list;
  RecordPool<Record> records;
  /// The entries referenced last, which most references are to.
  mutable yolt::PointerCache<Record *, 64> recent;
};

} // namespace quor::bytecode::detail

#endif
