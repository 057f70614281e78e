#ifndef QUOR_WRITER_RAWEMITTEROSTREAM_H
#define QUOR_WRITER_RAWEMITTEROSTREAM_H

#include "writer/InternalHeader.h"

#include "yolt/raw_ostream.h"

#include <cstddef>
#include <cstdint>

namespace quor::bytecode::detail {

class EncodingEmitter;

/// An output stream that appends to an emitter's open buffer, so that host
/// printing writes straight into the bytecode. Unbuffered, so no bytes wait in
/// a second buffer and the emitter's size is always current.
class RawEmitterOstream : public yolt::raw_ostream {
public:
  explicit RawEmitterOstream(EncodingEmitter &emitter)
      : yolt::raw_ostream(/*unbuffered=*/true), emitter(emitter) {}
  ~RawEmitterOstream() override;

private:
  void write_impl(const char *ptr, size_t size) override;
  uint64_t current_pos() const override;

  EncodingEmitter &emitter;
};

} // namespace quor::bytecode::detail

#endif
