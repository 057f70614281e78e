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
  /// How far past them memory may be loaded (see ByteReader::allowLoadsUpTo).
  const uint8_t *loadEnd = nullptr;

  /// What remains of `reader`.
  static FileSpan restOf(const bytes::ByteReader &reader) {
    return {reader.rest(), reader.offset(), reader.getLoadEnd()};
  }
  bytes::ByteReader open(std::string name, std::optional<bytes::ByteReadError> &error) const {
    bytes::ByteReader reader(bytes, offset, std::move(name), error);
    reader.allowLoadsUpTo(loadEnd);
    return reader;
  }
  bytes::ByteReader open(const char *fixedName, std::optional<bytes::ByteReadError> &error) const {
    bytes::ByteReader reader(bytes, offset, fixedName, error);
    reader.allowLoadsUpTo(loadEnd);
    return reader;
  }
};

} // namespace quor::bytecode::reader

#endif
