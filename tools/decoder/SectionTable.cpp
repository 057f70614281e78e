/*
 * Checks the framing of a file from its first byte: magic number, version, producer string, then
 * one frame after another. The version fixes the list of sections to expect, and each section ID
 * is compared with the next one in that list before its frame is read. Accepted frames are
 * collected in the table and, on request, their content readers are handed out for the section
 * decoders. decodeSectionTable does the same for plain bytes without keeping the readers, and
 * findSectionAt looks up an offset in the result.
 */
#include "SectionTable.h"

#include "FramedSection.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace quor::tool {

namespace {

constexpr std::array<uint8_t, 4> kMagic = {0x51, 0x55, 0xEF, 0x52};
constexpr uint64_t kMaxVersion = 6;
/// The first version with a properties section.
constexpr uint64_t kPropertiesVersion = 5;
/// Sections other than the resource data hold less than 4 GiB, so that the
/// entries of every table and pool, each at least a byte, are numbered in
/// 32 bits, and the IR ends within the first 4 GiB of the file, so that the
/// offsets of its records take 32 bits too. Blobs may be larger.
constexpr uint64_t kMaxSectionSize = UINT32_MAX;

/// The top-level sections in the order the file holds them.
std::vector<unsigned> expectedSections(uint64_t version) {
  // The order matters, as readSectionTable goes through the list position by position. Version 4
  // gives seven sections; version 5 adds the properties table after the strings.
  std::vector<unsigned> ids;
  for (SectionId id : {SectionId::DialectTable, SectionId::AttrTypeOffsets, SectionId::AttrTypeData,
                       SectionId::IRBody, SectionId::ResourceOffsets, SectionId::ResourceData,
                       SectionId::StringTable})
    ids.push_back(static_cast<unsigned>(id));
  if (version >= kPropertiesVersion)
    ids.push_back(static_cast<unsigned>(SectionId::PropertiesTable));
  return ids;
}

/// Checks that the section at the reader's position is the one expected
/// next, before its frame is read.
bool checkSectionOrder(const ByteReader &reader, const std::vector<unsigned> &expected, size_t next,
                       uint64_t version) {
  uint8_t idByte;
  if (!reader.peekByte(idByte, "a section ID"))
    return false;
  // The top bit is not part of the ID: a byte of 0x85 means section 5. Peeking leaves the byte in
  // place for readFramedSection.
  unsigned id = idByte & 0x7F;
  if (id == expected[next])
    return true;
  uint64_t at = reader.offset();
  if (id >= kNumSectionIds)
    return reader.fail(at, "unknown section ID " + std::to_string(id));
  // Everything before `next` has been read already, so an ID found there is a duplicate, while one
  // found later came too early. When AttrTypeData is expected, DialectTable is a duplicate and
  // IRBody is out of order.
  auto seen = expected.begin() + static_cast<ptrdiff_t>(next);
  if (std::find(expected.begin(), seen, id) != seen)
    return reader.fail(at, "duplicate " + sectionLabel(id));
  if (std::find(seen, expected.end(), id) != expected.end())
    return reader.fail(at, sectionLabel(id) + " is out of order: expected " +
                               sectionLabel(expected[next]) + " first");
  // Reached only below version 5, since from then on the expected list holds this section and one
  // of the searches above finds it.
  if (id == static_cast<unsigned>(SectionId::PropertiesTable))
    return reader.fail(at, sectionLabel(id) + " needs version 5, but the file has version " +
                               std::to_string(version));
  // What remains are known IDs outside the list, such as DialectVersionData, which
  // decodeDialectSection reads inside the dialect section.
  return reader.fail(at, sectionLabel(id) + " cannot appear at the top level");
}

} // namespace

bool readSectionTable(ByteReader &reader, SectionTable &table,
                      std::vector<std::optional<ByteReader>> *contents) {
  std::span<const uint8_t> magic;
  if (!reader.readBytes(kMagic.size(), magic, "the magic number"))
    return false;
  if (!std::equal(magic.begin(), magic.end(), kMagic.begin()))
    return reader.fail(0, "not a bytecode file: the magic number is not 51 55 EF 52");
  uint64_t versionOffset = reader.offset();
  if (!reader.readVarInt(table.version, "the version"))
    return false;
  if (table.version > kMaxVersion)
    return reader.fail(versionOffset, "unsupported version " + std::to_string(table.version) +
                                          ", expected 0 to " + std::to_string(kMaxVersion));
  uint64_t producerOffset = reader.offset();
  std::string_view producer;
  if (!reader.readNulTerminated(producer, "the producer string"))
    return false;
  table.producer = {producerOffset, producer.size()};

  std::vector<unsigned> expected = expectedSections(table.version);
  // One slot for each ID, so that the readers can be stored by ID in any order. A section the
  // version lacks keeps an empty slot, as the properties table does in version 4.
  if (contents)
    contents->assign(kNumSectionIds, std::nullopt);
  for (size_t next = 0; next < expected.size(); ++next) {
    if (reader.atEnd())
      return reader.fail(reader.offset(), "missing " + sectionLabel(expected[next]));
    if (!checkSectionOrder(reader, expected, next, table.version))
      return false;
    std::optional<FramedSection> section = readFramedSection(reader);
    if (!section)
      return false;
    const SectionInfo &info = section->info;
    // Resource data is exempt because its blobs are kept with 64-bit sizes.
    if (info.id != static_cast<unsigned>(SectionId::ResourceData) &&
        info.content.size > kMaxSectionSize)
      return reader.fail(info.headerOffset, sectionLabel(info.id) + " holds " +
                                                countOf(info.content.size, "byte") +
                                                ", more than the decoder reads (" +
                                                std::to_string(kMaxSectionSize) + ")");
    // The size limit above is not enough for the IR, which can be small but start late:
    // 500,000,000 bytes at offset 4,000,000,000 end past 4,294,967,295.
    if (info.id == static_cast<unsigned>(SectionId::IRBody) &&
        info.content.offset + info.content.size > kMaxSectionSize)
      return reader.fail(info.headerOffset,
                         sectionLabel(info.id) + " ends at offset " +
                             std::to_string(info.content.offset + info.content.size) +
                             ", past the first " + std::to_string(kMaxSectionSize) +
                             " bytes of the file, where the decoder reads the IR");
    table.sections.push_back(section->info);
    if (contents)
      (*contents)[section->info.id] = std::move(section->content);
  }
  // The loop stops after the last expected section, so surplus bytes or a further section show up
  // only here.
  if (!reader.atEnd())
    return reader.fail(reader.offset(),
                       countOf(reader.remaining(), "trailing byte") + " after the last section");
  return true;
}

std::variant<SectionTable, DecodeError> decodeSectionTable(std::span<const uint8_t> bytes) {
  std::optional<DecodeError> error;
  // The reader reports into `error`, which is therefore declared first and outlives it.
  ByteReader reader(bytes, 0, "the file", error);
  SectionTable table;
  if (!readSectionTable(reader, table, nullptr)) {
    assert(error && "a failed read reports its error");
    return std::move(*error);
  }
  return table;
}

// A section covers its header up to, but not including, the end of its content: with the header at
// 40 and 10 content bytes at 44, offsets 40 to 53 match. Offsets in the file header give null.
const SectionInfo *findSectionAt(const std::vector<SectionInfo> &sections, uint64_t offset) {
  for (const SectionInfo &section : sections)
    if (offset >= section.headerOffset && offset < section.content.offset + section.content.size)
      return &section;
  return nullptr;
}

} // namespace quor::tool
