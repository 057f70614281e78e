#ifndef QUOR_BENCH_ZSTDSIZE_H
#define QUOR_BENCH_ZSTDSIZE_H

#include "quor/IR/Support.h"

#include <cstdint>
#include <optional>

namespace quor::bench {

/// The size of `data` compressed as one zstd frame at `level`, computed in
/// pieces so that the compressed bytes are never held; none when zstd fails.
std::optional<uint64_t> getZstdSize(StringRef data, int level = 3);

} // namespace quor::bench

#endif
