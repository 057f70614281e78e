#ifndef QUOR_TESTS_DIALECTS_RESOURCEDIALECT_H
#define QUOR_TESTS_DIALECTS_RESOURCEDIALECT_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Dialect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quor {
class DialectAsmParser;
class DialectAsmPrinter;
} // namespace quor

namespace quor::test {

/// The dialect `res`: owns resources identified by key, hands their data to
/// the writer through its `OpAsmDialectInterface`, and has the attribute
/// kind `#res.handle<key>`. It has no bytecode interface, so its
/// attributes are always printed, and the resources they refer to are found
/// through their printed form.
///
/// A resource is created without data, which makes it a declaration: its key
/// is written, its data is not. The data can be set (and replaced) per key.
/// `buildResources` hands over the referenced resources that have data, in
/// the order given; with `setBuildsUnreferencedResources(true)` it hands
/// over every resource that has data, referenced or not, in creation order.
/// A file being read declares its keys and sets the data of resources that
/// have none; data that differs from what a resource holds is an error.
class ResourceDialect : public Dialect {
public:
  explicit ResourceDialect(QuorContext *context);
  ~ResourceDialect() override;

  static StringRef getDialectNamespace() { return "res"; }

  /// The handle of the resource with this key, created as a declaration if
  /// there is none.
  AsmDialectResourceHandle getOrCreateHandle(StringRef key);
  /// The key of a handle of this dialect.
  StringRef getKey(const AsmDialectResourceHandle &handle) const;

  /// Data setters; each creates the resource if needed. With `copy` false
  /// the blob refers to `data`, which must outlive every write.
  AsmDialectResourceHandle setBlob(StringRef key, ArrayRef<char> data, uint32_t alignment,
                                   bool copy = true);
  AsmDialectResourceHandle setBool(StringRef key, bool value);
  AsmDialectResourceHandle setString(StringRef key, StringRef value);
  /// Drops the data of a resource, so that it is only declared.
  AsmDialectResourceHandle setDeclarationOnly(StringRef key);

  void setBuildsUnreferencedResources(bool enable) { buildsUnreferenced = enable; }

  /// Calls of the interface's `buildResources`.
  unsigned getBuildResourcesCalls() const { return buildResourcesCalls; }

  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;

  struct Resource;

private:
  friend class ResourceAsmInterface;

  Resource &getOrCreate(StringRef key);
  AsmDialectResourceHandle makeHandle(Resource &resource);

  std::vector<std::unique_ptr<Resource>> resources;
  StringMap<Resource *> resourcesByKey;
  bool buildsUnreferenced = false;
  mutable unsigned buildResourcesCalls = 0;
};

namespace detail {
struct ResourceHandleAttrStorage : public AttributeStorage {
  using KeyTy = AsmDialectResourceHandle;
  explicit ResourceHandleAttrStorage(const AsmDialectResourceHandle &handle) : handle(handle) {}
  bool operator==(const KeyTy &key) const { return handle == key; }
  static ResourceHandleAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
  AsmDialectResourceHandle handle;
};
} // namespace detail

/// `#res.handle<key>`: a reference to a resource of the `res` dialect.
class ResourceHandleAttr
    : public Attribute::AttrBase<ResourceHandleAttr, Attribute, detail::ResourceHandleAttrStorage> {
public:
  using Base::Base;
  static ResourceHandleAttr get(QuorContext *context, const AsmDialectResourceHandle &handle) {
    return Base::get(context, handle);
  }
  const AsmDialectResourceHandle &getHandle() const { return getImpl()->handle; }
};

} // namespace quor::test

#endif
