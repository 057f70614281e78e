/*
 * Runs two compressors over the same bytes and turns the results into benchmark counters; a
 * compressor that failed leaves its counter out instead of reporting zero.
 */
#include "CompressedSizes.h"

#include "GzipSize.h"
#include "ZstdSize.h"

namespace quor::bench {

CompressedSizes getCompressedSizes(StringRef data) {
  return {getGzipSize(data, 6), getZstdSize(data, 3)};
}

void countCompressedSizes(benchmark::State &state, const CompressedSizes &sizes) {
  if (sizes.gzip6)
    state.counters["gzip6_bytes"] = static_cast<double>(*sizes.gzip6);
  if (sizes.zstd3)
    state.counters["zstd3_bytes"] = static_cast<double>(*sizes.zstd3);
}

} // namespace quor::bench
