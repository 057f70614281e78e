#ifndef QUOR_READER_ATTRTYPETABLE_H
#define QUOR_READER_ATTRTYPETABLE_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Types.h"
#include "reader/FileSpan.h"
#include "reader/ZeroedTable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::bytecode::reader {

class FileState;

enum class EntryKind : uint8_t { Attribute = 0, Type = 1 };

/// The attribute and type entries of sections 3 and 2. An entry is read on
/// its first reference and created once; later references share it.
///
/// The table checks the whole of both sections up front, but records where
/// entries lie only for every kBlockSize-th one; a block's other entries are
/// located when one of them is first referenced. A read that leaves most of
/// the IR unread thus never touches most entries.
///
/// Entries refer to other entries, so reading one may read others. Such
/// nested reads recurse, through the dialect's reader, up to
/// kMaxNestedReads levels; an entry asked for below that depth is put off:
/// every read in progress gives up, the entry asked for and the one that
/// asked are queued on an explicit stack and read first, and the reads that
/// gave up start again from their first byte. Any depth of nesting thus
/// keeps a small call stack, and a cycle of entries is an error. Entry
/// readers must therefore be free to run more than once on an entry.
class AttrTypeTable {
public:
  explicit AttrTypeTable(FileState &file) : file(file) {}

  bool read(bytes::ByteReader &offsets, bytes::ByteReader &data);

  uint64_t size(EntryKind kind) const { return counts[static_cast<unsigned>(kind)]; }

  /// The entity of entry `index`, which must be in range; null after an
  /// error was reported, or while a nested read is being put off.
  Attribute getAttribute(uint64_t index) {
    return Attribute::getFromOpaquePointer(get(EntryKind::Attribute, index));
  }
  Type getType(uint64_t index) { return Type::getFromOpaquePointer(get(EntryKind::Type, index)); }

  /// Whether a nested read is being put off; the readers give up until it
  /// is read.
  bool isDeferring() const { return deferred.has_value(); }

  /// "attribute #3 (dialect 'test')", for messages.
  std::string describe(EntryKind kind, uint64_t index) const;

  /// Forgets that the recorded error names its entry, once the error slot
  /// is cleared for another read.
  void resetErrorNaming() { errorNamesEntry = false; }

  static constexpr size_t kMaxNestedReads = 64;

private:
  enum class State : uint8_t { Unread, Reading, Queued, Read };
  /// One entry, kept in two tables for files of millions: its frame, the
  /// offset of its bytes and whether they are in a dialect's own encoding,
  /// zero until its block is located; and its slot, zero until a read of it
  /// starts, then its state, then what it read as. Both tables are zeroed
  /// memory that only the entries used touch. Its size is the distance to
  /// the next frame (each table of frames ends in one that only marks where
  /// the last entry ends), its dialect is its group's.
  class Entry {
  public:
    Entry(uintptr_t &slot, uint64_t frame) : slot(slot), frame(frame) {}
    /// `direct` marks an entry in the own encoding of the dialect whose
    /// common entries are read without its reader.
    static uint64_t makeFrame(uint64_t offset, bool custom, bool direct) {
      return offset | (custom ? kCustomBit : 0) | (direct ? kDirectBit : 0);
    }
    static uint64_t offsetOf(uint64_t frame) { return frame & ~(kCustomBit | kDirectBit); }
    uint64_t offset() const { return offsetOf(frame); }
    bool isCustom() const { return frame & kCustomBit; }
    bool isDirect() const { return frame & kDirectBit; }
    State state() const { return slot > kMaxState ? State::Read : static_cast<State>(slot); }
    /// Any state but Read, which setting the value makes.
    void setState(State state) { slot = static_cast<uintptr_t>(state); }
    const void *value() const { return state() == State::Read ? toPointer(slot) : nullptr; }
    void setValue(const void *value) { slot = reinterpret_cast<uintptr_t>(value); }

    static constexpr uintptr_t kMaxState = static_cast<uintptr_t>(State::Queued);
    static const void *toPointer(uintptr_t slot) { return reinterpret_cast<const void *>(slot); }

  private:
    static constexpr uint64_t kCustomBit = uint64_t(1) << 63;
    static constexpr uint64_t kDirectBit = uint64_t(1) << 62;
    uintptr_t &slot;
    uint64_t frame;
  };
  /// Where the entry that starts a block lies: the file offsets of its size
  /// field and of its bytes.
  struct BlockStart {
    uint64_t sizeOffset;
    uint64_t dataOffset;
  };
  /// The first entry of a run of entries of one dialect.
  struct Group {
    uint64_t first;
    uint32_t dialect;
  };
  struct EntryRef {
    EntryKind kind;
    uint64_t index;
    bool operator==(const EntryRef &other) const = default;
  };
  struct Deferral {
    EntryRef requester;
    EntryRef needed;
  };

  /// An entry whose block is located.
  Entry getEntry(EntryRef ref) {
    unsigned kind = static_cast<unsigned>(ref.kind);
    return Entry(slots[kind][ref.index], frames[kind][ref.index]);
  }
  uint64_t getSize(EntryRef ref) const {
    const ZeroedTable<uint64_t> &table = frames[static_cast<unsigned>(ref.kind)];
    return Entry::offsetOf(table[ref.index + 1]) - Entry::offsetOf(table[ref.index]);
  }
  /// The bytes of an entry whose block is located.
  FileSpan getBytes(EntryRef ref) const;
  /// Writes the frames of the block of entry `index`, and the frame of the
  /// entry after it, which gives the last one's size; false after
  /// reporting.
  bool locateBlock(EntryKind kind, uint64_t index);
  uint32_t getDialect(EntryKind kind, uint64_t index) const;
  /// Finds the dialect whose common entries are read without its reader.
  void findDirectDialect();
  struct CustomBlocks {
    uint64_t blocks;
    uint64_t bytes;
  };
  /// Takes apart the whole blocks of one-byte sizes at `sizes`, at most
  /// `maxBlocks`, while all their entries are in a dialect's own encoding
  /// and fit in `room` bytes, recording where each block starts: the first
  /// at `sizeOffset` and `dataOffset`.
  static CustomBlocks takeCustomBlocks(const uint8_t *sizes, uint64_t maxBlocks, uint64_t room,
                                       BlockStart *starts, uint64_t sizeOffset,
                                       uint64_t dataOffset);
  bool readGroups(bytes::ByteReader &offsets, const bytes::ByteReader &data, EntryKind kind,
                  uint64_t count, uint64_t &cursor);
  /// An entry read before costs no call.
  const void *get(EntryKind kind, uint64_t index) {
    uintptr_t slot = slots[static_cast<unsigned>(kind)][index];
    return slot > Entry::kMaxState ? Entry::toPointer(slot) : lookup(kind, index);
  }
  const void *lookup(EntryKind kind, uint64_t index);
  /// Reports why entry `index`, whose size field starts at `entryStart` and
  /// whose bytes would start `cursor` bytes into `data`, does not fit.
  [[gnu::cold]] bool failEntryFrame(const bytes::ByteReader &offsets, const bytes::ByteReader &data,
                                    EntryKind kind, uint64_t index, uint64_t entryStart,
                                    uint64_t size, bool custom, uint64_t cursor);
  /// Reads `root` and whatever it needs from the explicit stack, after a
  /// first read of it was put off.
  const void *readQueued(EntryRef root);
  /// Reads one entry; false when it failed or was put off.
  bool readEntry(EntryRef ref);
  /// Reads a common builtin entry without the dialect's reader; null, with
  /// nothing reported, for any other entry.
  const void *readDirect(EntryRef ref);
  const void *readPrinted(EntryRef ref);
  const void *readCustom(EntryRef ref);
  /// Records `message` about the entry unless an error is recorded.
  const void *failEntry(EntryRef ref, const std::string &message);

  static constexpr uint64_t kBlockSize = 32;

  FileState &file;
  /// The offsets section, which locating a block reads again.
  FileSpan offsetSection;
  /// The frames of each kind's `counts[kind]` entries and their end, and
  /// their slots.
  ZeroedTable<uint64_t> frames[2];
  ZeroedTable<uintptr_t> slots[2];
  std::unique_ptr<BlockStart[]> blockStarts[2];
  uint64_t counts[2] = {0, 0};
  std::vector<Group> groups[2];
  /// The entries being read, outermost first.
  std::vector<EntryRef> reading;
  std::optional<Deferral> deferred;
  /// The builtin dialect's index in the file, if the file has it.
  uint32_t directDialect = UINT32_MAX;
  /// Whether the recorded error already names the entry it arose in.
  bool errorNamesEntry = false;
};

} // namespace quor::bytecode::reader

#endif
