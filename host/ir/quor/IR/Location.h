#ifndef QUOR_IR_LOCATION_H
#define QUOR_IR_LOCATION_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

namespace quor {

namespace AttributeTrait {
/// Marks the location kinds.
struct IsLocation {};
} // namespace AttributeTrait

/// The base of the location kinds, which are builtin attributes.
class LocationAttr : public Attribute {
public:
  using Attribute::Attribute;
  static bool classof(Attribute attr) { return attr.hasTrait<AttributeTrait::IsLocation>(); }
};

/// A location handle that is never null; every location kind converts to it.
class Location {
public:
  Location(LocationAttr loc) : impl(loc) { assert(loc && "a location must not be null"); }
  Location(const LocationAttr::ImplType *impl) : impl(impl) {}

  operator LocationAttr() const { return impl; }
  operator Attribute() const { return impl; }
  const LocationAttr *operator->() const { return &impl; }

  QuorContext *getContext() const { return impl.getContext(); }

  template <class U> bool isa() const { return impl.isa<U>(); }
  template <class U> U cast() const { return impl.cast<U>(); }
  template <class U> U dyn_cast() const { return impl.dyn_cast<U>(); }
  explicit operator bool() const { return static_cast<bool>(impl); }

  bool operator==(Location other) const { return impl == other.impl; }
  bool operator!=(Location other) const { return impl != other.impl; }

  void print(raw_ostream &os) const { impl.print(os); }
  void dump() const { impl.dump(); }

  const void *getAsOpaquePointer() const { return impl.getAsOpaquePointer(); }
  static Location getFromOpaquePointer(const void *pointer) {
    return Location(static_cast<const LocationAttr::ImplType *>(pointer));
  }

private:
  LocationAttr impl;
};

raw_ostream &operator<<(raw_ostream &os, Location loc);

namespace detail {
template <> struct KeyNestingDepth<Location> {
  static constexpr bool kHoldsEntities = true;
  static unsigned get(Location loc) { return getKeyNestingDepth(static_cast<Attribute>(loc)); }
};
} // namespace detail

namespace detail {
struct UnknownLocStorage : public AttributeStorage {
  static UnknownLocStorage *construct(StorageAllocator &allocator) {
    return newStorage<UnknownLocStorage>(allocator);
  }
};

struct FileLineColLocStorage : public AttributeStorage {
  FileLineColLocStorage(StringAttr file, unsigned line, unsigned column)
      : file(file), line(line), column(column) {}
  StringAttr file;
  unsigned line;
  unsigned column;
  /// The next location of the same file and line, kept by the index.
  FileLineColLocStorage *nextOnLine = nullptr;
};

/// The file-line-column locations of a context, by file and then by line;
/// it uniques them in place of the context's storage uniquer, which is
/// passed by so that a location costs one probe here and no other lookup.
/// Text gives its locations in rising line order, one or a few a line, so
/// the lines of a file are an array: a location is found without hashing,
/// next to the one before it, and an array slot costs less than a hash table
/// entry. A line far beyond those seen goes to a hash table instead, so that
/// a few huge line numbers cost only their entries.
class FileLineColLocIndex {
public:
  struct FileLines;
  /// Where a location that `find` did not find goes: its file's lines and
  /// its line's slot, each null when it has none yet.
  struct Position {
    FileLines *lines = nullptr;
    FileLineColLocStorage **slot = nullptr;
  };

  /// The location at this place, or null with `position` set for `insert`.
  /// Only `insert` changes the index, so that looking up an existing
  /// location stays a read, as safe from several threads as the other
  /// kinds. Both are defined inline in Location.cpp, the only place that
  /// uses them, so that FileLineColLoc::get makes no call for them.
  inline FileLineColLocStorage *find(StringAttr file, unsigned line, unsigned column,
                                     Position &position) const;
  inline void insert(FileLineColLocStorage *storage, Position position);

  /// The kind of the locations, looked up when the first one is made.
  const AbstractAttribute *abstract = nullptr;

  /// The locations of one file: the first of each line, the others of that
  /// line chained behind it.
  struct FileLines {
    /// The slot of `line`, or null when it has none.
    inline FileLineColLocStorage **findSlot(unsigned line);
    /// The slot of `line`, made when it has none.
    FileLineColLocStorage **getSlot(unsigned line);

    std::vector<FileLineColLocStorage *> dense;
    DenseMap<uint64_t, FileLineColLocStorage *> sparse;
    size_t numLocations = 0;
  };

private:
  DenseMap<const void *, std::unique_ptr<FileLines>> files;
  /// The file of the last insertion: text gives one file's locations in a
  /// row.
  const void *lastFile = nullptr;
  FileLines *lastLines = nullptr;
};

struct NameLocStorage : public AttributeStorage {
  using KeyTy = std::pair<StringAttr, Attribute>;
  NameLocStorage(StringAttr name, Attribute child) : name(name), child(child) {}
  bool operator==(const KeyTy &key) const { return name == key.first && child == key.second; }
  static NameLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<NameLocStorage>(allocator, key.first, key.second);
  }
  StringAttr name;
  Attribute child;
};

struct CallSiteLocStorage : public AttributeStorage {
  using KeyTy = std::pair<Attribute, Attribute>;
  CallSiteLocStorage(Attribute callee, Attribute caller) : callee(callee), caller(caller) {}
  bool operator==(const KeyTy &key) const { return callee == key.first && caller == key.second; }
  static CallSiteLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<CallSiteLocStorage>(allocator, key.first, key.second);
  }
  Attribute callee;
  Attribute caller;
};

struct FusedLocStorage : public AttributeStorage {
  using KeyTy = std::pair<ArrayRef<Location>, Attribute>;
  FusedLocStorage(ArrayRef<Location> locations, Attribute metadata)
      : locations(locations), metadata(metadata) {}
  bool operator==(const KeyTy &key) const {
    return metadata == key.second && locations == key.first;
  }
  static unsigned hashKey(const KeyTy &key) {
    size_t hash = DenseMapInfo<Attribute>::getHashValue(key.second);
    hash = yolt::hashCombine(hash, yolt::hashInteger(key.first.size()));
    for (Location loc : key.first)
      hash = yolt::hashCombine(hash, yolt::hashPointer(loc.getAsOpaquePointer()));
    return static_cast<unsigned>(hash);
  }
  static FusedLocStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return newStorage<FusedLocStorage>(allocator, allocator.copyInto(key.first), key.second);
  }
  ArrayRef<Location> locations;
  Attribute metadata;
};
} // namespace detail

/// The location of unknown origin: `loc(unknown)`.
class UnknownLoc : public Attribute::AttrBase<UnknownLoc, LocationAttr, detail::UnknownLocStorage,
                                              AttributeTrait::IsLocation> {
public:
  using Base::Base;
  static UnknownLoc get(QuorContext *context);
};

/// A position in a source file: `loc("a.c":3:7)`.
class FileLineColLoc
    : public Attribute::AttrBase<FileLineColLoc, LocationAttr, detail::FileLineColLocStorage,
                                 AttributeTrait::IsLocation> {
public:
  using Base::Base;

  static FileLineColLoc get(StringAttr file, unsigned line, unsigned column);
  static FileLineColLoc get(QuorContext *context, StringRef file, unsigned line, unsigned column) {
    return get(StringAttr::get(context, file), line, column);
  }

  StringAttr getFilename() const { return getImpl()->file; }
  unsigned getLine() const { return getImpl()->line; }
  unsigned getColumn() const { return getImpl()->column; }
};

/// A named location with an optional child: `loc("name")`,
/// `loc("name"("a.c":1:1))`.
class NameLoc : public Attribute::AttrBase<NameLoc, LocationAttr, detail::NameLocStorage,
                                           AttributeTrait::IsLocation> {
public:
  using Base::Base;

  /// A null `child` means the location has none.
  static NameLoc get(StringAttr name, LocationAttr child = LocationAttr()) {
    return Base::get(name.getContext(), name, static_cast<Attribute>(child));
  }

  StringAttr getName() const { return getImpl()->name; }
  /// The child location, or null.
  LocationAttr getChildLoc() const { return LocationAttr(getImpl()->child.getImpl()); }
};

/// A callee location at a caller location: `loc(callsite("f" at "a.c":2:1))`.
class CallSiteLoc
    : public Attribute::AttrBase<CallSiteLoc, LocationAttr, detail::CallSiteLocStorage,
                                 AttributeTrait::IsLocation> {
public:
  using Base::Base;

  static CallSiteLoc get(Location callee, Location caller) {
    return Base::get(callee.getContext(), static_cast<Attribute>(callee),
                     static_cast<Attribute>(caller));
  }

  Location getCallee() const { return Location(getImpl()->callee.getImpl()); }
  Location getCaller() const { return Location(getImpl()->caller.getImpl()); }
};

/// Several locations with optional metadata: `loc(fused<"m">["a":1:1, "b":2:2])`.
/// It is kept as built, whatever its number of locations.
class FusedLoc : public Attribute::AttrBase<FusedLoc, LocationAttr, detail::FusedLocStorage,
                                            AttributeTrait::IsLocation> {
public:
  using Base::Base;

  /// A null `metadata` means the location has none.
  static FusedLoc get(QuorContext *context, ArrayRef<Location> locations,
                      Attribute metadata = Attribute()) {
    return Base::get(context, locations, metadata);
  }

  ArrayRef<Location> getLocations() const { return getImpl()->locations; }
  /// The metadata attribute, or null.
  Attribute getMetadata() const { return getImpl()->metadata; }
};

} // namespace quor

namespace yolt {
template <> struct DenseMapInfo<quor::Location> {
  static quor::Location getEmptyKey() {
    return quor::Location::getFromOpaquePointer(DenseMapInfo<const void *>::getEmptyKey());
  }
  static quor::Location getTombstoneKey() {
    return quor::Location::getFromOpaquePointer(DenseMapInfo<const void *>::getTombstoneKey());
  }
  static unsigned getHashValue(quor::Location loc) {
    return DenseMapInfo<const void *>::getHashValue(loc.getAsOpaquePointer());
  }
  static bool isEqual(quor::Location lhs, quor::Location rhs) { return lhs == rhs; }
};
} // namespace yolt

#endif
