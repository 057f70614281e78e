#include "ZstdSize.h"

#include <memory>
#include <vector>
#include <zstd.h>

namespace quor::bench {

std::optional<uint64_t> getZstdSize(StringRef data, int level) {
  std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx *)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!context ||
      ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level)))
    return std::nullopt;

  std::vector<char> sink(ZSTD_CStreamOutSize());
  ZSTD_inBuffer in = {data.data(), data.size(), 0};
  uint64_t compressed = 0;
  // One call with ZSTD_e_end compresses the whole input; it returns how much
  // is still to flush, zero once the frame is complete.
  size_t remaining;
  do {
    ZSTD_outBuffer out = {sink.data(), sink.size(), 0};
    remaining = ZSTD_compressStream2(context.get(), &out, &in, ZSTD_e_end);
    if (ZSTD_isError(remaining))
      return std::nullopt;
    compressed += out.pos;
  } while (remaining != 0);
  return compressed;
}

} // namespace quor::bench
