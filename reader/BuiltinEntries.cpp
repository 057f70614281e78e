#include "reader/BuiltinEntries.h"

#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "reader/FileState.h"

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

/// Reads `entry` on a cursor of its own whose failures go to a slot that
/// is dropped, since the dialect's reader reports them on the way back.
class QuietCursor {
public:
  explicit QuietCursor(const FileSpan &entry) : bytes(entry.open("", ignored)) {}
  bytes::ByteReader &operator*() { return bytes; }
  bytes::ByteReader *operator->() { return &bytes; }

private:
  std::optional<bytes::ByteReadError> ignored;
  bytes::ByteReader bytes;
};
} // namespace

const void *quor::bytecode::reader::readCommonBuiltinAttribute(FileState &file,
                                                               const FileSpan &entry) {
  QuietCursor bytes(entry);
  uint64_t code;
  if (!bytes->readVarInt(code, "a code"))
    return nullptr;
  Attribute result;
  if (code == kFileLineColLocCode) {
    StringAttr name;
    uint64_t line, column;
    if (!file.strings.readStringAttr(*bytes, file.context, name, "a string") ||
        !bytes->readVarInt(line, "a line") || !bytes->readVarInt(column, "a column") ||
        line > std::numeric_limits<unsigned>::max() ||
        column > std::numeric_limits<unsigned>::max())
      return nullptr;
    result = FileLineColLoc::get(name, static_cast<unsigned>(line), static_cast<unsigned>(column));
  } else if (code == kUnknownLocCode) {
    result = UnknownLoc::get(file.context);
  } else if (code == kStringCode) {
    StringAttr str;
    if (!file.strings.readStringAttr(*bytes, file.context, str, "a string"))
      return nullptr;
    result = str;
  } else {
    return nullptr;
  }
  return bytes->atEnd() ? result.getAsOpaquePointer() : nullptr;
}

const void *quor::bytecode::reader::readCommonBuiltinType(FileState &file, const FileSpan &entry) {
  QuietCursor bytes(entry);
  uint64_t code, field;
  if (!bytes->readVarInt(code, "a code") || code != kIntegerTypeCode ||
      !bytes->readVarInt(field, "a width") || !bytes->atEnd())
    return nullptr;
  uint64_t width = field >> 2;
  uint64_t signedness = field & 3;
  if (signedness > kMaxSignedness || width == 0 || width > IntegerType::kMaxWidth)
    return nullptr;
  return IntegerType::get(file.context, static_cast<unsigned>(width),
                          static_cast<IntegerType::SignednessSemantics>(signedness))
      .getAsOpaquePointer();
}
