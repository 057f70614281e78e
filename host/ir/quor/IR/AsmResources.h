#ifndef QUOR_IR_ASMRESOURCES_H
#define QUOR_IR_ASMRESOURCES_H

#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"
#include "yolt/CachedHashStringRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quor {

class Dialect;
class Operation;

/// A reference to a resource owned by a dialect: the dialect's own resource
/// object, the identity of its kind, and the owning dialect.
class AsmDialectResourceHandle {
public:
  AsmDialectResourceHandle() = default;
  AsmDialectResourceHandle(void *resource, TypeID resourceID, Dialect *dialect)
      : resource(resource), resourceID(resourceID), dialect(dialect) {}

  void *getResource() const { return resource; }
  TypeID getTypeID() const { return resourceID; }
  Dialect *getDialect() const { return dialect; }

  bool operator==(const AsmDialectResourceHandle &other) const {
    return resource == other.resource;
  }
  bool operator!=(const AsmDialectResourceHandle &other) const { return !(*this == other); }

private:
  void *resource = nullptr;
  TypeID resourceID;
  Dialect *dialect = nullptr;
};

/// The kinds of resource entries; the values are those stored in files.
enum class AsmResourceEntryKind : uint8_t { Blob = 0, Bool = 1, String = 2 };

/// Receives the entries of one resource provider.
class AsmResourceBuilder {
public:
  virtual ~AsmResourceBuilder();

  virtual void buildBool(StringRef key, bool value) = 0;
  virtual void buildString(StringRef key, StringRef value) = 0;
  /// The data must stay alive until the write has finished; it is not copied.
  virtual void buildBlob(StringRef key, ArrayRef<char> data, uint32_t alignment) = 0;
};

/// One resource entry as a reader found it: its key, its kind and its data,
/// handed to the dialect or the resource parser that claims its group. Each
/// `parseAs` call checks the kind; a mismatch or malformed data is reported
/// with the entry's position in the file and gives failure.
class AsmParsedResourceEntry {
public:
  virtual ~AsmParsedResourceEntry();

  /// The data of a blob entry.
  struct Blob {
    ArrayRef<char> data;
    uint32_t alignment = 1;
    /// The data stays alive after the read, as the caller keeps the buffer
    /// it was read from: it may be referenced instead of copied.
    bool outlivesRead = false;
  };

  /// The data of an entry of any kind.
  using Value = std::variant<bool, std::string, Blob>;

  virtual StringRef getKey() const = 0;
  virtual AsmResourceEntryKind getKind() const = 0;
  virtual FailureOr<bool> parseAsBool() const = 0;
  virtual FailureOr<std::string> parseAsString() const = 0;
  virtual FailureOr<Blob> parseAsBlob() const = 0;
  /// The data as its kind says, through the matching `parseAs` call.
  FailureOr<Value> parseValue() const;
  /// Records an error at the entry and returns failure.
  virtual LogicalResult emitError(const Twine &message) const = 0;

protected:
  /// Success when the entry is of kind `expected`, else an error that names
  /// both kinds.
  LogicalResult checkKind(AsmResourceEntryKind expected) const;
};

/// Takes the entries of one named group of external resources from a reader.
/// It sees only entries that hold data: declarations and entries whose data
/// the writer left out are not handed over.
class AsmResourceParser {
public:
  explicit AsmResourceParser(StringRef name) : name(name.str()) {}
  virtual ~AsmResourceParser();

  virtual LogicalResult parseResource(AsmParsedResourceEntry &entry) = 0;

  StringRef getName() const { return name; }

private:
  std::string name;
};

/// A named group of external resources, printed by handing its entries to a
/// builder.
class AsmResourcePrinter {
public:
  explicit AsmResourcePrinter(StringRef name) : name(name.str()) {}
  virtual ~AsmResourcePrinter();

  virtual void buildResources(Operation *op, AsmResourceBuilder &builder) const = 0;

  StringRef getName() const { return name; }

private:
  std::string name;
};

/// Holds resource groups that no dialect or tool claims (for instance the
/// `external` groups of a text file), so that they can be written back out.
/// It owns the data of every entry.
class FallbackAsmResourceMap {
public:
  struct Blob {
    std::vector<char> data;
    uint32_t alignment = 1;
  };
  using Value = std::variant<bool, std::string, Blob>;
  struct Entry {
    std::string key;
    Value value;
  };
  struct Group {
    std::string name;
    std::vector<Entry> entries;
  };

  /// Returns the group with this name, creating it at the end if needed.
  Group &getOrCreateGroup(StringRef name);
  /// Adds `group` at the end unless the map holds a group of its name,
  /// which is returned instead; the flag tells whether it was added, and
  /// `group` is moved from only then.
  std::pair<Group &, bool> insertGroup(std::unique_ptr<Group> &&group);
  /// Moves the groups of `other` to the end of this map, in their order,
  /// leaving `other` empty; a group whose name this map already holds gives
  /// its entries to that group. An empty map takes the groups as they are
  /// and leaves their index to the first lookup: a map that is only printed
  /// or written never needs one.
  void appendGroups(FallbackAsmResourceMap &&other);
  /// Makes room for `count` more groups, so that adding them moves nothing.
  void reserveGroups(size_t count);
  /// Starts loading what a lookup of `name` will read, for a caller that
  /// looks up many names: issued a few names ahead, the misses overlap.
  void prefetchGroup(StringRef name) const {
    groupsByName.prefetch(yolt::CachedHashStringRef(name));
  }
  /// The group with this name, or null.
  Group *findGroup(StringRef name) {
    indexAll();
    return groupsByName.lookup(yolt::CachedHashStringRef(name));
  }
  /// The groups in the order of their creation.
  ArrayRef<std::unique_ptr<Group>> getGroups() const { return groups; }
  /// Removes the groups from position `first` on, such as those that an
  /// operation which failed part way had added.
  void eraseGroupsFrom(size_t first);

  /// One printer per group, in group order. The printers refer to this map,
  /// which must outlive them.
  std::vector<std::unique_ptr<AsmResourcePrinter>> getPrinters();
  /// A parser that copies the entries of a group into the group `name` of
  /// this map (created at once, so that an empty group is kept too); the map
  /// must outlive it.
  std::unique_ptr<AsmResourceParser> getParserFor(StringRef name);

private:
  /// Adds the groups that `appendGroups` left out to the index.
  void indexAll();

  std::vector<std::unique_ptr<Group>> groups;
  /// The first `indexed` groups by name, for lookups only. The keys are the
  /// groups' own names, which never move, and carry their hash, so that a
  /// probe compares names only when the hashes match.
  DenseMap<yolt::CachedHashStringRef, Group *> groupsByName;
  size_t indexed = 0;
};

} // namespace quor

namespace yolt {
template <> struct DenseMapInfo<quor::AsmDialectResourceHandle> {
  static quor::AsmDialectResourceHandle getEmptyKey() {
    return {DenseMapInfo<void *>::getEmptyKey(), quor::TypeID(), nullptr};
  }
  static quor::AsmDialectResourceHandle getTombstoneKey() {
    return {DenseMapInfo<void *>::getTombstoneKey(), quor::TypeID(), nullptr};
  }
  static unsigned getHashValue(const quor::AsmDialectResourceHandle &handle) {
    return DenseMapInfo<void *>::getHashValue(handle.getResource());
  }
  static bool isEqual(const quor::AsmDialectResourceHandle &a,
                      const quor::AsmDialectResourceHandle &b) {
    return a == b;
  }
};
} // namespace yolt

#endif
