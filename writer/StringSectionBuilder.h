#ifndef QUOR_WRITER_STRINGSECTIONBUILDER_H
#define QUOR_WRITER_STRINGSECTIONBUILDER_H

#include "writer/InternalHeader.h"

#include "yolt/CachedHashStringRef.h"
#include "yolt/LargeAllocation.h"
#include "yolt/Prefetch.h"
#include "yolt/StringRef.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::bytecode::detail {

class EncodingEmitter;

/// The string table of a bytecode file: each distinct string once, indexed in
/// order of first insertion. Strings are referenced, not copied, and must stay
/// alive until the section has been written.
class StringSectionBuilder {
public:
  /// The index of `str`, assigning the next one on first insertion.
  uint64_t insert(yolt::StringRef str);
  /// Makes room for `count` more strings, so that inserting them does not
  /// grow the table step by step.
  void reserve(size_t count) {
    if (2 * (strings.size() + count) > slots.size())
      grow(std::bit_ceil(2 * (strings.size() + count)));
    strings.reserve(strings.size() + count);
  }
  /// Starts loading what inserting `str` will read, so that a few
  /// insertions issued ahead of it overlap their cache misses.
  void prefetch(yolt::StringRef str) const {
    if (!slots.empty())
      yolt::prefetch(&slots[getHome(yolt::CachedHashStringRef(str).hash())]);
  }

  /// Frames the table as the string section of `parent`: the count, the sizes
  /// from the last string to the first, then each string NUL-terminated.
  void writeStringSection(EncodingEmitter &parent) const;

  size_t size() const { return strings.size(); }
  yolt::StringRef getString(uint64_t index) const { return strings[index].val(); }

private:
  uint64_t insertNew(yolt::StringRef str);
  /// Rebuilds the index in `numSlots` slots, a power of two.
  void grow(size_t numSlots);
  /// The slot at which a probe for `hash` starts.
  size_t getHome(uint32_t hash) const {
    return static_cast<size_t>((uint64_t(hash) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
  }

  /// A slot of the index of the strings: open addressing with linear
  /// probing, at most half full, each slot 8 bytes, so that a table of
  /// millions of strings stays small. The hash lets a probe pass other
  /// strings without reading them.
  struct Slot {
    uint32_t hash = 0;
    /// Zero for an empty slot.
    uint32_t positionPlusOne = 0;
  };

  /// The index of the most recent insertion, once there is one.
  uint64_t lastIndex = 0;
  std::vector<Slot, yolt::LargeAllocator<Slot>> slots;
  size_t mask = 0;
  /// The strings in index order.
  std::vector<yolt::CachedHashStringRef> strings;
};

} // namespace quor::bytecode::detail

#endif
