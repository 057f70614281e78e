#ifndef QUOR_SHARED_GENERATORS_SPLITMIX64_H
#define QUOR_SHARED_GENERATORS_SPLITMIX64_H

#include <cstdint>

namespace quor::gen {

/// A small, fast pseudo-random generator whose sequence depends only on its
/// seed, so generated IR is the same on every machine and every run.
class SplitMix64 {
public:
  explicit SplitMix64(uint64_t seed) : state(seed) {}

  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  /// A number in [0, bound); `bound` must not be 0. The slight bias of the
  /// modulo does not matter for IR shapes.
  uint64_t below(uint64_t bound) { return next() % bound; }

  /// True with probability 1 / `oneIn`.
  bool oneIn(uint64_t oneIn) { return below(oneIn) == 0; }

private:
  uint64_t state;
};

} // namespace quor::gen

#endif
