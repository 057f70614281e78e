/*
 * Turns the string, dialect, attribute, type and properties sections into the tables of `file`.
 * Strings, attributes, types and properties are kept as ranges of the file, not as copies, and
 * names as indices into the strings. Every index is checked against its table as it is read, which
 * is why strings must be decoded before dialects, and dialects before attributes and types. Each
 * decoder stops at the first failure and leaves the entries it has already added, and success
 * requires that its sections are used up.
 */
#include "TableSectionDecoders.h"

#include "FramedSection.h"

namespace quor::tool {

namespace {
/// Attribute and type entries keep their dialect in 31 bits.
constexpr uint64_t kMaxDialects = (uint64_t(1) << 31) - 1;
} // namespace

// Works in two passes: the first reads all the sizes, the second cuts the string bytes that follow
// them into ranges.
bool decodeStringSection(ByteReader &content, BytecodeFile &file) {
  // Every string takes at least one size byte and its 0x00.
  uint64_t count;
  if (!content.readCount(count, 2, "the string count"))
    return false;
  // The sizes come last string first; each counts the terminating 0x00.
  std::vector<uint64_t> sizes(count);
  uint64_t total = 0;
  // With three strings the sizes arrive for 2, 1 and 0. Storing them by index lets the second pass
  // run forwards, in the order of the bytes.
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t index = count - 1 - i;
    uint64_t start = content.offset();
    uint64_t size;
    if (!content.readVarInt(size, [&] { return "the size of " + numbered("string", index); }))
      return false;
    // Refusing zero here also keeps `bytes.back()` and the `- 1` in the second pass valid.
    if (size == 0)
      return content.fail(start, numbered("string", index) +
                                     " has size 0, but a size counts the terminating 0x00");
    // The first test keeps the subtraction from wrapping. Reading a size uses up bytes too, so a
    // total that fitted before may not any more: after a total of 10 with 10 bytes left, a
    // one-byte size leaves only 9.
    if (total > content.remaining() || size > content.remaining() - total)
      return content.fail(start, numbered("string", index) + " of size " + std::to_string(size) +
                                     " runs past the end of " + content.name());
    total += size;
    sizes[index] = size;
  }
  file.strings.reserve(count);
  for (uint64_t index = 0; index < count; ++index) {
    std::span<const uint8_t> bytes;
    uint64_t start = content.offset();
    if (!content.readBytes(
            sizes[index], bytes, [&] { return numbered("string", index); },
            /*asText=*/true))
      return false;
    if (bytes.back() != 0)
      return content.fail(content.offset() - 1,
                          numbered("string", index) + " does not end with 0x00");
    // The range leaves out the terminator: a stored size of 4 for `add` becomes a length of 3.
    file.strings.push_back({start, sizes[index] - 1});
  }
  return content.expectEnd();
}

bool decodeDialectSection(ByteReader &content, BytecodeFile &file) {
  const uint64_t version = file.version;
  const uint64_t numStrings = file.strings.size();
  uint64_t count;
  uint64_t countOffset = content.offset();
  if (!content.readCount(count, 1, "the dialect count"))
    return false;
  // This limit is what lets decodeEntryGroups narrow a dialect index to 32 bits.
  if (count > kMaxDialects)
    return content.fail(countOffset, std::to_string(count) + " dialects are more than the " +
                                         std::to_string(kMaxDialects) + " the decoder holds");
  file.dialects.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    DialectEntry dialect;
    auto what = [&] { return "the name of " + numbered("dialect", i); };
    uint64_t start = content.offset();
    bool hasVersion = false;
    // Version 0 stores the bare name index and has no dialect versions; later versions pack a flag
    // in with the index that says whether a version section follows.
    if (version == 0 ? !content.readVarInt(dialect.nameIndex, what)
                     : !content.readVarIntWithFlag(dialect.nameIndex, hasVersion, what))
      return false;
    // `start` was taken before the index was read, so the error points at the index and not behind
    // it.
    if (!content.checkIndex(start, dialect.nameIndex, numStrings, what, "string"))
      return false;
    if (hasVersion) {
      std::optional<FramedSection> section = readFramedSection(content);
      if (!section)
        return false;
      // The nested section has the same kind of frame as a top-level one, so its ID must be
      // checked here: any other section would otherwise be taken for version data.
      if (section->info.id != static_cast<unsigned>(SectionId::DialectVersionData))
        return content.fail(section->info.headerOffset,
                            "expected the version section (ID 7) of " + numbered("dialect", i) +
                                ", found section ID " + std::to_string(section->info.id));
      // Only the range is kept; the version bytes themselves are not interpreted here.
      dialect.versionRecord = section->info.content;
      content.note(section->info.content.offset, section->info.content.size,
                   [&] { return "the version of " + numbered("dialect", i); });
    }
    file.dialects.push_back(dialect);
  }

  // From version 4 the names are counted; before, the groups run to the end.
  std::optional<uint64_t> total;
  if (version >= 4) {
    uint64_t numNames;
    if (!content.readCount(numNames, 1, "the operation name count"))
      return false;
    total = numNames;
    file.operationNames.reserve(numNames);
  }
  while (total ? file.operationNames.size() < *total : !content.atEnd()) {
    uint64_t dialect;
    if (!content.readIndex(dialect, file.dialects.size(), "the dialect of an operation name group",
                           "dialect"))
      return false;
    uint64_t start = content.offset();
    uint64_t length;
    if (!content.readCount(length, 1, "the length of an operation name group"))
      return false;
    if (length == 0)
      return content.fail(start, "empty operation name group");
    // The loop condition ensures that at least one name is left, so the subtraction cannot wrap.
    // With a count of 10 and 7 names read, a group of 3 fits and one of 4 is refused, and the loop
    // ends on the count exactly.
    if (total && length > *total - file.operationNames.size())
      return content.fail(start, "operation name group of " + std::to_string(length) +
                                     " names exceeds the " +
                                     std::to_string(*total - file.operationNames.size()) +
                                     " names left of the count");
    for (uint64_t i = 0; i < length; ++i) {
      OperationNameEntry name;
      name.dialect = dialect;
      // The entry is appended after its checks, so the current size is the index of the name being
      // read.
      auto what = [&] {
        return "the name of " + numbered("operation name", file.operationNames.size());
      };
      uint64_t nameStart = content.offset();
      // From version 5 a flag packed in with the name index tells whether the operation is
      // registered. For older files `registered` keeps its default.
      if (version >= 5) {
        bool registered;
        if (!content.readVarIntWithFlag(name.shortNameIndex, registered, what))
          return false;
        name.registered = registered;
      } else if (!content.readVarInt(name.shortNameIndex, what)) {
        return false;
      }
      if (!content.checkIndex(nameStart, name.shortNameIndex, numStrings, what, "string"))
        return false;
      file.operationNames.push_back(name);
    }
  }
  // Without a name count the loop has already run to the end; with one, this catches bytes left
  // after the last group.
  return content.expectEnd();
}

namespace {
/// Reads the groups of one kind from the offsets section, dividing `data`
/// from `cursor` on into entries.
bool decodeEntryGroups(ByteReader &offsets, const ByteReader &data, uint64_t count, EntryKind kind,
                       uint64_t &cursor, BytecodeFile &file) {
  const char *noun = kind == EntryKind::Attribute ? "attribute" : "type";
  std::vector<AttrTypeEntry> &entries = kind == EntryKind::Attribute ? file.attributes : file.types;
  entries.reserve(count);
  // Progress is measured by the table itself, so it must be empty when decoding starts. Groups are
  // read until it holds `count` entries.
  while (entries.size() < count) {
    uint64_t dialect;
    if (!offsets.readIndex(
            dialect, file.dialects.size(),
            [&] { return "the dialect of " + std::string(noun) + " group"; }, "dialect"))
      return false;
    uint64_t start = offsets.offset();
    uint64_t length;
    if (!offsets.readCount(length, 1,
                           [&] { return "the length of " + std::string(noun) + " group"; }))
      return false;
    if (length == 0)
      return offsets.fail(start, "empty " + std::string(noun) + " group");
    // A group cannot run on from the attributes into the types, as each kind must meet its own
    // count exactly.
    if (length > count - entries.size())
      return offsets.fail(start, std::string(noun) + " group of " + std::to_string(length) +
                                     " entries exceeds the " +
                                     std::to_string(count - entries.size()) + " left of the count");
    for (uint64_t i = 0; i < length; ++i) {
      const size_t entryIndex = entries.size();
      auto label = [&] { return numbered(noun, entryIndex); };
      AttrTypeEntry entry;
      // Lossless, because the index is below the dialect count, which decodeDialectSection limits
      // to 31 bits.
      entry.dialect = static_cast<uint32_t>(dialect);
      uint64_t entryStart = offsets.offset();
      uint64_t size;
      bool custom;
      if (!offsets.readVarIntWithFlag(size, custom, [&] { return "the size of " + label(); }))
        return false;
      entry.custom = custom;
      // `data` is never advanced here, so its offset remains the start of the content and `cursor`
      // counts from there. The cursor never passes the end, which keeps the subtraction below from
      // wrapping.
      uint64_t dataSize = data.endOffset() - data.offset();
      if (size > dataSize - cursor)
        return offsets.fail(entryStart, label() + " of size " + std::to_string(size) +
                                            " runs past the end of " + data.name());
      // With data at 100 and the cursor at 8, an entry of size 5 gets offset 108 and the cursor
      // moves to 13. The casts rely on the limits in readSectionTable: the IR ends within the
      // first 4 GiB, and this section comes before it.
      entry.bytes = {static_cast<uint32_t>(data.offset() + cursor), static_cast<uint32_t>(size)};
      cursor += size;
      if (!entry.custom) {
        // Must come before the look at the last byte, as `size - 1` would wrap for an empty entry.
        // Custom entries may be empty.
        if (size == 0)
          return offsets.fail(entryStart, "printed " + label() + " is empty: it lacks its 0x00");
        // `file.bytes` is indexed by file offset, which is why the entry's offset already includes
        // the start of the section.
        if (file.bytes[entry.bytes.offset + size - 1] != 0)
          return offsets.fail(entry.bytes.offset + size - 1,
                              "printed " + label() + " does not end with 0x00");
      }
      // Custom entries are noted as plain bytes, while printed ones also pass their text, without
      // its 0x00.
      if (entry.custom)
        data.note(entry.bytes.offset, size, [&] { return label() + ", custom"; });
      else
        data.note(
            entry.bytes.offset, size, [&] { return label() + ", printed"; },
            file.text({entry.bytes.offset, size - 1}), bytes::FieldLog::ValueKind::Text);
      entries.push_back(entry);
    }
  }
  return true;
}
} // namespace

bool decodeAttrTypeSections(ByteReader &offsets, ByteReader &data, BytecodeFile &file) {
  // Every entry takes at least one byte of the offsets section.
  uint64_t numAttributes, numTypes;
  if (!offsets.readCount(numAttributes, 1, "the attribute count"))
    return false;
  uint64_t typeCountStart = offsets.offset();
  if (!offsets.readCount(numTypes, 1, "the type count"))
    return false;
  // Two counts that each fit alone may not fit together: 6 attributes and 6 types need at least 12
  // bytes, so they fail with 10 left.
  if (numAttributes + numTypes > offsets.remaining())
    return offsets.fail(typeCountStart, std::to_string(numAttributes) + " attributes and " +
                                            std::to_string(numTypes) + " types exceed what the " +
                                            std::to_string(offsets.remaining()) +
                                            " remaining bytes of " + offsets.name() + " can hold");
  // Shared by both calls, since the types' data follows directly on the attributes': if those fill
  // bytes 0 to 39, the first type starts at 40. The calls must keep this order.
  uint64_t cursor = 0;
  if (!decodeEntryGroups(offsets, data, numAttributes, EntryKind::Attribute, cursor, file) ||
      !decodeEntryGroups(offsets, data, numTypes, EntryKind::Type, cursor, file) ||
      !offsets.expectEnd())
    return false;
  uint64_t dataSize = data.endOffset() - data.offset();
  // The data reader has not moved, so its own position says nothing about what was used; the
  // cursor does.
  if (cursor != dataSize)
    return data.fail(data.offset() + cursor, data.name() + " has " +
                                                 countOf(dataSize - cursor, "byte") +
                                                 " that belong to no attribute or type");
  return true;
}

bool decodePropertiesSection(ByteReader &content, BytecodeFile &file) {
  uint64_t count;
  if (!content.readCount(count, 1, "the properties count"))
    return false;
  file.properties.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    auto label = [&] { return numbered("properties blob", i); };
    uint64_t length;
    if (!content.readVarInt(length, [&] { return "the length of " + label(); }))
      return false;
    // Taken after the length, so the recorded range covers the blob alone. A length of 0 is not
    // refused here.
    uint64_t start = content.offset();
    std::span<const uint8_t> bytes;
    if (!content.readBytes(length, bytes, label))
      return false;
    file.properties.push_back({start, length});
  }
  return content.expectEnd();
}

} // namespace quor::tool
