#ifndef QUOR_WRITER_RECENTCACHE_H
#define QUOR_WRITER_RECENTCACHE_H

#include "writer/InternalHeader.h"

#include "yolt/Hashing.h"

#include <algorithm>
#include <vector>

namespace quor::bytecode::detail {

/// Remembers a value for the keys inserted last, in sets of four that the
/// key's address picks, so that a lookup reads one set and the whole cache
/// stays in the processor's cache. A key is forgotten only once four later
/// keys of its set have been inserted, so the keys that a walk inserted a
/// moment ago are all there even when many of them share a set. It is the
/// front of a larger table: a miss says only that the table must be asked.
template <class T, unsigned NumSets> class RecentCache {
public:
  static_assert((NumSets & (NumSets - 1)) == 0, "the set count must be a power of two");

  RecentCache() : sets(NumSets) {}

  void clear() { std::fill(sets.begin(), sets.end(), Set()); }

  /// Inserts `key`, which must not be null, as the newest key of its set.
  void insert(const void *key, const T &value) {
    Set &set = sets[getSet(key)];
    for (unsigned way = kWays - 1; way != 0; --way) {
      set.keys[way] = set.keys[way - 1];
      set.values[way] = set.values[way - 1];
    }
    set.keys[0] = key;
    set.values[0] = value;
  }

  /// The value remembered for `key`, or null.
  const T *lookup(const void *key) const {
    const Set &set = sets[getSet(key)];
    for (unsigned way = 0; way != kWays; ++way)
      if (set.keys[way] == key)
        return key ? &set.values[way] : nullptr;
    return nullptr;
  }

private:
  static constexpr unsigned kWays = 4;
  /// The keys newest first, then their values.
  struct Set {
    const void *keys[kWays] = {};
    T values[kWays] = {};
  };

  static unsigned getSet(const void *key) {
    return static_cast<unsigned>(yolt::hashPointer(key) & (NumSets - 1));
  }

  std::vector<Set> sets;
};

} // namespace quor::bytecode::detail

#endif
