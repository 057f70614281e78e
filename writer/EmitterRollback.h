#ifndef QUOR_WRITER_EMITTERROLLBACK_H
#define QUOR_WRITER_EMITTERROLLBACK_H

#include <cstdint>
#include <vector>

namespace quor::bytecode::detail {

class EncodingEmitter;

/// Cuts `emitter` back to its first `size` bytes, discarding what was appended
/// since, as when an encoder reports failure after writing. An emitter only
/// grows, so the bytes that stay are re-referenced as spans into the old
/// content instead of being copied; the old emitter moves to `keepAlive`,
/// which must live until the file has been copied out. The alignment
/// requirement is kept.
void rollBackEmitter(EncodingEmitter &emitter, uint64_t size,
                     std::vector<EncodingEmitter> &keepAlive);

} // namespace quor::bytecode::detail

#endif
