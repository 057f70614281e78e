//===- PointerCache.h - Small set-associative cache keyed by address -*- C++ -*-===//

#ifndef YOLT_POINTERCACHE_H
#define YOLT_POINTERCACHE_H

#include "yolt/Hashing.h"

#include <algorithm>
#include <vector>

namespace yolt {

/// Remembers a value for the keys inserted last, in `NumSets` sets of
/// `Ways` keys that the key's address picks, so that a lookup reads one set
/// and the whole cache stays in the processor's cache. A key is forgotten
/// once `Ways` later keys of its set have been inserted; with several ways,
/// the keys that a walk inserted a moment ago are all there even when some
/// of them share a set. It is the front of a larger table: a miss says only
/// that the table must be asked.
template <class T, unsigned NumSets, unsigned Ways = 1> class PointerCache {
public:
  static_assert((NumSets & (NumSets - 1)) == 0, "the set count must be a power of two");
  static_assert(Ways > 0, "a set holds at least one key");

  PointerCache() : sets(NumSets) {}

  void clear() { std::fill(sets.begin(), sets.end(), Set()); }

  /// Inserts `key`, which must not be null, as the newest key of its set.
  void insert(const void *key, const T &value) {
    Set &set = sets[getSet(key)];
    for (unsigned way = Ways - 1; way != 0; --way) {
      set.keys[way] = set.keys[way - 1];
      set.values[way] = set.values[way - 1];
    }
    set.keys[0] = key;
    set.values[0] = value;
  }

  /// The value remembered for `key`, or null.
  const T *lookup(const void *key) const {
    const Set &set = sets[getSet(key)];
    for (unsigned way = 0; way != Ways; ++way)
      if (set.keys[way] == key)
        return key ? &set.values[way] : nullptr;
    return nullptr;
  }

private:
  /// The keys newest first, then their values.
  struct Set {
    const void *keys[Ways] = {};
    T values[Ways] = {};
  };

  static unsigned getSet(const void *key) {
    return static_cast<unsigned>(hashPointer(key) & (NumSets - 1));
  }

  std::vector<Set> sets;
};

} // namespace yolt

#endif // YOLT_POINTERCACHE_H
