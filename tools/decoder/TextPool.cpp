#include "TextPool.h"

#include <cstring>

namespace quor::tool {

namespace {
constexpr size_t kBlockSize = 1 << 20;
/// Longer pieces get a block of their own, so that no block ends in much
/// unused room.
constexpr size_t kMaxSharedPiece = kBlockSize / 16;
} // namespace

std::string_view TextPool::store(std::string_view text) {
  if (text.empty())
    return "";
  if (text.size() > kMaxSharedPiece) {
    blocks.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    std::memcpy(blocks.back().get(), text.data(), text.size());
    return {blocks.back().get(), text.size()};
  }
  if (text.size() > left) {
    blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    current = blocks.back().get();
    left = kBlockSize;
  }
  std::memcpy(current, text.data(), text.size());
  std::string_view stored(current, text.size());
  current += text.size();
  left -= text.size();
  return stored;
}

} // namespace quor::tool
