#ifndef QUOR_TOOLS_QUORBYTECODE_FIELDANNOTATIONS_H
#define QUOR_TOOLS_QUORBYTECODE_FIELDANNOTATIONS_H

#include "DumpFormatting.h"

#include "bytes/FieldLog.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quor::tool {

/// The fields of a file as the decoder reads them, for `dump --annotate`:
/// every byte of a well-formed file belongs to exactly one field.
class FieldAnnotations : public bytes::FieldLog {
public:
  void field(uint64_t offset, uint64_t size, const bytes::FieldName &name, std::string_view value,
             ValueKind kind) override;

  /// One line per field in file order: its offset, its first 16 bytes in
  /// hex, its name and value; longer fields go on over lines of 16 bytes
  /// that show the offset and the bytes alone.
  void print(std::span<const uint8_t> bytes, const TextDumpStyle &style, std::ostream &os);

private:
  struct Field {
    uint64_t offset;
    uint64_t size;
    std::string label;
  };
  std::vector<Field> fields;
};

} // namespace quor::tool

#endif
