//===- Hashing.cpp - Hash functions ---------------------------------------===//

#include "yolt/Hashing.h"

#include <sys/random.h>

#include <chrono>
#include <cstring>

using namespace yolt;

std::atomic<uint64_t> detail::HashSeed{0};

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

/// Installs `seed` unless another thread installed one first; returns the
/// seed in use.
uint64_t installSeed(uint64_t seed) {
  uint64_t expected = 0;
  if (detail::HashSeed.compare_exchange_strong(expected, seed, std::memory_order_relaxed))
    return seed;
  return expected;
}
} // namespace

uint64_t detail::initHashSeed() {
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof(seed), GRND_NONBLOCK) != sizeof(seed)) {
    // Without the kernel's generator the clock and an address still make the
    // seed differ from run to run.
    seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           reinterpret_cast<uintptr_t>(&seed);
    seed = foldedMultiply(seed ^ Secret0, Secret1);
  }
  return installSeed(seed ? seed : Secret2);
}

bool yolt::seedHashingForTesting(uint64_t seed) { return seed != 0 && installSeed(seed) == seed; }

uint64_t detail::hashBytesWithSeed(const void *data, size_t size, uint64_t seed) {
  // Every multiply takes a seeded operand on both sides: a product with a
  // known factor could be forced to zero by the input, which would erase
  // what came before whatever the seed.
  const uint64_t key0 = seed ^ Secret0;
  const uint64_t key1 = std::rotl(seed, 21) ^ Secret1;
  const uint64_t key2 = std::rotl(seed, 42) ^ Secret2;
  const auto *p = static_cast<const unsigned char *>(data);
  uint64_t state = key0 ^ foldedMultiply(size ^ key2, key1);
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
      uint64_t lane1 = state, lane2 = state;
      do {
        state = foldedMultiply(read64(p) ^ key1, read64(p + 8) ^ state);
        lane1 = foldedMultiply(read64(p + 16) ^ key2, read64(p + 24) ^ lane1);
        lane2 = foldedMultiply(read64(p + 32) ^ key0, read64(p + 40) ^ lane2);
        p += 48;
        rest -= 48;
      } while (rest > 48);
      state ^= lane1 ^ lane2;
    }
    while (rest > 16) {
      state = foldedMultiply(read64(p) ^ key1, read64(p + 8) ^ state);
      p += 16;
      rest -= 16;
    }
    // The last 16 bytes of the input, overlapping what came before.
    a = read64(p + rest - 16);
    b = read64(p + rest - 8);
  }
  a ^= key1;
  b ^= state;
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  a = static_cast<uint64_t>(product);
  b = static_cast<uint64_t>(product >> 64);
  return foldedMultiply(a ^ key0 ^ size, b ^ key1);
}

uint32_t yolt::hashString(StringRef s) {
  uint64_t h = hashBytes(s.data(), s.size());
  return static_cast<uint32_t>(h ^ (h >> 32));
}
