#ifndef QUOR_TESTS_HELPERS_RECORDINGOSTREAM_H
#define QUOR_TESTS_HELPERS_RECORDINGOSTREAM_H

#include "yolt/raw_ostream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::test {

/// An unbuffered output stream that keeps every byte and every call, so that
/// a test can see what reached the sink, in which pieces and from where, and
/// that a failed write touched nothing.
class RecordingOstream final : public yolt::raw_ostream {
public:
  /// One call of the write operation.
  struct Write {
    /// The address the bytes were taken from, which tells referenced bytes
    /// from copied ones.
    const char *source;
    /// Where the bytes start in `bytes`.
    size_t offset;
    size_t size;
  };

  RecordingOstream() : yolt::raw_ostream(/*unbuffered=*/true) {}

  void reserveExtraSpace(uint64_t extraSize) override { reservations.push_back(extraSize); }

  /// The bytes of each write, in order.
  std::vector<std::vector<uint8_t>> getChunks() const {
    std::vector<std::vector<uint8_t>> chunks;
    for (const Write &write : writes)
      chunks.emplace_back(bytes.begin() + write.offset, bytes.begin() + write.offset + write.size);
    return chunks;
  }

  /// Calls of the write and reserve operations together.
  size_t getNumCalls() const { return writes.size() + reservations.size(); }

  std::vector<uint8_t> bytes;
  std::vector<uint64_t> reservations;
  std::vector<Write> writes;

private:
  void write_impl(const char *ptr, size_t size) override {
    writes.push_back({ptr, bytes.size(), size});
    bytes.insert(bytes.end(), ptr, ptr + size);
  }
  uint64_t current_pos() const override { return bytes.size(); }
};

} // namespace quor::test

#endif
