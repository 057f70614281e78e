#include "reader/BuiltinEntries.h"

#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "reader/FileState.h"

#include <algorithm>
#include <limits>

using namespace quor;
using namespace quor::bytecode::reader;

namespace {
/// The codes of the builtin kinds read here, as the builtin dialect writes
/// them first in each entry.
constexpr uint64_t kStringCode = 0;
constexpr uint64_t kUnknownLocCode = 9;
constexpr uint64_t kFileLineColLocCode = 10;
constexpr uint64_t kIntegerTypeCode = 0;

constexpr uint64_t kMaxSignedness = IntegerType::Unsigned;

/// The fields of an entry, taken apart without reporting: any field that
/// is not a varint of at most eight bytes within the entry makes the entry
/// unusual, for the dialect's reader to read.
class EntryFields {
public:
  explicit EntryFields(const FileSpan &entry)
      : at(entry.bytes.data()), end(at + entry.bytes.size()),
        loadEnd(std::max(end, entry.loadEnd)) {}
  bool read(uint64_t &value) { return bytes::decodeShortVarInt(at, end, loadEnd, value); }
  bool atEnd() const { return at == end; }

private:
  const uint8_t *at;
  const uint8_t *end;
  const uint8_t *loadEnd;
};
} // namespace

const void *quor::bytecode::reader::readCommonBuiltinAttribute(FileState &file,
                                                               const FileSpan &entry) {
  EntryFields fields(entry);
  uint64_t code;
  if (!fields.read(code))
    return nullptr;
  Attribute result;
  if (code == kFileLineColLocCode) {
    uint64_t name, line, column;
    if (!fields.read(name) || name >= file.strings.size() || !fields.read(line) ||
        !fields.read(column) || line > std::numeric_limits<unsigned>::max() ||
        column > std::numeric_limits<unsigned>::max())
      return nullptr;
    result = FileLineColLoc::get(file.strings.getStringAttr(name, file.context),
                                 static_cast<unsigned>(line), static_cast<unsigned>(column));
  } else if (code == kUnknownLocCode) {
    result = UnknownLoc::get(file.context);
  } else if (code == kStringCode) {
    uint64_t string;
    if (!fields.read(string) || string >= file.strings.size())
      return nullptr;
    result = file.strings.getStringAttr(string, file.context);
  } else {
    return nullptr;
  }
  return fields.atEnd() ? result.getAsOpaquePointer() : nullptr;
}

const void *quor::bytecode::reader::readCommonBuiltinType(FileState &file, const FileSpan &entry) {
  EntryFields fields(entry);
  uint64_t code, field;
  if (!fields.read(code) || code != kIntegerTypeCode || !fields.read(field) || !fields.atEnd())
    return nullptr;
  uint64_t width = field >> 2;
  uint64_t signedness = field & 3;
  if (signedness > kMaxSignedness || width == 0 || width > IntegerType::kMaxWidth)
    return nullptr;
  return IntegerType::get(file.context, static_cast<unsigned>(width),
                          static_cast<IntegerType::SignednessSemantics>(signedness))
      .getAsOpaquePointer();
}
