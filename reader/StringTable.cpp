/*
 * Reads the string section in two passes: first all sizes, checked against the bytes that remain,
 * then the characters they describe. The strings become views into the section's bytes, so that
 * buffer must outlive the table. Each string also gets an empty StringAttr slot, which
 * getStringAttr fills on first use.
 */
#include "reader/StringTable.h"

using namespace quor;
using namespace quor::bytecode::reader;
using quor::bytes::numbered;

bool StringTable::read(bytes::ByteReader &content) {
  // Every string takes at least one size byte and its 0x00.
  uint64_t count;
  if (!content.readCount(count, 2, "the string count"))
    return false;
  // The sizes come last string first; each counts the terminating 0x00.
  std::vector<uint64_t> sizes(count);
  uint64_t total = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t index = count - 1 - i;
    uint64_t start = content.offset();
    uint64_t size;
    if (!content.readVarInt(size, "the size of a string"))
      return false;
    if (size == 0)
      return content.fail(start, numbered("string", index) +
                                     " has size 0, but a size counts the terminating 0x00");
    // Subtracting instead of adding keeps a huge size from overflowing the sum. The first test
    // guards the subtraction, since remaining() shrinks with each size read.
    if (total > content.remaining() || size > content.remaining() - total)
      return content.fail(start, numbered("string", index) + " of size " + std::to_string(size) +
                                     " runs past the end of " + content.name());
    total += size;
    sizes[index] = size;
  }
  strings.reserve(count);
  for (uint64_t index = 0; index < count; ++index) {
    std::span<const uint8_t> bytes;
    if (!content.readBytes(sizes[index], bytes, "a string"))
      return false;
    // Size 0 was refused above, so back() has a byte to look at.
    if (bytes.back() != 0)
      return content.fail(content.offset() - 1,
                          numbered("string", index) + " does not end with 0x00");
    strings.emplace_back(reinterpret_cast<const char *>(bytes.data()), bytes.size() - 1);
  }
  attrs.resize(count);
  return content.expectEnd();
}
