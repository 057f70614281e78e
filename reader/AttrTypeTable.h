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

  uint64_t size(EntryKind kind) const { return entries[static_cast<unsigned>(kind)].size(); }

  /// The entity of entry `index`, which must be in range; null after an
  /// error was reported, or while a nested read is being put off.
  Attribute getAttribute(uint64_t index) {
    return Attribute::getFromOpaquePointer(lookup(EntryKind::Attribute, index));
  }
  Type getType(uint64_t index) {
    return Type::getFromOpaquePointer(lookup(EntryKind::Type, index));
  }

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
  struct Entry {
    uint64_t offset;
    uint64_t size;
    const void *value;
    uint32_t dialect;
    bool custom;
    State state;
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
  bool readGroups(bytes::ByteReader &offsets, const bytes::ByteReader &data, EntryKind kind,
                  uint64_t count, uint64_t &cursor);
  const void *lookup(EntryKind kind, uint64_t index);
  /// Reads `root` and whatever it needs from the explicit stack, after a
  /// first read of it was put off.
  const void *readQueued(EntryRef root);
  /// Reads one entry; false when it failed or was put off.
  bool readEntry(EntryRef ref);
  const void *readPrinted(EntryRef ref, const Entry &entry);
  const void *readCustom(EntryRef ref, const Entry &entry);
  /// Records `message` about the entry unless an error is recorded.
  const void *failEntry(const Entry &entry, const std::string &message);

  FileState &file;
  std::vector<Entry> entries[2];
  /// The entries being read, outermost first.
  std::vector<EntryRef> reading;
  std::optional<Deferral> deferred;
  /// Whether the recorded error already names the entry it arose in.
  bool errorNamesEntry = false;
};

} // namespace quor::bytecode::reader

#endif
