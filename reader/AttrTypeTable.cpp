#include "reader/AttrTypeTable.h"

#include "quor/IR/AttrTypeBytecodeReader.h"
#include "quor/IR/BuiltinBytecodeInterface.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/NestingDepth.h"
#include "quor/Parser/Parser.h"
#include "reader/BuiltinEntries.h"
#include "reader/EntryReader.h"
#include "reader/FileState.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

using namespace quor;
using namespace quor::bytecode::reader;
using quor::bytes::countOf;
using quor::bytes::numbered;

namespace {
const char *kindName(EntryKind kind) { return kind == EntryKind::Attribute ? "attribute" : "type"; }

/// The longest printed form quoted in a message.
constexpr size_t kMaxQuotedText = 80;
} // namespace

std::string AttrTypeTable::describe(EntryKind kind, uint64_t index) const {
  std::string text = kindName(kind);
  text += kind == EntryKind::Attribute ? " #" : " !";
  text += std::to_string(index) + " (dialect '" +
          file.dialects[getDialect(kind, index)].name.str() + "')";
  return text;
}

uint32_t AttrTypeTable::getDialect(EntryKind kind, uint64_t index) const {
  const std::vector<Group> &runs = groups[static_cast<unsigned>(kind)];
  auto after =
      std::upper_bound(runs.begin(), runs.end(), index,
                       [](uint64_t index, const Group &group) { return index < group.first; });
  return std::prev(after)->dialect;
}

bool AttrTypeTable::read(bytes::ByteReader &offsets, bytes::ByteReader &data) {
  // Every entry takes at least one byte of the offsets section.
  uint64_t numAttributes, numTypes;
  if (!offsets.readCount(numAttributes, 1, "the attribute count"))
    return false;
  uint64_t typeCountStart = offsets.offset();
  if (!offsets.readCount(numTypes, 1, "the type count"))
    return false;
  if (numAttributes + numTypes > offsets.remaining())
    return offsets.fail(typeCountStart, std::to_string(numAttributes) + " attributes and " +
                                            std::to_string(numTypes) + " types exceed what the " +
                                            std::to_string(offsets.remaining()) +
                                            " remaining bytes of " + offsets.name() + " can hold");
  findDirectDialect();
  offsetSection = FileSpan::restOf(offsets);
  uint64_t cursor = 0;
  if (!readGroups(offsets, data, EntryKind::Attribute, numAttributes, cursor) ||
      !readGroups(offsets, data, EntryKind::Type, numTypes, cursor) || !offsets.expectEnd())
    return false;
  if (cursor != data.remaining())
    return data.fail(data.offset() + cursor, data.name() + " has " +
                                                 countOf(data.remaining() - cursor, "byte") +
                                                 " that belong to no attribute or type");
  return true;
}

void AttrTypeTable::findDirectDialect() {
  for (size_t i = 0; i != file.dialects.size(); ++i)
    if (dynamic_cast<const BuiltinBytecodeInterface *>(file.dialects[i].bytecodeInterface))
      directDialect = static_cast<uint32_t>(i);
}

namespace {
/// Eight one-byte sizes of entries in a dialect's own encoding, loaded as
/// one little-endian word: each byte odd and with its flag set.
constexpr uint64_t kEveryByte = 0x0101010101010101;
constexpr uint64_t kOneByteCustomSizes = 3 * kEveryByte;

uint64_t loadWord(const uint8_t *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

/// The sizes held by the eight bytes of `word`, each of the
/// kOneByteCustomSizes form, added in pairs into four 16-bit lanes.
uint64_t pairsOfSizes(uint64_t word) {
  uint64_t sizes = (word >> 2) & (0x3F * kEveryByte);
  return (sizes & 0x00FF00FF00FF00FF) + ((sizes >> 8) & 0x00FF00FF00FF00FF);
}
} // namespace

AttrTypeTable::CustomBlocks AttrTypeTable::takeCustomBlocks(const uint8_t *sizes,
                                                            uint64_t maxBlocks, uint64_t room,
                                                            BlockStart *starts, uint64_t sizeOffset,
                                                            uint64_t dataOffset) {
  static_assert(kBlockSize % 8 == 0 && kBlockSize <= 128, "a block's lanes hold its sizes");
  CustomBlocks taken{0, 0};
  for (; taken.blocks != maxBlocks; ++taken.blocks) {
    const uint8_t *block = sizes + taken.blocks * kBlockSize;
    uint64_t all = kOneByteCustomSizes;
    uint64_t lanes = 0;
    for (unsigned word = 0; word != kBlockSize / 8; ++word) {
      uint64_t loaded = loadWord(block + 8 * word);
      all &= loaded;
      lanes += pairsOfSizes(loaded);
    }
    // The four lanes added into the top one.
    uint64_t size = (lanes * 0x0001000100010001) >> 48;
    if (all != kOneByteCustomSizes || size > room - taken.bytes)
      break;
    starts[taken.blocks] = {sizeOffset + taken.blocks * kBlockSize, dataOffset + taken.bytes};
    taken.bytes += size;
  }
  return taken;
}

bool AttrTypeTable::readGroups(bytes::ByteReader &offsets, const bytes::ByteReader &data,
                               EntryKind kind, uint64_t count, uint64_t &cursor) {
  std::string noun = kindName(kind);
  const unsigned k = static_cast<unsigned>(kind);
  frames[k] = ZeroedTable<uint64_t>(count + 1);
  slots[k] = ZeroedTable<uintptr_t>(count);
  // Filled as the sizes are checked; a failed read leaves the table unused.
  blockStarts[k].reset(new BlockStart[(count + kBlockSize - 1) / kBlockSize]);
  BlockStart *starts = blockStarts[k].get();
  counts[k] = count;
  uint64_t filled = 0;
  const uint64_t dataSize = data.remaining();
  const uint64_t dataOffset = data.offset();
  const uint8_t *dataBytes = data.rest().data();
  const bytes::FieldName sizeField("the size of an entry");
  // Checks entry `filled`, whose size field starts at `entryStart`.
  auto add = [&](uint64_t entryStart, uint64_t size, bool custom) {
    if (filled % kBlockSize == 0)
      starts[filled / kBlockSize] = {entryStart, dataOffset + cursor};
    // A printed entry ends in its 0x00.
    if (size <= dataSize - cursor && (custom || (size != 0 && dataBytes[cursor + size - 1] == 0)))
        [[likely]] {
      ++filled;
      cursor += size;
      return true;
    }
    return failEntryFrame(offsets, data, kind, filled, entryStart, size, custom, cursor);
  };
  while (filled < count) {
    uint64_t dialect;
    if (!offsets.readIndex(dialect, file.dialects.size(), "the dialect of " + noun + " group",
                           "dialect"))
      return false;
    uint64_t start = offsets.offset();
    uint64_t length;
    if (!offsets.readCount(length, 1, "the length of " + noun + " group"))
      return false;
    if (length == 0)
      return offsets.fail(start, "empty " + noun + " group");
    if (length > count - filled)
      return offsets.fail(start, noun + " group of " + std::to_string(length) +
                                     " entries exceeds the " + std::to_string(count - filled) +
                                     " left of the count");
    groups[k].push_back({filled, static_cast<uint32_t>(dialect)});
    const uint64_t end = filled + length;
    while (filled != end) {
      // Most sizes take one byte, an odd one: a run of them is taken apart
      // here, a block at a time where a block's entries are all in a
      // dialect's own encoding and fit, and the cursor reads the others.
      if (!offsets.isLogging()) {
        std::span<const uint8_t> rest = offsets.rest();
        const uint64_t runStart = offsets.offset();
        size_t used = 0;
        while (filled != end && used != rest.size()) {
          if (filled % kBlockSize == 0) {
            uint64_t maxBlocks = std::min<uint64_t>(end - filled, rest.size() - used) / kBlockSize;
            CustomBlocks taken = takeCustomBlocks(rest.data() + used, maxBlocks, dataSize - cursor,
                                                  starts + filled / kBlockSize, runStart + used,
                                                  dataOffset + cursor);
            filled += taken.blocks * kBlockSize;
            used += taken.blocks * kBlockSize;
            cursor += taken.bytes;
            if (filled == end || used == rest.size())
              break;
          }
          uint8_t byte = rest[used];
          if (!(byte & 1))
            break;
          if (!add(runStart + used, byte >> 2, byte & 2))
            return false;
          ++used;
        }
        offsets.skip(used);
        if (filled == end)
          break;
      }
      uint64_t entryStart = offsets.offset();
      uint64_t size;
      bool custom;
      if (!offsets.readVarIntWithFlag(size, custom, sizeField) || !add(entryStart, size, custom))
        return false;
    }
  }
  frames[k][count] = Entry::makeFrame(dataOffset + cursor, false, false);
  return true;
}

bool AttrTypeTable::locateBlock(EntryKind kind, uint64_t index) {
  const unsigned k = static_cast<unsigned>(kind);
  const uint64_t first = index - index % kBlockSize;
  const uint64_t end = std::min(first + kBlockSize + 1, counts[k]);
  const BlockStart &start = blockStarts[k][first / kBlockSize];
  // The sizes were checked when the table was read, so this cursor only
  // retraces them, stepping over the headers of the groups that start
  // within the block.
  bytes::ByteReader sizes(offsetSection.bytes.subspan(start.sizeOffset - offsetSection.offset),
                          start.sizeOffset, "the attribute and type offsets", file.error);
  const std::vector<Group> &runs = groups[k];
  auto nextGroup =
      std::upper_bound(runs.begin(), runs.end(), first,
                       [](uint64_t index, const Group &group) { return index < group.first; });
  bool directGroup = std::prev(nextGroup)->dialect == directDialect;
  uint64_t offset = start.dataOffset;
  const bytes::FieldName sizeField("the size of an entry");
  for (uint64_t i = first; i != end; ++i) {
    uint64_t size;
    bool custom;
    if (nextGroup != runs.end() && nextGroup->first == i) {
      uint64_t dialect, length;
      if (!sizes.readVarInt(dialect, "the dialect of a group") ||
          !sizes.readVarInt(length, "the length of a group"))
        return false;
      directGroup = nextGroup->dialect == directDialect;
      ++nextGroup;
    }
    if (!sizes.readVarIntWithFlag(size, custom, sizeField))
      return false;
    frames[k][i] = Entry::makeFrame(offset, custom, custom && directGroup);
    offset += size;
  }
  return true;
}

bool AttrTypeTable::failEntryFrame(const bytes::ByteReader &offsets, const bytes::ByteReader &data,
                                   EntryKind kind, uint64_t index, uint64_t entryStart,
                                   uint64_t size, bool custom, uint64_t cursor) {
  std::string label = numbered(kindName(kind), index);
  if (size > data.remaining() - cursor)
    return offsets.fail(entryStart, label + " of size " + std::to_string(size) +
                                        " runs past the end of " + data.name());
  if (!custom && size == 0)
    return offsets.fail(entryStart, "printed " + label + " is empty: it lacks its 0x00");
  return offsets.fail(data.offset() + cursor + size - 1,
                      "printed " + label + " does not end with 0x00");
}

const void *AttrTypeTable::lookup(EntryKind kind, uint64_t index) {
  // An entry's size takes its own frame and the next one, which the block
  // before may have written alone.
  const ZeroedTable<uint64_t> &table = frames[static_cast<unsigned>(kind)];
  if ((table[index] == 0 || table[index + 1] == 0) && !locateBlock(kind, index))
    return nullptr;
  EntryRef ref{kind, index};
  Entry entry = getEntry(ref);
  if (entry.state() == State::Read)
    return entry.value();
  if (reading.empty()) {
    // The entries read without their dialect's reader hold no entries, so
    // they need neither the record of reads in progress nor a depth check.
    if (const void *value = readDirect(ref)) {
      entry.setValue(value);
      return value;
    }
    // Most entries need no entry that is not read yet, or only shallow
    // ones: they are read directly, and only a put-off read takes the queue.
    if (readEntry(ref))
      return entry.value();
    if (!deferred)
      return nullptr;
    return readQueued(ref);
  }
  // A nested read, asked for by the reader of another entry.
  if (deferred || file.hasFailed())
    return nullptr;
  if (entry.state() == State::Reading || entry.state() == State::Queued)
    return failEntry(reading.back(), "it refers to " + describe(kind, index) +
                                         ", which refers back to it: entries form a "
                                         "cycle");
  if (reading.size() >= kMaxNestedReads) {
    deferred = Deferral{reading.back(), ref};
    return nullptr;
  }
  if (!readEntry(ref))
    return nullptr;
  return entry.value();
}

const void *AttrTypeTable::readQueued(EntryRef root) {
  std::vector<EntryRef> queue{root};
  getEntry(root).setState(State::Queued);
  auto giveUp = [&] {
    for (EntryRef ref : queue)
      getEntry(ref).setState(State::Unread);
    return nullptr;
  };
  while (!queue.empty()) {
    EntryRef top = queue.back();
    // The first read of the root may have been put off already.
    if (!deferred && readEntry(top)) {
      queue.pop_back();
      continue;
    }
    if (!deferred)
      return giveUp();
    Deferral deferral = *deferred;
    deferred.reset();
    Entry needed = getEntry(deferral.needed);
    // Everything queued waits, directly or not, for the entry asked for.
    if (needed.state() == State::Queued) {
      if (!file.hasFailed()) {
        failEntry(deferral.requester, describe(deferral.requester.kind, deferral.requester.index) +
                                          ": it refers to " +
                                          describe(deferral.needed.kind, deferral.needed.index) +
                                          ", which refers back to it: entries form a cycle");
        errorNamesEntry = true;
      }
      return giveUp();
    }
    // The entry that asked is read before the one it was reached through,
    // so that its own references are read from a shallow depth.
    if (!(deferral.requester == top)) {
      getEntry(deferral.requester).setState(State::Queued);
      queue.push_back(deferral.requester);
    }
    needed.setState(State::Queued);
    queue.push_back(deferral.needed);
  }
  return getEntry(root).value();
}

bool AttrTypeTable::readEntry(EntryRef ref) {
  Entry entry = getEntry(ref);
  State prior = entry.state();
  bool hadFailed = file.hasFailed();
  entry.setState(State::Reading);
  reading.push_back(ref);
  const void *value = entry.isCustom() ? readCustom(ref) : readPrinted(ref);
  reading.pop_back();
  if (deferred || !value) {
    entry.setState(prior);
    if (!deferred && !value && !hadFailed && file.hasFailed() && !errorNamesEntry) {
      file.error->message = describe(ref.kind, ref.index) + ": " + file.error->message;
      errorNamesEntry = true;
    }
    return false;
  }
  // Entries are read before the entries that hold them, so checking each
  // one as it is made finds the first that nests too deep.
  unsigned depth = ref.kind == EntryKind::Attribute
                       ? Attribute::getFromOpaquePointer(value).getNestingDepth()
                       : Type::getFromOpaquePointer(value).getNestingDepth();
  if (depth > kMaxNestingDepth) {
    entry.setState(prior);
    failEntry(ref, describe(ref.kind, ref.index) + ": nested more than " +
                       std::to_string(kMaxNestingDepth) + " levels deep");
    errorNamesEntry = true;
    return false;
  }
  entry.setValue(value);
  return true;
}

const void *AttrTypeTable::failEntry(EntryRef ref, const std::string &message) {
  file.fail(getEntry(ref).offset(), message);
  return nullptr;
}

const void *AttrTypeTable::readPrinted(EntryRef ref) {
  StringRef text(reinterpret_cast<const char *>(file.buffer.data() + getEntry(ref).offset()),
                 getSize(ref) - 1);
  std::string error;
  const void *value = ref.kind == EntryKind::Attribute
                          ? parseAttribute(text, file.context, &error).getAsOpaquePointer()
                          : parseType(text, file.context, &error).getAsOpaquePointer();
  if (value)
    return value;
  std::string quoted =
      text.size() > kMaxQuotedText ? text.substr(0, kMaxQuotedText).str() + "..." : text.str();
  return failEntry(ref, "cannot parse its printed form '" + quoted + "': " + error);
}

namespace {
Attribute readWithDialect(const BytecodeDialectInterface &interface, DialectBytecodeReader &reader,
                          Attribute *) {
  return interface.readAttribute(reader);
}
Type readWithDialect(const BytecodeDialectInterface &interface, DialectBytecodeReader &reader,
                     Type *) {
  return interface.readType(reader);
}

template <class T>
ArrayRef<std::unique_ptr<AttrTypeBytecodeReader<T>>>
getCallbacks(const BytecodeReaderConfig::Impl &config);
template <>
ArrayRef<std::unique_ptr<AttrTypeBytecodeReader<Attribute>>>
getCallbacks<Attribute>(const BytecodeReaderConfig::Impl &config) {
  return config.attributeCallbacks;
}
template <>
ArrayRef<std::unique_ptr<AttrTypeBytecodeReader<Type>>>
getCallbacks<Type>(const BytecodeReaderConfig::Impl &config) {
  return config.typeCallbacks;
}

/// Reads one custom entry as a `T`: the callbacks in order, then the
/// dialect. Each reader starts at the entry's first byte and must consume
/// every byte of it. Returns null on failure or while a read is put off.
template <class T>
const void *readCustomEntry(FileState &file, const FileSpan &span, const DialectEntry &dialect) {
  auto fail = [&](const bytes::ByteReader &bytes, const std::string &message) -> const void * {
    file.fail(bytes.offset(), message);
    return nullptr;
  };
  auto finish = [&](const bytes::ByteReader &bytes, T entity) -> const void * {
    if (!bytes.atEnd())
      return fail(bytes, "its reader left " + countOf(bytes.remaining(), "byte") + " unread");
    return entity.getAsOpaquePointer();
  };
  for (const std::unique_ptr<AttrTypeBytecodeReader<T>> &callback : getCallbacks<T>(file.config)) {
    bytes::ByteReader bytes = span.open("its bytes", file.error);
    EntryReader reader(file, bytes);
    T entity;
    LogicalResult result = callback->read(reader, dialect.name, entity);
    if (file.attrTypes.isDeferring())
      return nullptr;
    if (failed(result))
      return fail(bytes, "a reader callback could not read it");
    if (entity)
      return finish(bytes, entity);
  }
  if (!dialect.bytecodeInterface) {
    file.fail(span.offset, "it is in the own encoding of dialect '" + dialect.name.str() +
                               (dialect.dialect ? "', which has no bytecode interface"
                                                : "', which is not loaded"));
    return nullptr;
  }
  bytes::ByteReader bytes = span.open("its bytes", file.error);
  EntryReader reader(file, bytes);
  T entity = readWithDialect(*dialect.bytecodeInterface, reader, static_cast<T *>(nullptr));
  if (file.attrTypes.isDeferring())
    return nullptr;
  if (!entity)
    return fail(bytes, "dialect '" + dialect.name.str() + "' could not read it");
  return finish(bytes, entity);
}
} // namespace

FileSpan AttrTypeTable::getBytes(EntryRef ref) const {
  uint64_t offset = Entry::offsetOf(frames[static_cast<unsigned>(ref.kind)][ref.index]);
  return {file.buffer.subspan(offset, getSize(ref)), offset,
          file.buffer.data() + file.buffer.size()};
}

const void *AttrTypeTable::readDirect(EntryRef ref) {
  if (!getEntry(ref).isDirect())
    return nullptr;
  FileSpan span = getBytes(ref);
  // Callbacks see every entry before its dialect does, so only files read
  // without them take the direct path.
  if (ref.kind == EntryKind::Attribute)
    return file.config.attributeCallbacks.empty() ? readCommonBuiltinAttribute(file, span)
                                                  : nullptr;
  return file.config.typeCallbacks.empty() ? readCommonBuiltinType(file, span) : nullptr;
}

const void *AttrTypeTable::readCustom(EntryRef ref) {
  if (const void *value = readDirect(ref))
    return value;
  const DialectEntry &dialect = file.dialects[getDialect(ref.kind, ref.index)];
  FileSpan span = getBytes(ref);
  if (ref.kind == EntryKind::Attribute)
    return readCustomEntry<Attribute>(file, span, dialect);
  return readCustomEntry<Type>(file, span, dialect);
}
