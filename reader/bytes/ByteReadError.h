#ifndef QUOR_READER_BYTES_BYTEREADERROR_H
#define QUOR_READER_BYTES_BYTEREADERROR_H

#include <cstdint>
#include <string>

namespace quor::bytes {

/// Why bytes could not be read: the absolute file offset of the offending
/// byte and a message that names the field.
struct ByteReadError {
  uint64_t offset = 0;
  std::string message;
};

} // namespace quor::bytes

#endif
