#ifndef QUOR_TOOLS_DECODER_SECTIONTABLE_H
#define QUOR_TOOLS_DECODER_SECTIONTABLE_H

#include "ByteReader.h"
#include "BytecodeFile.h"
#include "DecodeError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace quor::tool {

/// What the framing of a file says, without looking into any section: the
/// header and the frame of each top-level section, in file order.
struct SectionTable {
  uint64_t version = 0;
  ByteRange producer;
  std::vector<SectionInfo> sections;
};

/// Reads the header and every top-level frame from the start of `reader`,
/// checking the magic number, the version, the order and presence of the
/// sections, their lengths and alignment, and that nothing follows the
/// last one. `contents`, when given, receives a reader over the content of
/// each section, indexed by section ID. Returns false after a failed read.
bool readSectionTable(ByteReader &reader, SectionTable &table,
                      std::vector<std::optional<ByteReader>> *contents);

/// The section table of `bytes`, or why its framing is malformed.
std::variant<SectionTable, DecodeError> decodeSectionTable(std::span<const uint8_t> bytes);

/// The top-level section whose frame or content holds `offset`, if any.
const SectionInfo *findSectionAt(const std::vector<SectionInfo> &sections, uint64_t offset);

} // namespace quor::tool

#endif
