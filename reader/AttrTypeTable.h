#ifndef QUOR_READER_ATTRTYPETABLE_H
#define QUOR_READER_ATTRTYPETABLE_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::bytecode::reader {

class FileState;

enum class EntryKind : uint8_t { Attribute = 0, Type = 1 };

/// The attribute and type entries of sections 3 and 2. An entry is read on
/// its first reference and created once; later references share it.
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
  /// An entry in 16 bytes, for files of millions: its size is the distance
  /// to the next entry (each table ends in an entry that only marks where
  /// the last one ends), its dialect is its group's.
  class Entry {
  public:
    Entry() = default;
    Entry(uint64_t offset, bool custom) : bits(offset | (custom ? kCustomBit : 0)) {}
    uint64_t offset() const { return bits & kOffsetMask; }
    bool isCustom() const { return bits & kCustomBit; }
    State state() const { return static_cast<State>(bits >> kStateShift); }
    void setState(State state) {
      bits = (bits & ~kStateMask) | (static_cast<uint64_t>(state) << kStateShift);
    }

    /// What the entry reads as, once read.
    const void *value = nullptr;

  private:
    static constexpr unsigned kStateShift = 62;
    static constexpr uint64_t kStateMask = uint64_t(3) << kStateShift;
    static constexpr uint64_t kCustomBit = uint64_t(1) << 61;
    static constexpr uint64_t kOffsetMask = kCustomBit - 1;
    uint64_t bits = 0;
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

  Entry &getEntry(EntryRef ref) { return entries[static_cast<unsigned>(ref.kind)][ref.index]; }
  uint64_t getSize(EntryRef ref) const {
    const std::vector<Entry> &table = entries[static_cast<unsigned>(ref.kind)];
    return table[ref.index + 1].offset() - table[ref.index].offset();
  }
  uint32_t getDialect(EntryKind kind, uint64_t index) const;
  bool readGroups(bytes::ByteReader &offsets, const bytes::ByteReader &data, EntryKind kind,
                  uint64_t count, uint64_t &cursor);
  /// An entry read before costs no call.
  const void *get(EntryKind kind, uint64_t index) {
    const Entry &entry = entries[static_cast<unsigned>(kind)][index];
    return entry.state() == State::Read ? entry.value : lookup(kind, index);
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
  const void *readPrinted(EntryRef ref);
  const void *readCustom(EntryRef ref);
  /// Records `message` about the entry unless an error is recorded.
  const void *failEntry(const Entry &entry, const std::string &message);

  FileState &file;
  /// Each table of `counts[kind]` entries and its end.
  std::vector<Entry> entries[2];
  uint64_t counts[2] = {0, 0};
  std::vector<Group> groups[2];
  /// The entries being read, outermost first.
  std::vector<EntryRef> reading;
  std::optional<Deferral> deferred;
  /// Whether the recorded error already names the entry it arose in.
  bool errorNamesEntry = false;
};

} // namespace quor::bytecode::reader

#endif
