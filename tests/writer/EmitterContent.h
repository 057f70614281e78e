#ifndef QUOR_TESTS_WRITER_EMITTERCONTENT_H
#define QUOR_TESTS_WRITER_EMITTERCONTENT_H

#include "helpers/RecordingOstream.h"

#include "writer/EncodingEmitter.h"

#include <cstdint>
#include <vector>

namespace quor::test {

/// Everything `emitter` holds, as its final copy writes it out.
inline std::vector<uint8_t> contentOf(const bytecode::detail::EncodingEmitter &emitter) {
  RecordingOstream os;
  emitter.writeTo(os);
  return std::move(os.bytes);
}

} // namespace quor::test

#endif
