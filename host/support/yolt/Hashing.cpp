//===- Hashing.cpp - Hash functions ---------------------------------------===//

#include "yolt/Hashing.h"

#include <cstring>

using namespace yolt;

namespace {
constexpr uint64_t Secret0 = 0xa0761d6478bd642fULL;
constexpr uint64_t Secret1 = 0xe7037ed1a0b428dbULL;
constexpr uint64_t Secret2 = 0x8ebc6af09c88c6e3ULL;

uint64_t read64(const unsigned char *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
uint64_t read32(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
} // namespace

uint64_t yolt::hashBytes(const void *data, size_t size) {
  const auto *p = static_cast<const unsigned char *>(data);
  uint64_t seed = Secret0 ^ detail::foldedMultiply(size ^ Secret2, Secret1);
  uint64_t a, b;
  if (size <= 16) {
    if (size >= 4) {
      // Two overlapping pairs of 4-byte reads cover 4 to 16 bytes.
      size_t mid = (size >> 3) << 2;
      a = (read32(p) << 32) | read32(p + mid);
      b = (read32(p + size - 4) << 32) | read32(p + size - 4 - mid);
    } else if (size > 0) {
      a = (uint64_t(p[0]) << 16) | (uint64_t(p[size >> 1]) << 8) | p[size - 1];
      b = 0;
    } else {
      a = b = 0;
    }
  } else {
    size_t rest = size;
    if (rest > 48) {
      // Three independent lanes keep the multipliers busy on long strings.
      uint64_t lane1 = seed, lane2 = seed;
      do {
        seed = detail::foldedMultiply(read64(p) ^ Secret1, read64(p + 8) ^ seed);
        lane1 = detail::foldedMultiply(read64(p + 16) ^ Secret2, read64(p + 24) ^ lane1);
        lane2 = detail::foldedMultiply(read64(p + 32) ^ Secret0, read64(p + 40) ^ lane2);
        p += 48;
        rest -= 48;
      } while (rest > 48);
      seed ^= lane1 ^ lane2;
    }
    while (rest > 16) {
      seed = detail::foldedMultiply(read64(p) ^ Secret1, read64(p + 8) ^ seed);
      p += 16;
      rest -= 16;
    }
    // The last 16 bytes of the input, overlapping what came before.
    a = read64(p + rest - 16);
    b = read64(p + rest - 8);
  }
  a ^= Secret1;
  b ^= seed;
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  a = static_cast<uint64_t>(product);
  b = static_cast<uint64_t>(product >> 64);
  return detail::foldedMultiply(a ^ Secret0 ^ size, b ^ Secret1);
}

uint32_t yolt::hashString(StringRef s) {
  uint64_t h = hashBytes(s.data(), s.size());
  return static_cast<uint32_t>(h ^ (h >> 32));
}
