#ifndef QUOR_PARSER_SHORTSPELLINGCACHE_H
#define QUOR_PARSER_SHORTSPELLINGCACHE_H

#include "quor/IR/Support.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quor::detail {

/// What a parse made of short spellings it met (the keyword `i32`, the
/// attribute name `align`), keyed by their bytes packed into a number, so
/// that a repeated spelling is found without hashing a string or asking the
/// context. Spellings of one to eight bytes are kept; a slot holds the last
/// spelling that maps to it. `T` is a nullable handle, null meaning absent.
template <class T, unsigned IndexBits = 8> class ShortSpellingCache {
public:
  /// What is cached for `spelling`; null when there is none.
  T lookup(StringRef spelling) const {
    uint64_t key = getKey(spelling);
    const Slot &slot = slots[getIndex(key)];
    return key != 0 && slot.key == key ? slot.value : T();
  }
  void insert(StringRef spelling, T value) {
    if (uint64_t key = getKey(spelling))
      slots[getIndex(key)] = {key, value};
  }

private:
  struct Slot {
    uint64_t key = 0;
    T value;
  };

  /// The bytes of `spelling` packed into a number; 0, which no spelling
  /// without NUL bytes packs to, when it is empty or longer than eight
  /// bytes.
  static uint64_t getKey(StringRef spelling) {
    uint64_t key = 0;
    if (!spelling.empty() && spelling.size() <= sizeof(key))
      std::memcpy(&key, spelling.data(), spelling.size());
    return key;
  }
  static unsigned getIndex(uint64_t key) {
    return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ull) >> (64 - IndexBits));
  }

  std::array<Slot, 1u << IndexBits> slots;
};

} // namespace quor::detail

#endif
