#ifndef QUOR_IR_ASMRESOURCES_H
#define QUOR_IR_ASMRESOURCES_H

#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

#include <cstdint>
#include <memory>
#include <string>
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
  ArrayRef<std::unique_ptr<Group>> getGroups() const { return groups; }

  /// One printer per group, in group order. The printers refer to this map,
  /// which must outlive them.
  std::vector<std::unique_ptr<AsmResourcePrinter>> getPrinters();

private:
  std::vector<std::unique_ptr<Group>> groups;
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
