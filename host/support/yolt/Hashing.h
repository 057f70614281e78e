//===- Hashing.h - Hash functions for strings, pointers, integers -*- C++ -*-===//

#ifndef YOLT_HASHING_H
#define YOLT_HASHING_H

#include "yolt/StringRef.h"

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
} // namespace detail

/// A fast 32-bit hash of the bytes of `s`: equal strings hash equally, and
/// every input byte influences every output bit.
uint32_t hashString(StringRef s);

/// Hashes the bytes at `data` as a 64-bit value.
uint64_t hashBytes(const void *data, size_t size);

inline size_t hashInteger(uint64_t value) {
  return detail::foldedMultiply(value ^ 0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL);
}

/// Pointers are aligned, so their low bits carry little; the multiply spreads
/// the significant bits over the low bits that index a table.
inline size_t hashPointer(const void *ptr) { return hashInteger(reinterpret_cast<uintptr_t>(ptr)); }

inline size_t hashCombine(size_t seed, size_t value) {
  return detail::foldedMultiply(seed ^ 0xa0761d6478bd642fULL, value ^ 0xe7037ed1a0b428dbULL);
}

} // namespace yolt

#endif // YOLT_HASHING_H
