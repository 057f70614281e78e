#ifndef QUOR_WRITER_STRINGSECTIONBUILDER_H
#define QUOR_WRITER_STRINGSECTIONBUILDER_H

#include "writer/InternalHeader.h"

#include "yolt/CachedHashStringRef.h"
#include "yolt/DenseMap.h"
#include "yolt/StringRef.h"

#include <cstdint>
#include <utility>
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
    positions.reserve(positions.size() + count);
    strings.reserve(strings.size() + count);
  }
  /// Starts loading what inserting `str` will read, so that a few
  /// insertions issued ahead of it overlap their cache misses.
  void prefetch(yolt::StringRef str) const { positions.prefetch(yolt::CachedHashStringRef(str)); }

  /// Frames the table as the string section of `parent`: the count, the sizes
  /// from the last string to the first, then each string NUL-terminated.
  void writeStringSection(EncodingEmitter &parent) const;

  size_t size() const { return strings.size(); }
  yolt::StringRef getString(uint64_t index) const { return strings[index].first.val(); }

private:
  uint64_t insertNew(yolt::StringRef str);

  /// The index of the most recent insertion, once there is one.
  uint64_t lastIndex = 0;
  /// Position in `strings` of each inserted string.
  yolt::DenseMap<yolt::CachedHashStringRef, uint32_t> positions;
  /// The strings in index order, each with its index.
  std::vector<std::pair<yolt::CachedHashStringRef, uint64_t>> strings;
};

} // namespace quor::bytecode::detail

#endif
