#ifndef QUOR_IR_BUILTINDIALECT_H
#define QUOR_IR_BUILTINDIALECT_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/Location.h"
#include "quor/IR/Support.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor {

class Block;
class Operation;

/// The dialect `builtin`: the module operation, every builtin attribute,
/// type and location kind with their compact bytecode encodings, and the
/// blob resources that `dense_resource` attributes refer to.
class BuiltinDialect : public Dialect {
public:
  explicit BuiltinDialect(QuorContext *context);
  ~BuiltinDialect() override;

  static StringRef getDialectNamespace() { return "builtin"; }

  /// The data of a blob resource.
  struct Blob {
    ArrayRef<char> data;
    uint32_t alignment;
  };

  /// The resource with this key, created (without data) if there is none.
  AsmDialectResourceHandle getOrCreateResource(StringRef key);
  /// A new resource whose key is `key`, or `key` with a numeric suffix when
  /// `key` is taken.
  AsmDialectResourceHandle createResource(StringRef key);
  /// The resource with this key, if any.
  std::optional<AsmDialectResourceHandle> lookupResource(StringRef key) const;

  /// Sets the data of a resource of this dialect. `alignment` is a power of
  /// two. With `copy` false the dialect refers to `data`, which must outlive
  /// every use of the resource, and never copies it.
  void setBlob(const AsmDialectResourceHandle &handle, ArrayRef<char> data, uint32_t alignment,
               bool copy = true);
  /// Drops the data of a resource, so that it is only declared.
  void dropBlob(const AsmDialectResourceHandle &handle);
  /// The data of a resource; none when it was never set.
  std::optional<Blob> getBlob(const AsmDialectResourceHandle &handle) const;
  /// Whether the resource holds data that differs from `data` with
  /// `alignment`; a resource without data holds none.
  bool holdsOtherBlob(const AsmDialectResourceHandle &handle, ArrayRef<char> data,
                      uint32_t alignment) const;
  StringRef getResourceKey(const AsmDialectResourceHandle &handle) const;

  struct Resource;

private:
  AsmDialectResourceHandle makeHandle(Resource *resource);

  std::vector<std::unique_ptr<Resource>> resources;
  StringMap<Resource *> resourcesByKey;
};

/// A handle to a `builtin.module` operation: no operands or results, one
/// region with one block, isolated from above.
class ModuleOp {
public:
  ModuleOp() = default;
  explicit ModuleOp(Operation *op) : op(op) {}

  static StringRef getOperationName() { return "builtin.module"; }
  /// A new module with an empty body block, in no block.
  static ModuleOp create(Location loc);

  Operation *getOperation() const { return op; }
  operator Operation *() const { return op; }
  Operation *operator->() const { return op; }
  explicit operator bool() const { return op != nullptr; }

  Block *getBody() const;

private:
  Operation *op = nullptr;
};

} // namespace quor

#endif
