#ifndef QUOR_READER_BYTES_FIELDLOG_H
#define QUOR_READER_BYTES_FIELDLOG_H

#include "bytes/FieldName.h"

#include <cstdint>
#include <string_view>

namespace quor::bytes {

/// Receives every field that a ByteReader reads, so that a file can be
/// shown byte by byte with the name of what each byte holds.
class FieldLog {
public:
  /// How `value` is to be shown.
  enum class ValueKind : uint8_t { Plain, Text };

  virtual ~FieldLog() = default;
  /// `size` bytes at file offset `offset` hold the field `name`, whose value
  /// is `value` (empty when the bytes speak for themselves); Text values are
  /// raw bytes that the log quotes.
  virtual void field(uint64_t offset, uint64_t size, const FieldName &name, std::string_view value,
                     ValueKind kind = ValueKind::Plain) = 0;
};

} // namespace quor::bytes

#endif
