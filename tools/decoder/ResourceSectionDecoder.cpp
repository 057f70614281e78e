/*
 * Walks two readers in step: the offsets section names the groups and gives each entry's key, data
 * size and kind, while the data section holds the payloads back to back in the same order.
 * decodeResourceSections reads the counted external groups, then dialect groups until the offsets
 * run out. decodeGroup cuts each payload out of the data reader by its size and hands it to
 * decodeEntryData. Strings and dialects must already be in `file`, since keys and string values
 * are checked against them.
 */
#include "ResourceSectionDecoder.h"

namespace quor::tool {

namespace {

/// Group key, entry count; an entry is a key, a data size and a kind byte.
constexpr uint64_t kMinGroupSize = 2;
constexpr uint64_t kMinEntrySize = 3;

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
// Zero would pass that test too, so it is excluded first.
bool isPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

/// Decodes the data of one entry, which fills `data` exactly.
bool decodeEntryData(ByteReader &data, uint64_t sectionStart, const bytes::FieldName &entryName,
                     ResourceEntry &entry, const BytecodeFile &file) {
  auto label = [&] { return entryName.str(); };
  switch (entry.kind) {
  case ResourceKind::Blob: {
    uint64_t at = data.offset();
    if (!data.readVarInt(entry.alignment, [&] { return "the alignment of " + label(); }))
      return false;
    // The writer aligns blobs from the start of the data section, which the
    // file places at a multiple of the largest blob alignment.
    if (entry.alignment > 1) {
      if (!isPowerOfTwo(entry.alignment))
        return data.fail(at, "the alignment " + std::to_string(entry.alignment) + " of " + label() +
                                 " is not a power of two");
      // An aligned position within the section is aligned in the file only if the section start is
      // as well: a start of 96 serves alignment 32 but not 64.
      if (sectionStart % entry.alignment != 0)
        return data.fail(at, label() + " needs alignment " + std::to_string(entry.alignment) +
                                 ", but " + data.name() + " starts at offset " +
                                 std::to_string(sectionStart));
    }
    uint64_t length;
    if (!data.readVarInt(length, [&] { return "the length of " + label(); }) ||
        !data.readAlignmentFill(entry.alignment, sectionStart,
                                [&] { return "the alignment fill of " + label(); }))
      return false;
    // Taken after the fill and before the bytes are read, so the range begins at the first byte of
    // the blob itself.
    entry.blob.offset = data.offset();
    entry.blob.size = length;
    std::span<const uint8_t> bytes;
    if (!data.readBytes(length, bytes, [&] { return "the bytes of " + label(); }))
      return false;
    break;
  }
  case ResourceKind::Bool: {
    uint64_t at = data.offset();
    uint8_t value;
    if (!data.readByte(value, [&] { return "the value of " + label(); }))
      return false;
    // Other values are refused rather than taken as true, so the conversion below loses nothing.
    if (value > 1)
      return data.fail(at, "the value of " + label() + " is " + std::to_string(value) +
                               ", expected 0 or 1");
    entry.boolValue = value;
    break;
  }
  case ResourceKind::String:
    if (!data.readIndex(
            entry.stringIndex, file.strings.size(), [&] { return "the value of " + label(); },
            "string"))
      return false;
    break;
  }
  // The size from the offsets section must match what the kind used: a bool entry of size 2 would
  // leave one byte over and fail here.
  return data.expectEnd();
}

bool decodeGroup(ByteReader &offsets, ByteReader &data, uint64_t sectionStart, bool external,
                 BytecodeFile &file) {
  // The group is appended only at the end, so this is its own index. External and dialect groups
  // share the numbering: after two external groups, the first dialect group is number 2.
  const size_t groupIndex = file.resourceGroups.size();
  auto label = [groupIndex] { return "resource group " + std::to_string(groupIndex); };
  ResourceGroup group;
  group.external = external;
  // `key` indexes the strings for an external group and the dialects otherwise, so users of a
  // group must look at `external` first.
  if (external
          ? !offsets.readIndex(
                group.key, file.strings.size(), [&] { return "the name of " + label(); }, "string")
          : !offsets.readIndex(
                group.key, file.dialects.size(), [&] { return "the dialect of " + label(); },
                "dialect"))
    return false;
  uint64_t count;
  if (!offsets.readCount(count, kMinEntrySize, [&] { return "the entry count of " + label(); }))
    return false;
  group.entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    auto entryLabel = [label, i] {
      return "resource entry " + std::to_string(i) + " of " + label();
    };
    ResourceEntry entry;
    if (!offsets.readIndex(
            entry.keyIndex, file.strings.size(), [&] { return "the key of " + entryLabel(); },
            "string"))
      return false;
    uint64_t sizeOffset = offsets.offset();
    uint64_t size;
    if (!offsets.readVarInt(size, [&] { return "the data size of " + entryLabel(); }))
      return false;
    // Checked before the split so that the error points at the size in the offsets section, where
    // the wrong value stands.
    if (size > data.remaining())
      return offsets.fail(sizeOffset, "the data of " + entryLabel() + " (" + countOf(size, "byte") +
                                          ") runs past the end of " + data.name() + " (" +
                                          std::to_string(data.remaining()) + " left)");
    uint64_t kindOffset = offsets.offset();
    uint8_t kind;
    if (!offsets.readByte(kind, [&] { return "the kind of " + entryLabel(); }))
      return false;
    // Must come before the cast: the switch in decodeEntryData has no default case.
    if (kind > static_cast<uint8_t>(ResourceKind::String))
      return offsets.fail(kindOffset, "the kind " + std::to_string(kind) + " of " + entryLabel() +
                                          " is not 0 (blob), 1 (bool) or 2 (string)");
    entry.kind = static_cast<ResourceKind>(kind);
    // Recorded before the split moves `data` on. With data at 200 and sizes 12, 0 and 5, the
    // ranges start at 200, 212 and 212.
    entry.data = {data.offset(), size};
    // An entry without data was left out of the file or only declared.
    if (size != 0) {
      // A reader of its own confines the entry to its declared size, so a bad length inside it
      // cannot reach into the next entry.
      std::optional<ByteReader> entryData = data.split(
          size, [entryLabel] { return "the data of " + entryLabel(); }, "");
      if (!entryData || !decodeEntryData(*entryData, sectionStart, entryLabel, entry, file))
        return false;
    }
    group.entries.push_back(entry);
  }
  // A group that fails midway is not added, though the groups decoded before it stay in `file`.
  file.resourceGroups.push_back(std::move(group));
  return true;
}

} // namespace

bool decodeResourceSections(ByteReader &offsets, ByteReader &data, BytecodeFile &file) {
  // Saved before any entry is read, because `data` advances and blob alignment is measured from
  // the section start.
  const uint64_t sectionStart = data.offset();
  uint64_t numExternal;
  if (!offsets.readCount(numExternal, kMinGroupSize, "the external resource group count"))
    return false;
  for (uint64_t i = 0; i < numExternal; ++i)
    if (!decodeGroup(offsets, data, sectionStart, true, file))
      return false;
  // Dialect groups run to the end of the section.
  while (!offsets.atEnd())
    if (!decodeGroup(offsets, data, sectionStart, false, file))
      return false;
  return data.expectEnd();
}

} // namespace quor::tool
