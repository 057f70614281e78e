#ifndef QUOR_PARSER_OPERATIONNAMECACHE_H
#define QUOR_PARSER_OPERATIONNAMECACHE_H

#include "quor/IR/OperationName.h"
#include "quor/IR/Support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quor::detail {

/// The operation names of one parse by the quoted spelling that named them
/// in the text, so that the few names a file repeats are found by one
/// comparison of bytes instead of decoding the string and hashing it into
/// the context. A slot holds the last spelling that maps to it; the
/// spellings point into the text, which outlives the parse.
class OperationNameCache {
public:
  /// The name spelled `spelling`; null when none is cached.
  detail::OperationNameImpl *lookup(StringRef spelling) const {
    const Slot &slot = slots[getIndex(spelling)];
    if (slot.size != spelling.size() || std::memcmp(slot.text, spelling.data(), slot.size) != 0)
      return nullptr;
    return slot.impl;
  }
  void insert(StringRef spelling, OperationName name) {
    slots[getIndex(spelling)] = {spelling.data(), spelling.size(), name.getImpl()};
  }

private:
  static constexpr unsigned kIndexBits = 6;
  struct Slot {
    const char *text = nullptr;
    size_t size = 0;
    detail::OperationNameImpl *impl = nullptr;
  };

  /// Mixes the length with the bytes that follow the opening quote; a
  /// spelling is at least its two quotes.
  static unsigned getIndex(StringRef spelling) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, spelling.data() + 1, std::min<size_t>(sizeof(bytes), spelling.size() - 1));
    uint64_t hash = (bytes ^ (uint64_t(spelling.size()) << 56)) * 0x9E3779B97F4A7C15ull;
    return static_cast<unsigned>(hash >> (64 - kIndexBits));
  }

  std::array<Slot, 1u << kIndexBits> slots;
};

} // namespace quor::detail

#endif
