#ifndef QUOR_TESTS_RELIABILITY_BYTESOURCE_H
#define QUOR_TESTS_RELIABILITY_BYTESOURCE_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quor::reliability {

/// Choices drawn from a fixed byte string, as a fuzzer hands it over. Once
/// the bytes run out every choice is 0, so any input, the empty one
/// included, describes one finite outcome.
class ByteSource {
public:
  explicit ByteSource(std::span<const uint8_t> bytes) : bytes(bytes) {}

  uint8_t byte() { return position < bytes.size() ? bytes[position++] : 0; }
  bool exhausted() const { return position >= bytes.size(); }

  /// A number below `bound` (which must be at least 1).
  uint64_t below(uint64_t bound) {
    uint64_t value = 0;
    for (uint64_t range = 1; range < bound && range < (uint64_t(1) << 56); range <<= 8)
      value = (value << 8) | byte();
    return value % bound;
  }
  /// A number from `lo` to `hi`, both included.
  int64_t between(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(below(static_cast<uint64_t>(hi - lo) + 1));
  }
  /// True about `percent` times in a hundred.
  bool chance(unsigned percent) { return below(100) < percent; }
  uint64_t word() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
      value = (value << 8) | byte();
    return value;
  }
  /// Up to `maxSize` bytes of any value.
  std::string text(size_t maxSize) {
    std::string result(below(maxSize + 1), '\0');
    for (char &c : result)
      c = static_cast<char>(byte());
    return result;
  }

private:
  std::span<const uint8_t> bytes;
  size_t position = 0;
};

} // namespace quor::reliability

#endif
