/*
 * Turns the bytes at the reader's position into a section header record and a separate reader over
 * the content. The fields are taken strictly in file order, and the first one that cannot be read
 * or is out of range ends in an empty result.
 */
#include "FramedSection.h"

namespace quor::tool {

std::optional<FramedSection> readFramedSection(ByteReader &reader) {
  SectionInfo info;
  info.headerOffset = reader.offset();
  uint8_t idByte;
  if (!reader.readByte(idByte, "a section ID"))
    return std::nullopt;
  // The byte 0x84 gives section 4 with an alignment field, 0x04 the same section without one.
  info.id = idByte & 0x7F;
  info.hasAlignmentField = idByte & 0x80;
  if (info.id >= kNumSectionIds) {
    reader.fail(info.headerOffset, "unknown section ID " + std::to_string(info.id));
    return std::nullopt;
  }
  auto label = [id = info.id] { return sectionLabel(id); };
  uint64_t length;
  if (!reader.readVarInt(length, [&] { return "the length of " + label(); }))
    return std::nullopt;
  if (info.hasAlignmentField) {
    uint64_t alignmentOffset = reader.offset();
    if (!reader.readVarInt(info.alignment, [&] { return "the alignment of " + label(); }))
      return std::nullopt;
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, but 12 & 11 is 8. Zero would
    // pass that test, hence its own.
    if (info.alignment == 0 || (info.alignment & (info.alignment - 1)) != 0) {
      reader.fail(alignmentOffset, "the alignment " + std::to_string(info.alignment) + " of " +
                                       label() + " is not a power of two");
      return std::nullopt;
    }
    if (!reader.readAlignmentFill(info.alignment, 0,
                                  [&] { return "the alignment fill of " + label(); }))
      return std::nullopt;
  }
  info.content.offset = reader.offset();
  info.content.size = length;
  std::optional<ByteReader> content =
      reader.split(length, label, [&] { return "the content of " + label(); });
  if (!content)
    return std::nullopt;
  return FramedSection{info, std::move(*content)};
}

} // namespace quor::tool
