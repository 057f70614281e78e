#ifndef QUOR_BENCH_BENCHMARKSUPPORT_H
#define QUOR_BENCH_BENCHMARKSUPPORT_H

#include "GeneratedInput.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace quor::bench {

/// The producer text of every file the benchmarks write.
inline constexpr const char *kProducer = "quor-bench";

/// The input of `shape` and `n`; null, with the benchmark skipped, when it
/// cannot be generated.
inline GeneratedInput *prepare(benchmark::State &state, gen::Shape shape, uint64_t n) {
  GeneratedInput *input = GeneratedInput::get(shape, n);
  if (!input)
    state.SkipWithError("the IR could not be generated");
  return input;
}

/// Counts `n` operations per iteration, for the per-operation figures.
inline void countOperations(benchmark::State &state, uint64_t n) {
  state.counters["ops"] = static_cast<double>(n);
  state.counters["ops_per_second"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

/// Counts `bytes` processed per iteration, reported as bytes per second.
inline void countBytes(benchmark::State &state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

} // namespace quor::bench

#endif
