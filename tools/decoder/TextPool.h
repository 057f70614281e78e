#ifndef QUOR_TOOLS_DECODER_TEXTPOOL_H
#define QUOR_TOOLS_DECODER_TEXTPOOL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quor::tool {

/// Text kept in place for as long as the pool lives, packed into large
/// blocks: no allocation and no string header per piece, and no block ever
/// moves, so the views it hands out stay valid.
class TextPool {
public:
  /// A copy of `text` in the pool.
  std::string_view store(std::string_view text);

private:
  std::vector<std::unique_ptr<char[]>> blocks;
  char *current = nullptr;
  size_t left = 0;
};

/// A view into a TextPool that may be absent, used as an optional string
/// view would be but in twelve bytes, for the per-entry records. Pieces
/// are shorter than 4 GiB.
class PooledText {
public:
  PooledText() = default;
  explicit PooledText(std::string_view text)
      : data(text.data()), size(static_cast<uint32_t>(text.size())) {}

  explicit operator bool() const { return data != nullptr; }
  bool has_value() const { return data != nullptr; }
  std::string_view operator*() const { return {data, size}; }
  void reset() { data = nullptr; }

private:
  const char *data = nullptr;
  uint32_t size = 0;
} __attribute__((packed));

} // namespace quor::tool

#endif
