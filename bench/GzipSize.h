#ifndef QUOR_BENCH_GZIPSIZE_H
#define QUOR_BENCH_GZIPSIZE_H

#include "quor/IR/Support.h"

#include <cstdint>
#include <optional>

namespace quor::bench {

/// The size of `data` compressed as a gzip stream at `level`, computed in
/// pieces so that the compressed bytes are never held; none when zlib fails.
std::optional<uint64_t> getGzipSize(StringRef data, int level = 6);

} // namespace quor::bench

#endif
