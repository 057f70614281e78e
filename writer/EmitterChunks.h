#ifndef QUOR_WRITER_EMITTERCHUNKS_H
#define QUOR_WRITER_EMITTERCHUNKS_H

#include "yolt/ArrayRef.h"
#include "yolt/SmallVector.h"

#include <cstdint>

namespace quor::bytecode::detail {

class EncodingEmitter;

/// The content of `emitter` as the spans that its final copy writes, in order.
/// They point into the emitter's own buffers and into the blobs it references,
/// so they stay valid as long as the emitter (moved or not) and those blobs
/// live and the emitter is not written to.
yolt::SmallVector<yolt::ArrayRef<uint8_t>, 4> getEmitterChunks(const EncodingEmitter &emitter);

} // namespace quor::bytecode::detail

#endif
