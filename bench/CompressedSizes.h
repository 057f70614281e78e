#ifndef QUOR_BENCH_COMPRESSEDSIZES_H
#define QUOR_BENCH_COMPRESSEDSIZES_H

#include "quor/IR/Support.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

namespace quor::bench {

/// The sizes of some bytes after the general-purpose compressors a file
/// might be stored or shipped with; none where a compressor failed.
struct CompressedSizes {
  std::optional<uint64_t> gzip6;
  std::optional<uint64_t> zstd3;
};

/// Compresses `data` with gzip at level 6 and zstd at level 3.
CompressedSizes getCompressedSizes(StringRef data);

/// Reports `sizes` as the counters `gzip6_bytes` and `zstd3_bytes`.
void countCompressedSizes(benchmark::State &state, const CompressedSizes &sizes);

} // namespace quor::bench

#endif
