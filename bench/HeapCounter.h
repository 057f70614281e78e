#ifndef QUOR_BENCH_HEAPCOUNTER_H
#define QUOR_BENCH_HEAPCOUNTER_H

#include <cstdint>

namespace quor::bench {

/// Measures the heap that the code run during its lifetime allocates on top
/// of what was allocated before: the highest net number of bytes held at any
/// moment, and the number of allocations. The benchmark binary replaces the
/// global allocation functions so that they report here; outside a counter
/// they only pay one test of a flag. Counters do not nest and are for one
/// thread.
class HeapCounter {
public:
  HeapCounter();
  ~HeapCounter();
  HeapCounter(const HeapCounter &) = delete;
  HeapCounter &operator=(const HeapCounter &) = delete;

  /// The peak of bytes allocated minus bytes freed since construction; frees
  /// of older blocks can only lower it.
  uint64_t getPeakBytes() const;
  uint64_t getNumAllocations() const;
};

} // namespace quor::bench

#endif
