#include "writer/EmitterChunks.h"

#include "writer/EncodingEmitter.h"
#include "yolt/raw_ostream.h"

using namespace quor::bytecode::detail;

namespace {
/// Records the span of every write instead of copying it. Unbuffered, so each
/// chunk of the emitter arrives as one write at its own address.
class ChunkCollector final : public yolt::raw_ostream {
public:
  explicit ChunkCollector(yolt::SmallVectorImpl<yolt::ArrayRef<uint8_t>> &chunks)
      : yolt::raw_ostream(/*unbuffered=*/true), chunks(chunks) {}

private:
  void write_impl(const char *ptr, size_t size) override {
    chunks.emplace_back(reinterpret_cast<const uint8_t *>(ptr), size);
    position += size;
  }
  uint64_t current_pos() const override { return position; }

  yolt::SmallVectorImpl<yolt::ArrayRef<uint8_t>> &chunks;
  uint64_t position = 0;
};
} // namespace

yolt::SmallVector<yolt::ArrayRef<uint8_t>, 4>
quor::bytecode::detail::getEmitterChunks(const EncodingEmitter &emitter) {
  yolt::SmallVector<yolt::ArrayRef<uint8_t>, 4> chunks;
  ChunkCollector collector(chunks);
  emitter.writeTo(collector);
  return chunks;
}
