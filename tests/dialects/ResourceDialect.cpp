/*
 * Stores resources by key and connects them to the textual reader and writer of the IR. Handles
 * carry a raw pointer to a stored resource, so setting new data for a key is seen through handles
 * given out earlier. On reading, a key is declared first and parseResource then fills in its data;
 * on writing, buildResources passes the stored data to a builder. The vector owns the resources in
 * creation order, while the map finds them by key.
 */
#include "dialects/ResourceDialect.h"

#include "quor/IR/DialectAsmParser.h"
#include "quor/IR/DialectAsmPrinter.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "yolt/raw_ostream.h"

#include <cassert>
#include <string>
#include <variant>

namespace quor::test {

struct ResourceDialect::Resource {
  struct Blob {
    // Filled when the blob was copied and empty when it is borrowed; readers go through `data`,
    // which is set in both cases.
    std::vector<char> storage;
    ArrayRef<char> data;
    uint32_t alignment = 1;
  };

  std::string key;
  // The monostate alternative marks a resource that is declared but has no data.
  std::variant<std::monostate, Blob, bool, std::string> value;
};

/// Hands the data of the dialect's resources to the writer.
class ResourceAsmInterface final : public OpAsmDialectInterface {
public:
  using OpAsmDialectInterface::OpAsmDialectInterface;

  std::string getResourceKey(const AsmDialectResourceHandle &handle) const override {
    return getResourceDialect().getKey(handle).str();
  }

  void buildResources(Operation *, const SetVector<AsmDialectResourceHandle> &referencedResources,
                      AsmResourceBuilder &builder) const override {
    const ResourceDialect &dialect = getResourceDialect();
    // The counter is mutable because this method is const. It goes up even if no resource ends up
    // being handed over.
    ++dialect.buildResourcesCalls;
    if (dialect.buildsUnreferenced) {
      for (const std::unique_ptr<ResourceDialect::Resource> &resource : dialect.resources)
        build(*resource, builder);
      return;
    }
    for (const AsmDialectResourceHandle &handle : referencedResources)
      build(*static_cast<const ResourceDialect::Resource *>(handle.getResource()), builder);
  }

  FailureOr<AsmDialectResourceHandle> declareResource(StringRef key) const override {
    return getResourceDialect().getOrCreateHandle(key);
  }

  /// Sets the data of the entry's resource; data the resource already holds
  /// in this context must be the same, as other IR may refer to it.
  LogicalResult parseResource(AsmParsedResourceEntry &entry) const override {
    // Parsing comes before getOrCreate, so an entry whose value cannot be parsed returns without
    // adding or changing a resource here.
    FailureOr<AsmParsedResourceEntry::Value> parsed = entry.parseValue();
    if (failed(parsed))
      return failure();
    const AsmParsedResourceEntry::Value &value = *parsed;
    ResourceDialect &dialect = getResourceDialect();
    ResourceDialect::Resource &resource = dialect.getOrCreate(entry.getKey());
    // Reading the same text twice into one context reaches this branch the second time: equal data
    // succeeds and the held value stays in place, while different data is an error.
    if (!std::holds_alternative<std::monostate>(resource.value)) {
      if (!holdsSameData(resource, value))
        return entry.emitError("resource '" + entry.getKey() +
                               "' already holds different data in this context");
      return success();
    }
    // The blob is borrowed only if its bytes outlive the read; otherwise they are copied, as the
    // resource would be left pointing at released memory. The last branch relies on the value
    // being a string once blob and bool are ruled out, since std::get throws on any other
    // alternative.
    if (const auto *blob = std::get_if<AsmParsedResourceEntry::Blob>(&value))
      dialect.setBlob(entry.getKey(), blob->data, blob->alignment, /*copy=*/!blob->outlivesRead);
    else if (const bool *flag = std::get_if<bool>(&value))
      dialect.setBool(entry.getKey(), *flag);
    else
      dialect.setString(entry.getKey(), std::get<std::string>(value));
    return success();
  }

private:
  ResourceDialect &getResourceDialect() const {
    // The cast holds because the ResourceDialect constructor registers this interface on itself.
    return *static_cast<ResourceDialect *>(getDialect());
  }

  // The kinds must match before the contents are compared, so a bool never equals a string. For
  // blobs the alignment counts too: the same bytes with alignment 8 and 16 are different data.
  static bool holdsSameData(const ResourceDialect::Resource &resource,
                            const AsmParsedResourceEntry::Value &value) {
    using Blob = ResourceDialect::Resource::Blob;
    if (const auto *blob = std::get_if<AsmParsedResourceEntry::Blob>(&value)) {
      const auto *held = std::get_if<Blob>(&resource.value);
      return held && held->alignment == blob->alignment && ArrayRef<char>(held->data) == blob->data;
    }
    if (const bool *flag = std::get_if<bool>(&value)) {
      const bool *held = std::get_if<bool>(&resource.value);
      return held && *held == *flag;
    }
    const auto *held = std::get_if<std::string>(&resource.value);
    return held && *held == std::get<std::string>(value);
  }

  // A resource without data matches no branch, so nothing is built for it.
  static void build(const ResourceDialect::Resource &resource, AsmResourceBuilder &builder) {
    using Blob = ResourceDialect::Resource::Blob;
    if (const auto *blob = std::get_if<Blob>(&resource.value))
      builder.buildBlob(resource.key, blob->data, blob->alignment);
    else if (const bool *flag = std::get_if<bool>(&resource.value))
      builder.buildBool(resource.key, *flag);
    else if (const std::string *str = std::get_if<std::string>(&resource.value))
      builder.buildString(resource.key, *str);
  }
};

ResourceDialect::ResourceDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ResourceDialect>()) {
  addAttributes<ResourceHandleAttr>();
  addInterfaces<ResourceAsmInterface>();
}

// Defaulted here because destroying the unique_ptr elements needs the complete Resource type,
// which the header only declares.
ResourceDialect::~ResourceDialect() = default;

ResourceDialect::Resource &ResourceDialect::getOrCreate(StringRef key) {
  // A single lookup both finds the key and reserves its slot. A new slot holds null just until the
  // resource is created below, so callers get a valid reference either way.
  auto [it, inserted] = resourcesByKey.try_emplace(key, nullptr);
  if (inserted) {
    // Each resource is allocated separately so that its address stays the same when the vector
    // grows; the map and the handles keep raw pointers to it.
    resources.push_back(std::make_unique<Resource>());
    resources.back()->key = key.str();
    it->second = resources.back().get();
  }
  return *it->second;
}

AsmDialectResourceHandle ResourceDialect::makeHandle(Resource &resource) {
  // The pointer stays valid for the life of the dialect, as resources are added but not removed
  // one by one.
  return AsmDialectResourceHandle(&resource, TypeID::get<Resource>(), this);
}

AsmDialectResourceHandle ResourceDialect::getOrCreateHandle(StringRef key) {
  return makeHandle(getOrCreate(key));
}

StringRef ResourceDialect::getKey(const AsmDialectResourceHandle &handle) const {
  assert(handle.getDialect() == this && "a handle of another dialect");
  // The result refers to the key stored in the resource, not to a copy.
  return static_cast<const Resource *>(handle.getResource())->key;
}

AsmDialectResourceHandle ResourceDialect::setBlob(StringRef key, ArrayRef<char> data,
                                                  uint32_t alignment, bool copy) {
  Resource &resource = getOrCreate(key);
  // emplace destroys the previous value first, so `data` must not point into the storage this
  // resource already holds.
  auto &blob = resource.value.emplace<Resource::Blob>();
  blob.alignment = alignment;
  if (copy) {
    // The view is taken after the assignment, because filling the vector allocates its buffer.
    blob.storage.assign(data.begin(), data.end());
    blob.data = blob.storage;
  } else {
    blob.data = data;
  }
  return makeHandle(resource);
}

AsmDialectResourceHandle ResourceDialect::setBool(StringRef key, bool value) {
  Resource &resource = getOrCreate(key);
  resource.value = value;
  return makeHandle(resource);
}

AsmDialectResourceHandle ResourceDialect::setString(StringRef key, StringRef value) {
  Resource &resource = getOrCreate(key);
  // The text is copied into a std::string, so the caller's buffer need not outlive the call.
  resource.value = value.str();
  return makeHandle(resource);
}

AsmDialectResourceHandle ResourceDialect::setDeclarationOnly(StringRef key) {
  Resource &resource = getOrCreate(key);
  // The key and existing handles remain, and a later parseResource may fill the resource again
  // without a conflict.
  resource.value = std::monostate();
  return makeHandle(resource);
}

void ResourceDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  printer.getStream() << "handle<";
  printer.printResourceHandle(attr.cast<ResourceHandleAttr>().getHandle());
  printer.getStream() << '>';
}

Attribute ResourceDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  if (failed(parser.parseKeyword("handle")) || failed(parser.parseLess()))
    return {};
  // The parser takes a mutable dialect while this method is const, hence the cast. A failure at
  // any step yields a null attribute.
  FailureOr<AsmDialectResourceHandle> handle =
      parser.parseResourceHandle(const_cast<ResourceDialect *>(this));
  if (failed(handle) || failed(parser.parseGreater()))
    return {};
  return ResourceHandleAttr::get(getContext(), *handle);
}

namespace detail {
ResourceHandleAttrStorage *ResourceHandleAttrStorage::construct(StorageAllocator &allocator,
                                                                const KeyTy &key) {
  // The storage holds the handle and not the data, so replacing a resource's data leaves its
  // attributes unchanged.
  return ::new (allocator.allocate<ResourceHandleAttrStorage>()) ResourceHandleAttrStorage(key);
}
} // namespace detail

} // namespace quor::test
