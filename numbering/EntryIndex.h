#ifndef QUOR_NUMBERING_ENTRYINDEX_H
#define QUOR_NUMBERING_ENTRYINDEX_H

#include "writer/InternalHeader.h"

#include "numbering/NumberingRecords.h"
#include "yolt/Hashing.h"
#include "yolt/Prefetch.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace quor::bytecode::detail {

/// Finds the position of an entry by the address of its storage: open
/// addressing with linear probing, at most three quarters full.
///
/// A context allocates storage in the order in which it creates it, and the
/// IR refers to its entries mostly in that order too, so the entries met one
/// after another lie close together. The index keeps that locality: each
/// 4 KiB page of storage has a run of slots of its own, placed by a hash of
/// the page, in which the entries keep the order of their addresses. A probe
/// then lands next to the last few, in memory already loaded, instead of at
/// a random place of a table far larger than the cache.
///
/// A slot holds the low half of the address and the position, which the
/// caller confirms: addresses 4 GiB apart share a low half.
class EntryIndex {
public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  /// The position of `key`, or kAbsent. `isAt(position)` tells whether the
  /// entry at `position` is `key`.
  template <class IsAtFn> uint32_t find(const void *key, IsAtFn isAt) const {
    if (slots.empty())
      return kAbsent;
    uint32_t tag = getTag(key);
    for (size_t index = getHome(key);; index = (index + 1) & mask) {
      const Slot &slot = slots[index];
      if (!slot.positionPlusOne)
        return kAbsent;
      if (slot.tag == tag && isAt(slot.positionPlusOne - 1))
        return slot.positionPlusOne - 1;
    }
  }

  /// The position of `key`, and false; or, when it is absent, the position
  /// that `create()` returns for it, which it records, and true. Positions
  /// are given in order from 0, so `create()` returns the number of entries
  /// before it.
  /// `keyAt(position)` is the address of the entry at a recorded position,
  /// read when the index grows.
  template <class IsAtFn, class KeyAtFn, class CreateFn>
  std::pair<uint32_t, bool> insert(const void *key, IsAtFn isAt, KeyAtFn keyAt, CreateFn create) {
    if (!fits(numEntries + 1))
      grow(std::max(kMinSlots, 2 * slots.size()), keyAt);
    uint32_t tag = getTag(key);
    size_t index = getHome(key);
    for (;; index = (index + 1) & mask) {
      const Slot &slot = slots[index];
      if (!slot.positionPlusOne)
        break;
      if (slot.tag == tag && isAt(slot.positionPlusOne - 1))
        return {slot.positionPlusOne - 1, false};
    }
    // Recorded only once created, so that a failure leaves no dangling slot.
    uint32_t position = create();
    assert(position == numEntries && "positions are given in order");
    slots[index] = {tag, position + 1};
    ++numEntries;
    return {position, true};
  }

  /// Room for `count` entries without growing.
  template <class KeyAtFn> void reserve(size_t count, KeyAtFn keyAt) {
    if (!fits(count))
      grow(std::max(kMinSlots, std::bit_ceil(count + count / 3 + 1)), keyAt);
  }

  /// Starts loading the slot at which a probe for `key` starts.
  void prefetch(const void *key) const {
    if (!slots.empty())
      yolt::prefetch(&slots[getHome(key)]);
  }

  /// Frees the slots.
  void clear() {
    decltype(slots)().swap(slots);
    mask = 0;
    numEntries = 0;
  }

private:
  struct Slot {
    uint32_t tag = 0;
    /// Zero for an empty slot.
    uint32_t positionPlusOne = 0;
  };

  static constexpr unsigned kPageBits = 12;
  /// Storage is at least 8-byte aligned and rarely smaller than 16 bytes.
  static constexpr unsigned kGranuleBits = 4;
  static constexpr unsigned kSlotsPerPageBits = kPageBits - kGranuleBits;
  static constexpr size_t kMinSlots = 64;

  static uint32_t getTag(const void *key) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
  }
  /// The page picks the run by a seeded hash, so that no allocation pattern
  /// piles pages onto one run; the offset in the page picks the slot in it.
  size_t getHome(const void *key) const {
    uintptr_t address = reinterpret_cast<uintptr_t>(key);
    size_t page = yolt::hashInteger(address >> kPageBits);
    size_t offset = (address >> kGranuleBits) & ((size_t(1) << kSlotsPerPageBits) - 1);
    return ((page << kSlotsPerPageBits) | offset) & mask;
  }

  bool fits(size_t count) const { return 4 * count <= 3 * slots.size(); }
  /// Rebuilds the index in `numSlots` slots, a power of two, from the
  /// positions in order, whose entries mostly follow one another in memory.
  template <class KeyAtFn> void grow(size_t numSlots, KeyAtFn keyAt) {
    size_t numPositions = numEntries;
    LargeVector<Slot>(numSlots).swap(slots);
    mask = numSlots - 1;
    for (size_t position = 0; position != numPositions; ++position) {
      const void *key = keyAt(static_cast<uint32_t>(position));
      size_t index = getHome(key);
      while (slots[index].positionPlusOne)
        index = (index + 1) & mask;
      slots[index] = {getTag(key), static_cast<uint32_t>(position + 1)};
    }
  }

  LargeVector<Slot> slots;
  size_t mask = 0;
  size_t numEntries = 0;
};

} // namespace quor::bytecode::detail

#endif
