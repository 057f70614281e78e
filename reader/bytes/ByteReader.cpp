#include "bytes/ByteReader.h"

#include <bit>

namespace quor::bytes {

std::string countOf(uint64_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string numbered(std::string_view noun, uint64_t index) {
  return std::string(noun) + " " + std::to_string(index);
}

ByteReader::ByteReader(std::span<const uint8_t> bytes, uint64_t baseOffset, std::string boundName,
                       std::optional<ByteReadError> &error)
    : bytes(bytes), baseOffset(baseOffset), boundName(std::move(boundName)), error(&error) {}

bool ByteReader::fail(uint64_t at, std::string message) const {
  if (!*error)
    *error = ByteReadError{at, std::move(message)};
  return false;
}

bool ByteReader::failTruncated(std::string_view what, uint64_t needed) const {
  if (atEnd())
    return fail(offset(), "unexpected end of " + boundName + " reading " + std::string(what));
  return fail(offset(), std::string(what) + " runs past the end of " + boundName + " (needs " +
                            std::to_string(needed) + " bytes, " + std::to_string(remaining()) +
                            " left)");
}

bool ByteReader::peekByte(uint8_t &value, std::string_view what) const {
  if (atEnd())
    return failTruncated(what, 1);
  value = bytes[position];
  return true;
}

bool ByteReader::readByte(uint8_t &value, std::string_view what) {
  if (atEnd())
    return failTruncated(what, 1);
  value = bytes[position++];
  return true;
}

bool ByteReader::readMultiByteVarInt(uint64_t &value, std::string_view what) {
  if (atEnd())
    return failTruncated(what, 1);
  // The trailing zero bits of the first byte give the length; 0x00 starts a
  // full 64-bit value in the next 8 bytes.
  uint8_t first = bytes[position];
  unsigned length = first == 0 ? 9 : static_cast<unsigned>(std::countr_zero(first)) + 1;
  if (remaining() < length)
    return failTruncated("the varint of " + std::string(what), length);
  const uint8_t *data = bytes.data() + position;
  uint64_t result = 0;
  if (length == 9) {
    for (unsigned i = 0; i < 8; ++i)
      result |= static_cast<uint64_t>(data[1 + i]) << (8 * i);
  } else {
    for (unsigned i = 0; i < length; ++i)
      result |= static_cast<uint64_t>(data[i]) << (8 * i);
    result >>= length;
  }
  position += length;
  value = result;
  return true;
}

bool ByteReader::readSignedVarInt(int64_t &value, std::string_view what) {
  uint64_t encoded;
  if (!readVarInt(encoded, what))
    return false;
  value = static_cast<int64_t>((encoded >> 1) ^ (~(encoded & 1) + 1));
  return true;
}

bool ByteReader::readVarIntWithFlag(uint64_t &value, bool &flag, std::string_view what) {
  uint64_t encoded;
  if (!readVarInt(encoded, what))
    return false;
  flag = encoded & 1;
  value = encoded >> 1;
  return true;
}

bool ByteReader::readBytes(uint64_t count, std::span<const uint8_t> &value, std::string_view what) {
  if (remaining() < count)
    return failTruncated(what, count);
  value = bytes.subspan(position, count);
  position += count;
  return true;
}

bool ByteReader::readNulTerminated(std::string_view &value, std::string_view what) {
  for (uint64_t end = position; end < bytes.size(); ++end) {
    if (bytes[end] != 0)
      continue;
    value =
        std::string_view(reinterpret_cast<const char *>(bytes.data() + position), end - position);
    position = end + 1;
    return true;
  }
  return fail(offset(),
              std::string(what) + " has no terminating 0x00 before the end of " + boundName);
}

bool ByteReader::failCount(uint64_t at, uint64_t value, std::string_view what) const {
  return fail(at, std::string(what) + " " + std::to_string(value) + " exceeds what the " +
                      std::to_string(remaining()) + " remaining bytes of " + boundName +
                      " can hold");
}

bool ByteReader::checkIndex(uint64_t at, uint64_t value, uint64_t count, std::string_view what,
                            std::string_view table) const {
  if (value < count)
    return true;
  return fail(at, std::string(what) + " (index " + std::to_string(value) + ") is out of range (" +
                      countOf(count, table) + ")");
}

bool ByteReader::readAlignmentFill(uint64_t alignment, uint64_t origin, std::string_view what) {
  if (alignment < 2)
    return true;
  uint64_t misalignment = (offset() - origin) % alignment;
  if (misalignment == 0)
    return true;
  uint64_t fill = alignment - misalignment;
  if (remaining() < fill)
    return failTruncated(what, fill);
  for (uint64_t i = 0; i < fill; ++i) {
    if (bytes[position] != 0xCB)
      return fail(offset(), std::string(what) + " holds a byte other than 0xCB");
    ++position;
  }
  return true;
}

std::optional<ByteReader> ByteReader::split(uint64_t count, std::string name,
                                            std::string_view what) {
  uint64_t start = offset();
  std::span<const uint8_t> part;
  if (!readBytes(count, part, what))
    return std::nullopt;
  return ByteReader(part, start, std::move(name), *error);
}

bool ByteReader::expectEnd() {
  if (atEnd())
    return true;
  return fail(offset(), boundName + " has " + countOf(remaining(), "trailing byte"));
}

} // namespace quor::bytes
