/*
 * Decodes resource groups with two cursors that advance together: one lists groups, keys, sizes
 * and kinds, the other holds the data in the same order as the entries. `read` checks it all and
 * fills flat vectors of entries, groups and dialect resource numbers. `getHandle` then declares
 * single dialect entries as references turn up, and `commit` declares the remaining ones and hands
 * out the data. Both index those vectors unchecked, so `read` must have succeeded first. Errors go
 * to a cursor or to the file state, and the caller gets false or a failure.
 */
#include "reader/ResourceTable.h"

#include "quor/IR/Dialect.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "reader/FileState.h"
#include "reader/SectionId.h"

#include <string>

using namespace quor;
using namespace quor::bytecode::reader;
using quor::bytes::countOf;

namespace {
/// Group key, entry count; an entry is a key, a data size and a kind byte.
constexpr uint64_t kMinGroupSize = 2;
// One byte for each of the three parts, so a group that announces 4 entries needs at least 12 more
// bytes in the offsets section.
constexpr uint64_t kMinEntrySize = 3;

/// An entry as handed to the dialect or parser that claims its group.
class ParsedEntry final : public AsmParsedResourceEntry {
public:
  // Keeps references to its arguments, so it must not outlive them; `parseEntry` builds one on its
  // stack for a single call.
  ParsedEntry(FileState &file, const ResourceEntry &entry, const ResourceGroup &group)
      : file(file), entry(entry), group(group) {}

  StringRef getKey() const override { return entry.key; }
  AsmResourceEntryKind getKind() const override { return entry.kind; }

  FailureOr<bool> parseAsBool() const override {
    // The fields of other kinds hold their defaults, so without this check a blob entry would read
    // as the bool false.
    if (failed(checkKind(AsmResourceEntryKind::Bool)))
      return failure();
    return entry.boolValue;
  }
  FailureOr<std::string> parseAsString() const override {
    if (failed(checkKind(AsmResourceEntryKind::String)))
      return failure();
    return entry.stringValue.str();
  }
  // Hands out a view of the file's bytes, not a copy. With alignment 16, data at an address ending
  // in 0x8 leaves a remainder of 8, so `outlivesRead` is false even if the buffer outlives the IR.
  FailureOr<Blob> parseAsBlob() const override {
    if (failed(checkKind(AsmResourceEntryKind::Blob)))
      return failure();
    Blob blob;
    const char *data = reinterpret_cast<const char *>(entry.blob.bytes.data());
    blob.data = ArrayRef<char>(data, entry.blob.bytes.size());
    blob.alignment = entry.alignment;
    // The file aligns the data from its first byte; the data may be kept in
    // place only when the buffer does not spoil that alignment in memory.
    blob.outlivesRead =
        file.config.bufferOutlivesIR && reinterpret_cast<uintptr_t>(data) % entry.alignment == 0;
    return blob;
  }
  // Reports at the first byte of the entry's data and returns failure, so that a parser can return
  // the call itself.
  LogicalResult emitError(const Twine &message) const override {
    file.fail(entry.data.offset, "resource '" + entry.key.str() + "' of " +
                                     (group.external ? "external group '" : "dialect '") +
                                     getGroupName().str() + "': " + message.str());
    return failure();
  }

private:
  // Only external groups store a name; a dialect group stores an index into the dialect table.
  StringRef getGroupName() const {
    return group.external ? group.name : file.dialects[group.dialect].name;
  }

  FileState &file;
  const ResourceEntry &entry;
  const ResourceGroup &group;
};
} // namespace

bool ResourceTable::read(bytes::ByteReader &offsets, bytes::ByteReader &data) {
  // Taken before an entry moves the cursor, because blob alignment is counted from here.
  const uint64_t sectionStart = data.offset();
  uint64_t numExternal;
  if (!offsets.readCount(numExternal, kMinGroupSize, "the external resource group count"))
    return false;
  for (uint64_t i = 0; i < numExternal; ++i)
    if (!readGroup(offsets, data, sectionStart, true))
      return false;
  // Dialect groups run to the end of the section.
  while (!offsets.atEnd())
    if (!readGroup(offsets, data, sectionStart, false))
      return false;
  // One empty slot per dialect resource, filled by `getHandle` on first use.
  handles.resize(dialectEntries.size());
  // The loop above ran the offsets to their end, so what is left to check is that the entry sizes
  // add up to the whole data section.
  return data.expectEnd();
}

bool ResourceTable::readGroup(bytes::ByteReader &offsets, bytes::ByteReader &data,
                              uint64_t sectionStart, bool external) {
  ResourceGroup group;
  group.external = external;
  if (external) {
    if (!file.strings.readString(offsets, group.name, "the name of an external resource group"))
      return false;
  } else {
    uint64_t dialect;
    if (!offsets.readIndex(dialect, file.dialects.size(), "the dialect of a resource group",
                           "dialect"))
      return false;
    group.dialect = static_cast<uint32_t>(dialect);
  }
  uint64_t count;
  if (!offsets.readCount(count, kMinEntrySize, "the entry count of a resource group"))
    return false;
  // The entries of a group lie side by side in `entries`, so a start and a count describe them;
  // `commit` relies on this.
  group.firstEntry = entries.size();
  group.numEntries = count;
  // A group holds each key once, as the text form of resources requires;
  // groups of one name or dialect count as one, as they do in the text.
  StringRef groupName = external ? group.name : file.dialects[group.dialect].name;
  // An external group may bear the name of a dialect; with separate sets their keys do not clash.
  DenseSet<std::pair<StringRef, StringRef>> &keys = external ? externalKeys : dialectKeys;
  for (uint64_t i = 0; i < count; ++i) {
    ResourceEntry entry;
    uint64_t keyOffset = offsets.offset();
    if (!file.strings.readString(offsets, entry.key, "the key of a resource"))
      return false;
    if (!keys.insert({groupName, entry.key}).second)
      return offsets.fail(keyOffset, "the resource group " +
                                         (external ? "'" + groupName.str() + "'"
                                                   : "of dialect '" + groupName.str() + "'") +
                                         " holds the key '" + entry.key.str() + "' twice");
    uint64_t sizeOffset = offsets.offset();
    uint64_t size;
    if (!offsets.readVarInt(size, "the data size of a resource"))
      return false;
    // Tested before the split so that the message points at the size field in the offsets section,
    // where the wrong number stands.
    if (size > data.remaining())
      return offsets.fail(sizeOffset, "the data of resource '" + entry.key.str() + "' (" +
                                          countOf(size, "byte") + ") runs past the end of " +
                                          data.name() + " (" + std::to_string(data.remaining()) +
                                          " left)");
    uint64_t kindOffset = offsets.offset();
    uint8_t kind;
    if (!offsets.readByte(kind, "the kind of a resource"))
      return false;
    // Must come before the cast: the switch in `readEntryData` has no default case for other
    // values.
    if (kind > static_cast<uint8_t>(AsmResourceEntryKind::String))
      return offsets.fail(kindOffset, "the kind " + std::to_string(kind) + " of resource '" +
                                          entry.key.str() +
                                          "' is not 0 (blob), 1 (bool) or 2 (string)");
    entry.kind = static_cast<AsmResourceEntryKind>(kind);
    // An entry without data was left out of the file or only declared.
    if (size != 0) {
      std::optional<bytes::ByteReader> entryData = data.split(size, "the data of a resource", "");
      if (!entryData)
        return false;
      // Taken before decoding moves the cursor, so the span covers the whole entry, with the
      // alignment and fill of a blob. `hasData` and the offsets in later messages depend on it.
      entry.data = FileSpan::restOf(*entryData);
      if (!readEntryData(*entryData, sectionStart, entry))
        return false;
    }
    // If an external group of 2 entries precedes a dialect group of 3, `dialectEntries` becomes
    // {2, 3, 4}, and resource 0 is entry 2. The group is pushed only after its entries, so
    // `groups.size()` is already its index, here 1.
    if (!external) {
      dialectEntries.push_back(entries.size());
      dialectEntryGroups.push_back(groups.size());
    }
    entries.push_back(entry);
  }
  groups.push_back(group);
  return true;
}

// Decodes the data of one entry by its kind, which `readGroup` has already checked; `data` covers
// exactly the bytes that the entry's size announced.
bool ResourceTable::readEntryData(bytes::ByteReader &data, uint64_t sectionStart,
                                  ResourceEntry &entry) {
  std::string label = "resource '" + entry.key.str() + "'";
  switch (entry.kind) {
  case AsmResourceEntryKind::Blob: {
    uint64_t at = data.offset();
    uint64_t alignment;
    if (!data.readVarInt(alignment, "the alignment of a blob"))
      return false;
    // Blobs are aligned from the start of section 5, which the file places
    // at a multiple of the largest blob alignment.
    if (alignment > 1) {
      // A power of two shares no bit with the number below it: 24 & 23 is 16, so 24 is refused.
      // The largest alignment that passes is 2^31, which fits the 32-bit field.
      if ((alignment & (alignment - 1)) != 0 || alignment > UINT32_MAX)
        return data.fail(at, "the alignment " + std::to_string(alignment) + " of " + label +
                                 " is not a power of two");
      // Once this holds, an offset aligned within the section is aligned in the file too. A
      // section at offset 64 can hold blobs of alignment 16, but not of 128.
      if (sectionStart % alignment != 0)
        return data.fail(at, label + " needs alignment " + std::to_string(alignment) + ", but " +
                                 sectionLabel(SectionId::ResourceData) + " starts at offset " +
                                 std::to_string(sectionStart));
    }
    // An alignment of 0 is stored as 1, since `parseAsBlob` takes a remainder by this field.
    entry.alignment = alignment > 1 ? static_cast<uint32_t>(alignment) : 1;
    // With the section at 64, alignment 16 and an entry at 70, one byte each for alignment and
    // length leads to 72; the fill then takes 8 bytes and the blob starts at 80.
    uint64_t length;
    if (!data.readVarInt(length, "the length of a blob") ||
        !data.readAlignmentFill(alignment, sectionStart, "the alignment fill of a blob"))
      return false;
    uint64_t blobOffset = data.offset();
    std::span<const uint8_t> bytes;
    if (!data.readBytes(length, bytes, "the bytes of a blob"))
      return false;
    entry.blob = {bytes, blobOffset};
    break;
  }
  case AsmResourceEntryKind::Bool: {
    uint64_t at = data.offset();
    uint8_t value;
    if (!data.readByte(value, "the value of a bool resource"))
      return false;
    if (value > 1)
      return data.fail(at, "the value of " + label + " is " + std::to_string(value) +
                               ", expected 0 or 1");
    entry.boolValue = value;
    break;
  }
  case AsmResourceEntryKind::String:
    if (!file.strings.readString(data, entry.stringValue, "the value of a string resource"))
      return false;
    break;
  }
  // The announced size must match what was decoded: a bool entry of 2 bytes fails here, with one
  // byte left over.
  return data.expectEnd();
}

// `number` must be below `getNumDialectResources()`. A successful handle is kept, so later
// references share it; a failure is not kept, and another call would report again.
FailureOr<AsmDialectResourceHandle> ResourceTable::getHandle(uint64_t number, uint64_t at) {
  if (handles[number])
    return *handles[number];
  const ResourceEntry &entry = entries[dialectEntries[number]];
  const DialectEntry &dialect = file.dialects[groups[dialectEntryGroups[number]].dialect];
  std::string label = "resource '" + entry.key.str() + "' of dialect '" + dialect.name.str() + "'";
  // Resources of a dialect that is not loaded are an error only once something refers to them;
  // `read` accepts them and `commit` passes over them.
  if (!dialect.dialect) {
    file.fail(at, label + " is used, but the dialect is not loaded");
    return failure();
  }
  auto *interface = dialect.dialect->getRegisteredInterface<OpAsmDialectInterface>();
  if (!interface) {
    file.fail(at, label + " is used, but the dialect has no resource interface");
    return failure();
  }
  FailureOr<AsmDialectResourceHandle> handle = interface->declareResource(entry.key);
  if (failed(handle)) {
    file.fail(at, label + " is not a key that the dialect accepts");
    return failure();
  }
  handles[number] = *handle;
  return *handle;
}

LogicalResult
ResourceTable::parseEntry(const ResourceEntry &entry, const ResourceGroup &group,
                          function_ref<LogicalResult(AsmParsedResourceEntry &)> parse) {
  ParsedEntry parsed(file, entry, group);
  if (succeeded(parse(parsed)))
    return success();
  // `emitError` has already reported for a parser that used it; the general message is for one
  // that returned failure without a word.
  if (!file.hasFailed())
    (void)parsed.emitError("its data was refused");
  return failure();
}

// Stops at the first failure, and nothing here takes back the data that earlier entries have
// already handed over.
bool ResourceTable::commit() {
  // Every dialect entry is declared before any data is handed over, so that
  // a key that a dialect refuses stops the read before data is set.
  for (size_t number = 0; number != dialectEntries.size(); ++number) {
    // These conditions skip the cases that `getHandle` would report as errors. Entries already
    // declared through a reference return their stored handle.
    const DialectEntry &dialect = file.dialects[groups[dialectEntryGroups[number]].dialect];
    if (dialect.dialect && dialect.dialect->getRegisteredInterface<OpAsmDialectInterface>() &&
        failed(getHandle(number, entries[dialectEntries[number]].data.offset)))
      return false;
  }

  for (const ResourceGroup &group : groups) {
    ArrayRef<ResourceEntry> groupEntries(entries.data() + group.firstEntry, group.numEntries);
    if (group.external) {
      AsmResourceParser *parser = file.config.getResourceParser(group.name);
      // Owns a parser obtained from the fallback map, while `parser` only points to it; it is
      // declared out here so that it lives until the group's entries are parsed.
      std::unique_ptr<AsmResourceParser> fallbackParser;
      if (!parser && file.config.fallbackResourceMap) {
        fallbackParser = file.config.fallbackResourceMap->getParserFor(group.name);
        parser = fallbackParser.get();
      }
      if (!parser)
        continue;
      // An external entry without data is passed over entirely, whereas a dialect entry without
      // data may still have been declared by the loop above.
      for (const ResourceEntry &entry : groupEntries)
        if (entry.hasData() && failed(parseEntry(entry, group, [&](AsmParsedResourceEntry &parsed) {
              return parser->parseResource(parsed);
            })))
          return false;
      continue;
    }
    const DialectEntry &dialect = file.dialects[group.dialect];
    auto *interface = dialect.dialect
                          ? dialect.dialect->getRegisteredInterface<OpAsmDialectInterface>()
                          : nullptr;
    // Without an interface there is nobody to take the data, so the group is dropped and the read
    // still succeeds.
    if (!interface)
      continue;
    for (const ResourceEntry &entry : groupEntries)
      if (entry.hasData() && failed(parseEntry(entry, group, [&](AsmParsedResourceEntry &parsed) {
            return interface->parseResource(parsed);
          })))
        return false;
  }
  return true;
}
