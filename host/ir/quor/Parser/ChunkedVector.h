#ifndef QUOR_PARSER_CHUNKEDVECTOR_H
#define QUOR_PARSER_CHUNKEDVECTOR_H

#include <cstddef>
#include <memory>
#include <vector>

namespace quor::detail {

/// A list of plain records that only grows, indexed by position, in chunks
/// of a fixed size. Growing never moves a record nor holds an old and a new
/// copy at once, so the memory of a list of millions of records stays within
/// one chunk of what it holds.
template <class T, unsigned ChunkBits = 12> class ChunkedVector {
public:
  static constexpr size_t kChunkSize = size_t(1) << ChunkBits;

  size_t size() const { return count; }

  T &operator[](size_t index) { return chunks[index >> ChunkBits][index & (kChunkSize - 1)]; }
  const T &operator[](size_t index) const {
    return chunks[index >> ChunkBits][index & (kChunkSize - 1)];
  }

  /// Appends `record`; returns a reference to it.
  T &push_back(const T &record) {
    if ((count & (kChunkSize - 1)) == 0)
      chunks.push_back(std::make_unique_for_overwrite<T[]>(kChunkSize));
    T &slot = chunks.back()[count & (kChunkSize - 1)];
    slot = record;
    ++count;
    return slot;
  }

private:
  std::vector<std::unique_ptr<T[]>> chunks;
  size_t count = 0;
};

} // namespace quor::detail

#endif
