/*
 * Splits the properties section into one span per length-prefixed blob, keeping the bytes
 * undecoded, and refuses content left after the last one.
 */
#include "reader/PropertiesTable.h"

using namespace quor::bytecode::reader;

bool PropertiesTable::read(bytes::ByteReader &content) {
  // Every blob takes at least its length byte.
  uint64_t count;
  if (!content.readCount(count, 1, "the properties count"))
    return false;
  blobs.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t length;
    if (!content.readVarInt(length, "the length of a properties blob"))
      return false;
    // Taken after the length, so it is the file offset of the blob's first byte.
    uint64_t start = content.offset();
    std::span<const uint8_t> bytes;
    if (!content.readBytes(length, bytes, "a properties blob"))
      return false;
    blobs.push_back({bytes, start});
  }
  return content.expectEnd();
}
