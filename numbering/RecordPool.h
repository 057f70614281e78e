#ifndef QUOR_NUMBERING_RECORDPOOL_H
#define QUOR_NUMBERING_RECORDPOOL_H

#include "writer/InternalHeader.h"

#include "yolt/LargeAllocation.h"

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quor::bytecode::detail {

/// Records numbered by the order of their creation, each reachable from its
/// number in two loads. They live in chunks that never move, the first of
/// kFirstChunkSize records and each further one twice the one before, so
/// that a small table stays small and a large one is never copied.
template <class Record> class RecordPool {
  static_assert(std::is_trivially_destructible_v<Record>,
                "records are freed without being destroyed");

public:
  RecordPool() = default;
  RecordPool(const RecordPool &) = delete;
  RecordPool &operator=(const RecordPool &) = delete;
  ~RecordPool() { clear(); }

  template <class... Args> Record *create(Args &&...args) {
    auto [chunk, offset] = locate(numRecords);
    if (chunk == chunks.size()) {
      // Room for the pointer first, so that no chunk is lost if it fails.
      chunks.reserve(chunk + 1);
      chunks.push_back(static_cast<Record *>(
          yolt::allocateLarge(getChunkSize(chunk) * sizeof(Record), alignof(Record))));
    }
    Record *record =
        ::new (static_cast<void *>(chunks[chunk] + offset)) Record(std::forward<Args>(args)...);
    ++numRecords;
    return record;
  }

  Record &operator[](size_t index) const {
    assert(index < numRecords && "record not created");
    auto [chunk, offset] = locate(index);
    return chunks[chunk][offset];
  }
  size_t size() const { return numRecords; }

  /// Frees every record.
  void clear() {
    for (size_t chunk = 0; chunk != chunks.size(); ++chunk)
      yolt::deallocateLarge(chunks[chunk], getChunkSize(chunk) * sizeof(Record), alignof(Record));
    decltype(chunks)().swap(chunks);
    numRecords = 0;
  }

private:
  static constexpr size_t kFirstChunkSize = 64;

  static size_t getChunkSize(size_t chunk) { return kFirstChunkSize << chunk; }
  /// Chunk `c` starts at kFirstChunkSize * (2^c - 1).
  static std::pair<size_t, size_t> locate(size_t index) {
    size_t scaled = index / kFirstChunkSize + 1;
    size_t chunk = static_cast<size_t>(std::bit_width(scaled)) - 1;
    return {chunk, index - kFirstChunkSize * ((size_t(1) << chunk) - 1)};
  }

  std::vector<Record *> chunks;
  size_t numRecords = 0;
};

} // namespace quor::bytecode::detail

#endif
