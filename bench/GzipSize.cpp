/*
 * Feeds the input to zlib in pieces of at most 1 MiB and adds up the output sizes, overwriting the
 * same sink on each pass.
 */
#include "GzipSize.h"

#include <algorithm>
#include <zlib.h>

namespace quor::bench {

std::optional<uint64_t> getGzipSize(StringRef data, int level) {
  z_stream stream = {};
  // 15 window bits plus 16 asks for the gzip wrapper rather than zlib's.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;

  constexpr size_t kPieceSize = size_t(1) << 20;
  static unsigned char sink[kPieceSize];
  const auto *next = reinterpret_cast<const unsigned char *>(data.data());
  size_t left = data.size();
  uint64_t compressed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // `avail_in` is a `uInt`, too narrow for inputs of 4 GiB and up, hence the pieces.
    if (stream.avail_in == 0 && left) {
      size_t piece = std::min(left, kPieceSize);
      stream.next_in = const_cast<unsigned char *>(next);
      stream.avail_in = static_cast<uInt>(piece);
      next += piece;
      left -= piece;
    }
    stream.next_out = sink;
    stream.avail_out = static_cast<uInt>(kPieceSize);
    // Finishing waits until all input is consumed: 2.5 MiB goes in as 1, 1 and 0.5 MiB without a
    // flush, and only then is `Z_FINISH` passed until the stream ends. Empty input starts with
    // `Z_FINISH`.
    status = deflate(&stream, left || stream.avail_in ? Z_NO_FLUSH : Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      deflateEnd(&stream);
      return std::nullopt;
    }
    compressed += kPieceSize - stream.avail_out;
  }
  deflateEnd(&stream);
  return compressed;
}

} // namespace quor::bench
