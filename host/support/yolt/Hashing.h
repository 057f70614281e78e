//===- Hashing.h - Hash functions for strings, pointers, integers -*- C++ -*-===//

#ifndef YOLT_HASHING_H
#define YOLT_HASHING_H

#include "yolt/StringRef.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace yolt {

namespace detail {
/// The 128-bit product of `a` and `b` with its halves folded together: the
/// mixing step of every hash here.
inline uint64_t foldedMultiply(uint64_t a, uint64_t b) {
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

/// The key of every hash in this process: zero until the first hash, then a
/// random nonzero value that never changes. Tables keyed by input data thus
/// spread their keys in a way that an input cannot predict, and so cannot
/// force collisions.
extern std::atomic<uint64_t> HashSeed;
/// Picks the seed on first use; every thread sees the same one.
uint64_t initHashSeed();
inline uint64_t hashSeed() {
  uint64_t seed = HashSeed.load(std::memory_order_relaxed);
  return seed ? seed : initHashSeed();
}

/// hashBytes under an explicit seed.
uint64_t hashBytesWithSeed(const void *data, size_t size, uint64_t seed);
} // namespace detail

/// Fixes the seed of this process's hashes, for tests that compare runs under
/// chosen seeds. It must come before the first hash: it returns whether
/// `seed` (nonzero) is the seed in use afterwards.
bool seedHashingForTesting(uint64_t seed);

/// A fast 32-bit hash of the bytes of `s`: equal strings hash equally, and
/// every input byte influences every output bit.
uint32_t hashString(StringRef s);

/// Hashes the bytes at `data` as a 64-bit value.
inline uint64_t hashBytes(const void *data, size_t size) {
  return detail::hashBytesWithSeed(data, size, detail::hashSeed());
}

inline size_t hashInteger(uint64_t value) {
  uint64_t seed = detail::hashSeed();
  return detail::foldedMultiply(value ^ seed, std::rotl(seed, 29) ^ 0xbf58476d1ce4e5b9ULL);
}

/// Pointers are aligned, so their low bits carry little; the multiply spreads
/// the significant bits over the low bits that index a table.
inline size_t hashPointer(const void *ptr) { return hashInteger(reinterpret_cast<uintptr_t>(ptr)); }

inline size_t hashCombine(size_t seed, size_t value) {
  uint64_t key = detail::hashSeed();
  return detail::foldedMultiply(seed ^ key ^ 0xa0761d6478bd642fULL,
                                value ^ std::rotl(key, 17) ^ 0xe7037ed1a0b428dbULL);
}

} // namespace yolt

#endif // YOLT_HASHING_H
