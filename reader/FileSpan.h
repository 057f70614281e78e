#ifndef QUOR_READER_FILESPAN_H
#define QUOR_READER_FILESPAN_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quor::bytecode::reader {

/// Bytes of the file kept for later reading: a dialect's version record, an
/// entry, a properties blob or the unread body of an operation.
struct FileSpan {
  std::span<const uint8_t> bytes;
  /// The file offset of the first byte.
  uint64_t offset = 0;

  /// What remains of `reader`.
  static FileSpan restOf(const bytes::ByteReader &reader) {
    return {reader.rest(), reader.offset()};
  }
  bytes::ByteReader open(std::string name, std::optional<bytes::ByteReadError> &error) const {
    return bytes::ByteReader(bytes, offset, std::move(name), error);
  }
  bytes::ByteReader open(const char *fixedName, std::optional<bytes::ByteReadError> &error) const {
    return bytes::ByteReader(bytes, offset, fixedName, error);
  }
};

} // namespace quor::bytecode::reader

#endif
