/*
 * Registers the builtin attributes, types, interfaces and module operation with a context, and
 * keeps the blob resources that handles point to. A resource starts out with a key and no data;
 * setBlob gives it data and dropBlob takes the data away, while handles to it stay usable. The
 * vector owns the resources and the map finds them by key, so an entry must be added to both. For
 * reading, the assembly interface declares keys and fills them through parseResource, in either
 * order; for writing, it goes from handles back to keys and blobs.
 */
#include "quor/IR/BuiltinDialect.h"

#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinBytecodeInterface.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "quor/IR/Operation.h"

#include <cassert>
#include <cstring>
#include <new>
#include <string>

namespace quor {

/// A blob resource of the builtin dialect. Copied data is owned with the
/// requested alignment; referenced data belongs to the caller.
struct BuiltinDialect::Resource {
  // Memory from the aligned operator new must be released with the same alignment. The deleter
  // therefore carries the alignment of the allocation, which can be larger than the one the
  // resource reports.
  struct AlignedDeleter {
    uint32_t alignment;
    void operator()(char *data) const { ::operator delete(data, std::align_val_t(alignment)); }
  };

  std::string key;
  std::unique_ptr<char, AlignedDeleter> ownedData{nullptr, AlignedDeleter{1}};
  // Views ownedData after a copy and the caller's memory otherwise, so readers need not know which
  // case holds.
  ArrayRef<char> data;
  uint32_t alignment = 1;
  // Tells a blob of zero bytes, which counts as data, from a resource that is only declared;
  // `data` is empty in both cases.
  bool hasData = false;
};

namespace {
/// Names the builtin resources and hands the data of the referenced ones to
/// a builder.
class BuiltinOpAsmInterface : public OpAsmDialectInterface {
public:
  using OpAsmDialectInterface::OpAsmDialectInterface;

  BuiltinDialect &getBuiltin() const { return *static_cast<BuiltinDialect *>(getDialect()); }

  std::string getResourceKey(const AsmDialectResourceHandle &handle) const override {
    return getBuiltin().getResourceKey(handle).str();
  }

  void buildResources(Operation *, const SetVector<AsmDialectResourceHandle> &referencedResources,
                      AsmResourceBuilder &builder) const override {
    // Resources that are only declared have no blob and are skipped.
    for (const AsmDialectResourceHandle &handle : referencedResources)
      if (std::optional<BuiltinDialect::Blob> blob = getBuiltin().getBlob(handle))
        builder.buildBlob(getBuiltin().getResourceKey(handle), blob->data, blob->alignment);
  }

  FailureOr<AsmDialectResourceHandle> declareResource(StringRef key) const override {
    return getBuiltin().getOrCreateResource(key);
  }

  /// Gives the resource of the entry's key its blob. As for the text
  /// parser, a resource that already holds other data in this context keeps
  /// it and the entry is an error: replacing it would change IR read before.
  LogicalResult parseResource(AsmParsedResourceEntry &entry) const override {
    if (entry.getKind() != AsmResourceEntryKind::Blob)
      return entry.emitError("resource '" + entry.getKey() +
                             "' of the builtin dialect must be a blob");
    FailureOr<AsmParsedResourceEntry::Blob> blob = entry.parseAsBlob();
    if (failed(blob))
      return failure();
    // A power of two has one bit set, so 8 & 7 is 0 while 12 & 11 is 8. Zero needs its own test
    // because 0 & (0 - 1) is 0 as well. setBlob only asserts this rule, so a bad alignment in the
    // input has to be reported here.
    if (blob->alignment == 0 || (blob->alignment & (blob->alignment - 1)) != 0)
      return entry.emitError("blob alignment " + Twine(blob->alignment) + " is not a power of two");
    BuiltinDialect &builtin = getBuiltin();
    AsmDialectResourceHandle handle = builtin.getOrCreateResource(entry.getKey());
    if (builtin.holdsOtherBlob(handle, blob->data, blob->alignment))
      return entry.emitError("resource '" + entry.getKey() +
                             "' already holds different data in this context");
    // A resource that already holds an equal blob is left alone, so views of its bytes handed out
    // earlier stay valid. Data that does not outlive the read has to be copied.
    if (!builtin.getBlob(handle))
      builtin.setBlob(handle, blob->data, blob->alignment, /*copy=*/!blob->outlivesRead);
    return success();
  }
};

OperationDefinition getModuleDefinition() {
  OperationDefinition definition;
  definition.name = ModuleOp::getOperationName().str();
  definition.typeID = TypeID::get<ModuleOp>();
  definition.addTrait<OpTrait::IsIsolatedFromAbove>();
  return definition;
}
} // namespace

BuiltinDialect::BuiltinDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<BuiltinDialect>()) {
  addAttributes<StringAttr, IntegerAttr, FloatAttr, UnitAttr, ArrayAttr, DictionaryAttr, TypeAttr,
                SymbolRefAttr, OpaqueAttr, DenseResourceElementsAttr, UnknownLoc, FileLineColLoc,
                NameLoc, CallSiteLoc, FusedLoc>();
  addTypes<IntegerType, IndexType, NoneType, FloatType, TupleType, FunctionType, OpaqueType>();
  addInterfaces<BuiltinOpAsmInterface, BuiltinBytecodeInterface>();
  addOperation(getModuleDefinition());
}

// Defined here because destroying the vector's unique pointers needs the complete Resource, which
// the header only declares.
BuiltinDialect::~BuiltinDialect() = default;

// The handle holds the address of the resource. Each resource is its own heap allocation, so the
// address survives growth of the vector.
AsmDialectResourceHandle BuiltinDialect::makeHandle(Resource *resource) {
  return AsmDialectResourceHandle(resource, TypeID::get<Resource>(), this);
}

AsmDialectResourceHandle BuiltinDialect::getOrCreateResource(StringRef key) {
  if (Resource *existing = resourcesByKey.lookup(key))
    return makeHandle(existing);
  return createResource(key);
}

AsmDialectResourceHandle BuiltinDialect::createResource(StringRef key) {
  std::string uniqueKey = key.str();
  // With "w" and "w_1" taken, a request for "w" tries both and settles on "w_2". The suffix is
  // added to the original key each time, not to the last attempt.
  for (unsigned suffix = 1; resourcesByKey.contains(uniqueKey); ++suffix)
    uniqueKey = key.str() + "_" + std::to_string(suffix);
  resources.push_back(std::make_unique<Resource>());
  Resource *resource = resources.back().get();
  resource->key = std::move(uniqueKey);
  // The map entry is made from the stored key, since uniqueKey has been moved from by now.
  resourcesByKey.try_emplace(resource->key, resource);
  return makeHandle(resource);
}

std::optional<AsmDialectResourceHandle> BuiltinDialect::lookupResource(StringRef key) const {
  if (Resource *existing = resourcesByKey.lookup(key))
    return AsmDialectResourceHandle(existing, TypeID::get<Resource>(),
                                    const_cast<BuiltinDialect *>(this));
  return std::nullopt;
}

void BuiltinDialect::setBlob(const AsmDialectResourceHandle &handle, ArrayRef<char> data,
                             uint32_t alignment, bool copy) {
  assert(handle.getDialect() == this && "the resource belongs to another dialect");
  assert(alignment && (alignment & (alignment - 1)) == 0 && "alignment must be a power of two");
  auto *resource = static_cast<Resource *>(handle.getResource());
  // Empty data takes the other branch even when a copy is asked for, as there are no bytes to own.
  if (copy && !data.empty()) {
    // The copy is made before the old data goes, so that running out of
    // memory leaves the resource as it was.
    uint32_t ownedAlignment = std::max<uint32_t>(alignment, alignof(std::max_align_t));
    char *owned =
        static_cast<char *>(::operator new(data.size(), std::align_val_t(ownedAlignment)));
    std::memcpy(owned, data.data(), data.size());
    // The assignment frees the former buffer with the alignment it was allocated with, then keeps
    // the new alignment for the new buffer.
    resource->ownedData = std::unique_ptr<char, Resource::AlignedDeleter>(owned, {ownedAlignment});
    resource->data = ArrayRef<char>(owned, data.size());
  } else {
    resource->ownedData.reset();
    resource->data = data;
  }
  // The requested alignment is recorded, not the raised one used for the allocation, so that
  // getBlob and holdsOtherBlob work with the value the caller gave.
  resource->alignment = alignment;
  resource->hasData = true;
}

// The resource keeps its key and its place in the map, so existing handles stay usable and a later
// setBlob can fill it again.
void BuiltinDialect::dropBlob(const AsmDialectResourceHandle &handle) {
  assert(handle.getDialect() == this && "the resource belongs to another dialect");
  auto *resource = static_cast<Resource *>(handle.getResource());
  resource->ownedData.reset();
  resource->data = {};
  resource->alignment = 1;
  resource->hasData = false;
}

std::optional<BuiltinDialect::Blob>
BuiltinDialect::getBlob(const AsmDialectResourceHandle &handle) const {
  auto *resource = static_cast<const Resource *>(handle.getResource());
  // The dialect is compared first, so that hasData is read only when the handle belongs to this
  // dialect.
  if (handle.getDialect() != this || !resource->hasData)
    return std::nullopt;
  return Blob{resource->data, resource->alignment};
}

bool BuiltinDialect::holdsOtherBlob(const AsmDialectResourceHandle &handle, ArrayRef<char> data,
                                    uint32_t alignment) const {
  std::optional<Blob> existing = getBlob(handle);
  if (!existing)
    return false;
  // Equal bytes with alignments 8 and 16 count as different. Sizes are compared before the bytes
  // so that memcmp stays within both blobs, and empty data skips it because its pointer may be
  // null.
  return existing->alignment != alignment || existing->data.size() != data.size() ||
         (!data.empty() && std::memcmp(existing->data.data(), data.data(), data.size()) != 0);
}

StringRef BuiltinDialect::getResourceKey(const AsmDialectResourceHandle &handle) const {
  return static_cast<const Resource *>(handle.getResource())->key;
}

//===----------------------------------------------------------------------===//
// ModuleOp
//===----------------------------------------------------------------------===//

ModuleOp ModuleOp::create(Location loc) {
  OperationState state(loc, getOperationName());
  // The block is added before the operation is created; getBody relies on it being there.
  state.addRegion()->emplaceBlock();
  return ModuleOp(Operation::create(state));
}

Block *ModuleOp::getBody() const { return &op->getRegion(0).front(); }

} // namespace quor
