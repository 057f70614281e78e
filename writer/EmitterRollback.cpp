/*
 * Rebuilds a shortened emitter from spans into its old content and parks the old emitter with the
 * caller.
 */
#include "writer/EmitterRollback.h"

#include "writer/EmitterChunks.h"
#include "writer/EncodingEmitter.h"

#include <algorithm>
#include <cassert>
#include <utility>

using namespace quor::bytecode::detail;

void quor::bytecode::detail::rollBackEmitter(EncodingEmitter &emitter, uint64_t size,
                                             std::vector<EncodingEmitter> &keepAlive) {
  assert(size <= emitter.size() && "an emitter can only be cut back");
  if (emitter.size() == size)
    return;

  EncodingEmitter old = std::move(emitter);
  // Alignment at offset 0 adds no byte; it only restores the requirement.
  emitter.alignTo(old.getRequiredAlignment());
  uint64_t remaining = size;
  for (yolt::ArrayRef<uint8_t> chunk : getEmitterChunks(old)) {
    if (remaining == 0)
      break;
    // Chunks of 100 and 50 bytes cut to a size of 120 keep 100 and 20.
    size_t kept = static_cast<size_t>(std::min<uint64_t>(remaining, chunk.size()));
    emitter.emitOwnedBlob(chunk.take_front(kept));
    remaining -= kept;
  }
  // Moving the emitter hands over its heap buffers at unchanged addresses, so the spans just taken
  // stay valid.
  keepAlive.push_back(std::move(old));
}
