#ifndef QUOR_TOOLS_DECODER_DECODEERROR_H
#define QUOR_TOOLS_DECODER_DECODEERROR_H

#include <cstdint>
#include <string>

namespace quor::tool {

/// Why a file could not be decoded: the absolute file offset of the offending
/// byte and a message that names the field.
struct DecodeError {
  uint64_t offset = 0;
  std::string message;
};

} // namespace quor::tool

#endif
