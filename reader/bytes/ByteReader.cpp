/*
 * Holds the out-of-line part of a bounded cursor over bytes: longer encodings, logged reads,
 * splitting and failure messages. The inline reads in the header handle the common cases and fall
 * back to the slow functions here, which repeat the bounds checks themselves. Failures end in one
 * error slot that split readers share, and a false result is passed up to the caller. Logging
 * happens after a field has been decoded, from the start position saved before it.
 */
#include "bytes/ByteReader.h"

#include <bit>
#include <cstring>

namespace quor::bytes {

std::string countOf(uint64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string numbered(std::string_view noun, uint64_t index) {
  return std::string(noun) + " " + std::to_string(index);
}

ByteReader::ByteReader(std::span<const uint8_t> bytes, uint64_t baseOffset, std::string boundName,
                       std::optional<ByteReadError> &error)
    : bytes(bytes), baseOffset(baseOffset), boundName(std::move(boundName)), error(&error),
      loadEnd(bytes.data() + bytes.size()) {}

ByteReader::ByteReader(std::span<const uint8_t> bytes, uint64_t baseOffset,
                       std::function<std::string()> makeName, std::optional<ByteReadError> &error)
    : bytes(bytes), baseOffset(baseOffset), makeName(std::move(makeName)), error(&error),
      loadEnd(bytes.data() + bytes.size()) {}

// Keeps the first report, so a caller that fails again while unwinding cannot replace the original
// cause. The constant false lets callers write `return fail(...)`.
bool ByteReader::fail(uint64_t at, std::string message) const {
  if (!*error)
    *error = ByteReadError{at, std::move(message)};
  return false;
}

// Reports at the cursor, so callers must not have moved past the start of the field yet.
bool ByteReader::failTruncated(std::string_view prefix, const FieldName &what,
                               uint64_t needed) const {
  std::string field = std::string(prefix) + what.str();
  if (atEnd())
    return fail(offset(), "unexpected end of " + name() + " reading " + field);
  return fail(offset(), field + " runs past the end of " + name() + " (needs " +
                            std::to_string(needed) + " bytes, " + std::to_string(remaining()) +
                            " left)");
}

bool ByteReader::peekByte(uint8_t &value, const FieldName &what) const {
  if (atEnd())
    return failTruncated("", what, 1);
  value = bytes[position];
  return true;
}

bool ByteReader::readByteSlow(uint8_t &value, const FieldName &what) {
  if (atEnd())
    return failTruncated("", what, 1);
  value = bytes[position++];
  // The cursor has already moved, and the logged size is the distance from the start passed here
  // to the cursor: one byte.
  if (log) [[unlikely]]
    noteUnsigned(position - 1, what, value);
  return true;
}

bool ByteReader::readMultiByteVarInt(uint64_t &value, const FieldName &what) {
  if (atEnd())
    return failTruncated("", what, 1);
  // The trailing zero bits of the first byte give the length; 0x00 starts a
  // full 64-bit value in the next 8 bytes.
  uint8_t first = bytes[position];
  // For example, 0x22 ends in one zero bit, so the varint has 2 bytes; 0x80 ends in seven, so it
  // has 8.
  unsigned length = first == 0 ? 9 : static_cast<unsigned>(std::countr_zero(first)) + 1;
  if (remaining() < length)
    return failTruncated("the varint of ", what, length);
  // The single load gives up on the 9-byte form and where fewer than eight bytes may be loaded.
  // The byte loops below cover both, within the length just checked.
  if (readLoadedVarInt(value))
    return true;
  const uint8_t *data = bytes.data() + position;
  uint64_t result = 0;
  if (length == 9) {
    for (unsigned i = 0; i < 8; ++i)
      result |= static_cast<uint64_t>(data[1 + i]) << (8 * i);
  } else {
    for (unsigned i = 0; i < length; ++i)
      result |= static_cast<uint64_t>(data[i]) << (8 * i);
    // Drops the length marker, which takes as many low bits as the varint has bytes. The bytes
    // 0x22 0x03 join to 0x0322, and shifting by 2 gives 200.
    result >>= length;
  }
  position += length;
  value = result;
  return true;
}

bool ByteReader::readVarIntSlow(uint64_t &value, const FieldName &what) {
  uint64_t start = position;
  if (!readUnloggedVarInt(value, what))
    return false;
  if (log) [[unlikely]]
    noteUnsigned(start, what, value);
  return true;
}

// noteNumber uses the log without testing it, so callers check `log` first.
void ByteReader::noteUnsigned(uint64_t start, const FieldName &what, uint64_t value) const {
  noteNumber(start, what, std::to_string(value));
}

bool ByteReader::readSignedVarInt(int64_t &value, const FieldName &what) {
  uint64_t start = position;
  uint64_t encoded = 0;
  if (!readUnloggedVarInt(encoded, what))
    return false;
  // Undoes the zigzag encoding: the low bit selects a mask of all zeros or all ones. 4 decodes to
  // 2, and 3 decodes to 1 ^ ~0 = -2.
  value = static_cast<int64_t>((encoded >> 1) ^ (~(encoded & 1) + 1));
  if (log) [[unlikely]]
    noteNumber(start, what, std::to_string(value));
  return true;
}

bool ByteReader::readVarIntWithFlagSlow(uint64_t &value, bool &flag, const FieldName &what) {
  uint64_t start = position;
  uint64_t encoded = 0;
  if (!readUnloggedVarInt(encoded, what))
    return false;
  // An encoded 7 gives flag 1 and value 3. The flag takes one bit, so the value has at most 63.
  flag = encoded & 1;
  value = encoded >> 1;
  if (log) [[unlikely]]
    noteNumber(start, what, std::to_string(value) + ", flag " + (flag ? "1" : "0"));
  return true;
}

bool ByteReader::readBytes(uint64_t count, std::span<const uint8_t> &value, const FieldName &what,
                           bool asText) {
  if (remaining() < count)
    return failTruncated("", what, count);
  // The result is a view, not a copy, and is valid only as long as the underlying buffer.
  value = bytes.subspan(position, count);
  note(offset(), count, what,
       asText ? std::string_view(reinterpret_cast<const char *>(value.data()), count)
              : std::string_view(),
       asText ? FieldLog::ValueKind::Text : FieldLog::ValueKind::Plain);
  position += count;
  return true;
}

bool ByteReader::readNulTerminated(std::string_view &value, const FieldName &what) {
  for (uint64_t end = position; end < bytes.size(); ++end) {
    if (bytes[end] != 0)
      continue;
    value =
        std::string_view(reinterpret_cast<const char *>(bytes.data() + position), end - position);
    // The logged size includes the 0x00 although the value leaves it out. A 0x00 right at the
    // cursor gives an empty string and a field of one byte.
    note(offset(), end + 1 - position, what, value, FieldLog::ValueKind::Text);
    position = end + 1;
    return true;
  }
  return fail(offset(), what.str() + " has no terminating 0x00 before the end of " + name());
}

bool ByteReader::failCount(uint64_t at, uint64_t value, const FieldName &what) const {
  return fail(at, what.str() + " " + std::to_string(value) + " exceeds what the " +
                      std::to_string(remaining()) + " remaining bytes of " + name() + " can hold");
}

bool ByteReader::checkIndex(uint64_t at, uint64_t value, uint64_t count, const FieldName &what,
                            std::string_view table) const {
  if (value < count)
    return true;
  return fail(at, what.str() + " (index " + std::to_string(value) + ") is out of range (" +
                      countOf(count, table) + ")");
}

bool ByteReader::readAlignmentFill(uint64_t alignment, uint64_t origin, const FieldName &what) {
  // Returning early also keeps alignment 0 away from the modulo below.
  if (alignment < 2)
    return true;
  uint64_t misalignment = (offset() - origin) % alignment;
  if (misalignment == 0)
    return true;
  // At 13 bytes from the origin with alignment 8, the misalignment is 5 and the fill 3 bytes.
  uint64_t fill = alignment - misalignment;
  if (remaining() < fill)
    return failTruncated("", what, fill);
  uint64_t start = offset();
  for (uint64_t i = 0; i < fill; ++i) {
    if (bytes[position] != 0xCB)
      return fail(offset(), what.str() + " holds a byte other than 0xCB");
    ++position;
  }
  note(start, fill, what);
  return true;
}

std::optional<ByteReader> ByteReader::split(uint64_t count, std::string name,
                                            const FieldName &what) {
  // The empty function makes name() fall through to boundName, which is set afterwards.
  std::optional<ByteReader> part = split(count, std::function<std::string()>(), what);
  if (part)
    part->boundName = std::move(name);
  return part;
}

std::optional<ByteReader> ByteReader::split(uint64_t count, std::function<std::string()> makeName,
                                            const FieldName &what) {
  if (remaining() < count) {
    failTruncated("", what, count);
    return std::nullopt;
  }
  // Passing offset() as the base keeps the part's offsets absolute in the file.
  ByteReader part(bytes.subspan(position, count), offset(), std::move(makeName), *error);
  part.log = log;
  // The constructor stopped loads at the part's own end; the wider limit lets short parts use the
  // single-load varint path too.
  part.loadEnd = loadEnd;
  // The parent skips the whole part at once, however much of it is read later.
  position += count;
  return part;
}

bool ByteReader::expectEnd() {
  if (atEnd())
    return true;
  return fail(offset(), name() + " has " + countOf(remaining(), "trailing byte"));
}

} // namespace quor::bytes
