/*
 * Reads the frame before a section's content: an ID byte, a length and, if the ID byte asks for
 * it, an alignment with its fill. Both entry points make a label that is only turned into text for
 * messages, let `readFrameHeader` check the frame, then split the content off the reader. One
 * returns a cursor over that content, the other just its span. A failure gives an empty optional.
 */
#include "reader/SectionFrame.h"

namespace quor::bytecode::reader {

std::string sectionLabel(unsigned id) {
  // Indexed by ID, so the order must follow `SectionId`; an ID of 12 gives "section 12 (unknown)".
  static constexpr const char *names[kNumSectionIds] = {
      "StringTable",  "DialectTable",    "AttrTypeData",       "AttrTypeOffsets", "IRBody",
      "ResourceData", "ResourceOffsets", "DialectVersionData", "PropertiesTable"};
  return "section " + std::to_string(id) + " (" + (id < kNumSectionIds ? names[id] : "unknown") +
         ")";
}

namespace {
/// The name of the section in messages, "section 4 (IRBody) of ...". Nested
/// sections frame the body of every isolated operation, so it is only made
/// for a message.
auto makeLabel(SectionId expected, std::function<std::string()> owner) {
  // The lambda takes `owner` over and stays callable after this function returns; whatever `owner`
  // refers to must live as long.
  return [expected, owner = std::move(owner)] {
    std::string text = sectionLabel(expected);
    if (owner)
      text.append(" ").append(owner());
    return text;
  };
}

/// Reads the frame up to the content and gives the content's length.
template <class Label>
std::optional<uint64_t> readFrameHeader(bytes::ByteReader &reader, SectionId expected,
                                        const Label &label) {
  uint64_t headerOffset = reader.offset();
  if (reader.atEnd()) {
    reader.fail(headerOffset, "missing " + label());
    return std::nullopt;
  }
  uint8_t idByte;
  if (!reader.readByte(idByte, "a section ID"))
    return std::nullopt;
  // For example, 0x84 is section 4 with bit 7 set, so an alignment field follows the length.
  unsigned id = idByte & 0x7F;
  if (id != static_cast<unsigned>(expected)) {
    reader.fail(
        headerOffset,
        "expected " + label() + ", found " +
            (id < kNumSectionIds ? sectionLabel(id) : "unknown section ID " + std::to_string(id)));
    return std::nullopt;
  }
  uint64_t length;
  if (!reader.readVarInt(length, [&] { return "the length of " + label(); }))
    return std::nullopt;
  if (idByte & 0x80) {
    uint64_t alignmentOffset = reader.offset();
    uint64_t alignment;
    if (!reader.readVarInt(alignment, [&] { return "the alignment of " + label(); }))
      return std::nullopt;
    // Zero needs its own test, because 0 & (0 - 1) is 0 and would pass as a power of two.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
      reader.fail(alignmentOffset, "the alignment " + std::to_string(alignment) + " of " + label() +
                                       " is not a power of two");
      return std::nullopt;
    }
    if (!reader.readAlignmentFill(alignment, 0, [&] { return "the alignment fill of " + label(); }))
      return std::nullopt;
  }
  // The length covers the content alone: the callers split it off from here, after any alignment
  // and fill.
  return length;
}
} // namespace

std::optional<bytes::ByteReader> readSectionFrame(bytes::ByteReader &reader, SectionId expected,
                                                  std::function<std::string()> owner) {
  auto label = makeLabel(expected, std::move(owner));
  std::optional<uint64_t> length = readFrameHeader(reader, expected, label);
  if (!length)
    return std::nullopt;
  return reader.split(*length, label, [&] { return "the content of " + label(); });
}

std::optional<FileSpan> readSectionContent(bytes::ByteReader &reader, SectionId expected,
                                           std::function<std::string()> owner) {
  auto label = makeLabel(expected, std::move(owner));
  std::optional<uint64_t> length = readFrameHeader(reader, expected, label);
  if (!length)
    return std::nullopt;
  // This reader is dropped once its span is taken, so it gets an empty name; the last argument
  // describes the content if the split fails.
  std::optional<bytes::ByteReader> content = reader.split(
      *length, std::function<std::string()>(), [&] { return "the content of " + label(); });
  if (!content)
    return std::nullopt;
  return FileSpan::restOf(*content);
}

} // namespace quor::bytecode::reader
