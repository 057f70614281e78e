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

DecodeResult decodeFile(std::vector<uint8_t> bytes, const DecodeOptions &options) {
  BytecodeFile file;
  file.bytes = std::move(bytes);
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
  return decodeFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), options);
}

DecodeResult decodeBytecode(std::string_view bytes, const DecodeOptions &options) {
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
  return decodeFile(std::vector<uint8_t>(data, data + bytes.size()), options);
}

} // namespace quor::tool
