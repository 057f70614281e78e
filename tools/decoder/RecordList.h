#ifndef QUOR_TOOLS_DECODER_RECORDLIST_H
#define QUOR_TOOLS_DECODER_RECORDLIST_H

#include <cstddef>
#include <vector>

namespace quor::tool {

/// A sequence of records that grows by whole blocks, so that adding to it
/// never moves what it holds: decoding never needs room for two copies of
/// its records, and only the last block has room to spare.
template <typename T> class RecordList {
public:
  size_t size() const { return count; }
  bool empty() const { return count == 0; }

  T &operator[](size_t index) { return blocks[index / kBlockSize][index % kBlockSize]; }
  const T &operator[](size_t index) const { return blocks[index / kBlockSize][index % kBlockSize]; }
  T &back() { return blocks.back().back(); }
  const T &back() const { return blocks.back().back(); }

  void push_back(const T &record) {
    if (count % kBlockSize == 0) {
      blocks.emplace_back();
      blocks.back().reserve(kBlockSize);
    }
    blocks.back().push_back(record);
    ++count;
  }
  void pop_back() {
    blocks.back().pop_back();
    if (blocks.back().empty())
      blocks.pop_back();
    --count;
  }

private:
  /// Small enough that a small file costs little: every list takes a whole
  /// block as soon as it holds one record.
  static constexpr size_t kBlockSize = 256;

  std::vector<std::vector<T>> blocks;
  size_t count = 0;
};

} // namespace quor::tool

#endif
