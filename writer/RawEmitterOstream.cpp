/*
 * Forwards stream writes to the emitter as raw bytes and takes the stream position from the
 * emitter's size.
 */
#include "writer/RawEmitterOstream.h"

#include "writer/EncodingEmitter.h"

using namespace quor::bytecode::detail;

RawEmitterOstream::~RawEmitterOstream() = default;

void RawEmitterOstream::write_impl(const char *ptr, size_t size) {
  emitter.emitBytes({reinterpret_cast<const uint8_t *>(ptr), size});
}

uint64_t RawEmitterOstream::current_pos() const { return emitter.size(); }
