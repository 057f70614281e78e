#include "BytecodeDecoder.h"

#include "FramedSection.h"
#include "IRSectionDecoder.h"
#include "ResourceSectionDecoder.h"
#include "TableSectionDecoders.h"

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
  unsigned id = idByte & 0x7F;
  if (id == expected[next])
    return true;
  uint64_t at = reader.offset();
  if (id >= kNumSectionIds)
    return reader.fail(at, "unknown section ID " + std::to_string(id));
  auto seen = expected.begin() + static_cast<ptrdiff_t>(next);
  if (std::find(expected.begin(), seen, id) != seen)
    return reader.fail(at, "duplicate " + sectionLabel(id));
  if (std::find(seen, expected.end(), id) != expected.end())
    return reader.fail(at, sectionLabel(id) + " is out of order: expected " +
                               sectionLabel(expected[next]) + " first");
  if (id == static_cast<unsigned>(SectionId::PropertiesTable))
    return reader.fail(at, sectionLabel(id) + " needs version 5, but the file has version " +
                               std::to_string(version));
  return reader.fail(at, sectionLabel(id) + " cannot appear at the top level");
}

DecodeResult decodeFile(BytecodeFile file, const DecodeOptions &options) {
  std::optional<DecodeError> error;
  auto failed = [&] {
    assert(error && "a failed read reports its error");
    return DecodeResult(std::move(*error));
  };
  ByteReader reader(file.bytes, 0, "the file", error);

  std::span<const uint8_t> magic;
  if (!reader.readBytes(kMagic.size(), magic, "the magic number"))
    return failed();
  if (!std::equal(magic.begin(), magic.end(), kMagic.begin())) {
    reader.fail(0, "not a bytecode file: the magic number is not 51 55 EF 52");
    return failed();
  }
  uint64_t versionOffset = reader.offset();
  if (!reader.readVarInt(file.version, "the version"))
    return failed();
  if (file.version > kMaxVersion) {
    reader.fail(versionOffset, "unsupported version " + std::to_string(file.version) +
                                   ", expected 0 to " + std::to_string(kMaxVersion));
    return failed();
  }
  uint64_t producerOffset = reader.offset();
  std::string_view producer;
  if (!reader.readNulTerminated(producer, "the producer string"))
    return failed();
  file.producer = {producerOffset, producer.size()};

  std::vector<unsigned> expected = expectedSections(file.version);
  std::vector<std::optional<ByteReader>> contents(kNumSectionIds);
  for (size_t next = 0; next < expected.size(); ++next) {
    if (reader.atEnd()) {
      reader.fail(reader.offset(), "missing " + sectionLabel(expected[next]));
      return failed();
    }
    if (!checkSectionOrder(reader, expected, next, file.version))
      return failed();
    std::optional<FramedSection> section = readFramedSection(reader);
    if (!section)
      return failed();
    const SectionInfo &info = section->info;
    if (info.id != static_cast<unsigned>(SectionId::ResourceData) &&
        info.content.size > kMaxSectionSize) {
      reader.fail(info.headerOffset,
                  sectionLabel(info.id) + " holds " + countOf(info.content.size, "byte") +
                      ", more than the decoder reads (" + std::to_string(kMaxSectionSize) + ")");
      return failed();
    }
    if (info.id == static_cast<unsigned>(SectionId::IRBody) &&
        info.content.offset + info.content.size > kMaxSectionSize) {
      reader.fail(info.headerOffset, sectionLabel(info.id) + " ends at offset " +
                                         std::to_string(info.content.offset + info.content.size) +
                                         ", past the first " + std::to_string(kMaxSectionSize) +
                                         " bytes of the file, where the decoder reads the IR");
      return failed();
    }
    file.sections.push_back(section->info);
    contents[section->info.id] = std::move(section->content);
  }
  if (!reader.atEnd()) {
    reader.fail(reader.offset(),
                countOf(reader.remaining(), "trailing byte") + " after the last section");
    return failed();
  }

  // Sections refer to the tables of later ones, so they are decoded in the
  // order of their references rather than in file order.
  auto content = [&](SectionId id) -> ByteReader & { return *contents[static_cast<unsigned>(id)]; };
  bool decoded = decodeStringSection(content(SectionId::StringTable), file) &&
                 decodeDialectSection(content(SectionId::DialectTable), file) &&
                 (file.version < kPropertiesVersion ||
                  decodePropertiesSection(content(SectionId::PropertiesTable), file)) &&
                 decodeAttrTypeSections(content(SectionId::AttrTypeOffsets),
                                        content(SectionId::AttrTypeData), file) &&
                 decodeIRSection(content(SectionId::IRBody), file) &&
                 decodeResourceSections(content(SectionId::ResourceOffsets),
                                        content(SectionId::ResourceData), file);
  if (!decoded)
    return failed();

  if (options.customEntryDecoders)
    CustomEntryContext(file, *options.customEntryDecoders).decodeAll();
  return DecodeResult(std::move(file));
}

} // namespace

DecodeResult decodeBytecode(std::span<const uint8_t> bytes, const DecodeOptions &options) {
  BytecodeFile file;
  auto storage = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  file.bytes = *storage;
  file.storage = std::move(storage);
  return decodeFile(std::move(file), options);
}

DecodeResult decodeBytecode(std::string_view bytes, const DecodeOptions &options) {
  return decodeBytecode(std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()),
                        options);
}

DecodeResult decodeBytecodeInPlace(std::span<const uint8_t> bytes, const DecodeOptions &options) {
  BytecodeFile file;
  file.bytes = bytes;
  return decodeFile(std::move(file), options);
}

} // namespace quor::tool
