/*
 * Checks the header of a bytecode file, cuts the buffer into its sections and fills the tables
 * through which the rest of the reader resolves references. readTables drives the work: it frames
 * the sections in file order, then parses the tables in order of dependence, and last hands the
 * version records to their dialects, whose readers may already look things up in those tables. The
 * IR section is only remembered as a span. A failure stops the run, and the first error stays in
 * the shared slot.
 */
#include "reader/FileState.h"

#include "quor/Bytecode/BytecodeReader.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "reader/EntryReader.h"
#include "reader/SectionFrame.h"

#include <algorithm>
#include <array>

using namespace quor;
using namespace quor::bytecode::reader;
using quor::bytes::countOf;

namespace {
constexpr std::array<uint8_t, 4> kMagic = {0x51, 0x55, 0xEF, 0x52};
} // namespace

FileState::FileState(std::span<const uint8_t> buffer, const BytecodeReaderConfig::Impl &config)
    : buffer(buffer), config(config), context(config.context), attrTypes(*this), resources(*this) {}

// Keeps the first error, since later ones may only follow from it; the false result lets callers
// return the call directly.
bool FileState::fail(uint64_t offset, std::string message) {
  if (!error)
    error = bytes::ByteReadError{offset, std::move(message)};
  return false;
}

bool FileState::readHeader(bytes::ByteReader &reader) {
  std::span<const uint8_t> magic;
  if (!reader.readBytes(kMagic.size(), magic, "the magic number"))
    return false;
  if (!std::equal(magic.begin(), magic.end(), kMagic.begin()))
    return reader.fail(0, "not a bytecode file: the magic number is not 51 55 EF 52");
  uint64_t versionOffset = reader.offset();
  uint64_t fileVersion;
  if (!reader.readVarInt(fileVersion, "the version"))
    return false;
  // Compared while still unsigned, so a huge number cannot turn negative in the cast below and
  // pass as an old version.
  if (fileVersion > static_cast<uint64_t>(kMaxReadableBytecodeVersion))
    return reader.fail(versionOffset, "unsupported version " + std::to_string(fileVersion) +
                                          ": this reader reads versions " +
                                          std::to_string(kMinReadableBytecodeVersion) + " to " +
                                          std::to_string(kMaxReadableBytecodeVersion));
  version = static_cast<int64_t>(fileVersion);
  std::string_view text;
  if (!reader.readNulTerminated(text, "the producer string"))
    return false;
  producer = StringRef(text.data(), text.size());
  return true;
}

bool FileState::readTables() {
  bytes::ByteReader reader(buffer, 0, "the file", error);
  if (!readHeader(reader))
    return false;

  // The sections stand in a fixed order; section 8 exists from version 5.
  auto frame = [&](SectionId id) { return readSectionFrame(reader, id); };
  std::optional<bytes::ByteReader> dialectSection = frame(SectionId::DialectTable);
  std::optional<bytes::ByteReader> offsetSection, dataSection, irBody, resourceOffsets,
      resourceData, stringSection, propertiesSection;
  // Each call moves the reader past one section, so the order of the operands is the order in the
  // file, and the short circuit stops at the first section that cannot be framed.
  if (!dialectSection || !(offsetSection = frame(SectionId::AttrTypeOffsets)) ||
      !(dataSection = frame(SectionId::AttrTypeData)) || !(irBody = frame(SectionId::IRBody)) ||
      !(resourceOffsets = frame(SectionId::ResourceOffsets)) ||
      !(resourceData = frame(SectionId::ResourceData)) ||
      !(stringSection = frame(SectionId::StringTable)))
    return false;
  if (version >= kPropertiesVersion && !(propertiesSection = frame(SectionId::PropertiesTable)))
    return false;
  if (!reader.atEnd())
    return reader.fail(reader.offset(),
                       countOf(reader.remaining(), "trailing byte") + " after the last section");

  // The tables refer to the strings and the dialects, so those come first.
  if (!strings.read(*stringSection) || !dialects.read(*dialectSection, version, strings, context) ||
      !attrTypes.read(*offsetSection, *dataSection) ||
      (propertiesSection && !properties.read(*propertiesSection)) ||
      !resources.read(*resourceOffsets, *resourceData))
    return false;
  // Kept with its offset and load limit, so that readRoot can open a reader on it later.
  irSection = FileSpan::restOf(*irBody);
  return readDialectVersions();
}

bool FileState::readDialectVersions() {
  for (size_t i = 0, e = dialects.size(); i != e; ++i) {
    DialectEntry &dialect = dialects[i];
    // A record whose dialect is not loaded stays unread.
    if (!dialect.versionRecord || !dialect.bytecodeInterface)
      continue;
    bytes::ByteReader record = dialect.versionRecord->open("the version record", error);
    EntryReader reader(*this, record);
    FailureOr<std::unique_ptr<DialectVersion>> read =
        dialect.bytecodeInterface->readVersion(reader);
    std::string label = "the version record of dialect '" + dialect.name.str() + "'";
    if (failed(read)) {
      // A dialect may fail without a message and then gets one here; a message already recorded
      // keeps its offset and gets the label put in front.
      if (!hasFailed())
        fail(record.offset(), label + " could not be read");
      else
        error->message = label + ": " + error->message;
      return false;
    }
    if (!record.atEnd())
      return fail(record.offset(),
                  label + ": its reader left " + countOf(record.remaining(), "byte") + " unread");
    // Stored only once the record is used up, so a version never comes from a record that was read
    // in part.
    dialect.version = std::move(*read);
  }
  return true;
}
