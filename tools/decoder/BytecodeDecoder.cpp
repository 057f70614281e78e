/*
 * Turns the bytes of a bytecode file into a BytecodeFile, or into the error that stopped the read.
 * The public entry points differ in who owns the bytes, and both ways end in decodeFile, which
 * reads the section table first and then each section through its own reader. The section decoders
 * fill one shared file object, so a later one can look up what an earlier one stored. visitIR
 * works on the finished file and runs the IR decoder again over the section's recorded range.
 */
#include "BytecodeDecoder.h"

#include "IRSectionDecoder.h"
#include "ResourceSectionDecoder.h"
#include "SectionTable.h"
#include "TableSectionDecoders.h"

#include <cassert>

namespace quor::tool {

namespace {

/// The first version with a properties section.
constexpr uint64_t kPropertiesVersion = 5;

DecodeResult decodeFile(BytecodeFile file, const DecodeOptions &options) {
  std::optional<DecodeError> error;
  // Call this only after a read has reported its error: it moves the error out of the optional.
  auto failed = [&] {
    assert(error && "a failed read reports its error");
    return DecodeResult(std::move(*error));
  };
  ByteReader reader(file.bytes, 0, "the file", error);
  reader.setLog(options.fieldLog);

  SectionTable table;
  std::vector<std::optional<ByteReader>> contents;
  if (!readSectionTable(reader, table, &contents))
    return failed();
  file.version = table.version;
  file.producer = table.producer;
  file.sections = std::move(table.sections);

  // Sections refer to the tables of later ones, so they are decoded in the
  // order of their references rather than in file order.
  auto content = [&](SectionId id) -> ByteReader & { return *contents[static_cast<unsigned>(id)]; };
  // The chain stops at the first decoder that fails. The version test comes before the properties
  // section is looked up: for version 4 it is true, so `content` never dereferences that slot.
  bool decoded = decodeStringSection(content(SectionId::StringTable), file) &&
                 decodeDialectSection(content(SectionId::DialectTable), file) &&
                 (file.version < kPropertiesVersion ||
                  decodePropertiesSection(content(SectionId::PropertiesTable), file)) &&
                 decodeAttrTypeSections(content(SectionId::AttrTypeOffsets),
                                        content(SectionId::AttrTypeData), file) &&
                 decodeIRSection(content(SectionId::IRBody), file, options.keepIR) &&
                 decodeResourceSections(content(SectionId::ResourceOffsets),
                                        content(SectionId::ResourceData), file);
  if (!decoded)
    return failed();

  // Runs last because it needs the finished tables. An entry that can't be turned into text
  // doesn't fail the file.
  if (options.customEntryDecoders)
    CustomEntryContext(file, *options.customEntryDecoders).decodeAll();
  return DecodeResult(std::move(file));
}

} // namespace

DecodeResult decodeBytecode(std::span<const uint8_t> bytes, const DecodeOptions &options) {
  BytecodeFile file;
  auto storage = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  // The span points into the vector's heap buffer, which stays put when the shared pointer is
  // moved or the file is copied.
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

bool visitIR(BytecodeFile &file, IRVisitor &visitor) {
  constexpr unsigned kIRBody = static_cast<unsigned>(SectionId::IRBody);
  for (const SectionInfo &section : file.sections) {
    if (section.id != kIRBody)
      continue;
    std::optional<DecodeError> error;
    ByteReader content(file.slice(section.content), section.content.offset, sectionLabel(kIRBody),
                       error);
    return decodeIRSection(content, file, /*keep=*/false, &visitor);
  }
  // Reached only when the file has no IR section, as with a default-constructed one.
  return false;
}

} // namespace quor::tool
