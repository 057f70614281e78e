//===- PointerCache.h - Small direct-mapped cache keyed by address -*- C++ -*-===//

#ifndef YOLT_POINTERCACHE_H
#define YOLT_POINTERCACHE_H

#include "yolt/Hashing.h"

#include <algorithm>
#include <vector>

namespace yolt {

/// Remembers a value for each of the keys used last, `NumSlots` at most,
/// each in the one slot its address hashes to, so that a lookup costs one
/// comparison and the whole cache stays in the processor's cache. It is the
/// front of a larger table: a key may be forgotten whenever another takes
/// its slot, and a miss says only that the table must be asked.
template <class T, unsigned NumSlots> class PointerCache {
public:
  PointerCache() : slots(NumSlots) {}

  void clear() { std::fill(slots.begin(), slots.end(), Slot()); }

  void insert(const void *key, const T &value) { slots[getSlot(key)] = {key, value}; }

  /// The value remembered for `key`, or null.
  const T *lookup(const void *key) const {
    const Slot &slot = slots[getSlot(key)];
    return key && slot.key == key ? &slot.value : nullptr;
  }

private:
  struct Slot {
    const void *key = nullptr;
    T value = T();
  };

  static unsigned getSlot(const void *key) {
    return static_cast<unsigned>(hashPointer(key) % NumSlots);
  }

  std::vector<Slot> slots;
};

} // namespace yolt

#endif // YOLT_POINTERCACHE_H
