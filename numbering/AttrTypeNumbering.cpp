#include "numbering/IRNumberingState.h"

#include "quor/IR/AsmState.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/TypeID.h"
#include "yolt/raw_ostream.h"

#include <optional>

using namespace quor;
using namespace quor::bytecode::detail;

namespace {

/// The identity of the mutable-storage trait, shared by attributes and types.
/// It is resolved by name once per process.
TypeID getMutableTraitID() {
  static const TypeID id = FallbackTypeIDResolver::registerImplicitTypeID(
      "quor::detail::StorageUserTrait::IsMutable<Empty>");
  return id;
}

void printForResources(Attribute attr, raw_ostream &os, AsmState &state) {
  attr.print(os, state, /*elideType=*/false);
}
void printForResources(Type type, raw_ostream &os, AsmState &state) { type.print(os, state); }

LogicalResult runDialectEncoder(const BytecodeDialectInterface &iface, Attribute attr,
                                DialectBytecodeWriter &writer) {
  return iface.writeAttribute(attr, writer);
}
LogicalResult runDialectEncoder(const BytecodeDialectInterface &iface, Type type,
                                DialectBytecodeWriter &writer) {
  return iface.writeType(type, writer);
}

ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Attribute>>>
getCallbacks(const BytecodeWriterConfig &config, Attribute) {
  return config.getAttributeWriterCallbacks();
}
ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<Type>>>
getCallbacks(const BytecodeWriterConfig &config, Type) {
  return config.getTypeWriterCallbacks();
}

} // namespace

template <class T> void IRNumberingState::numberResourcesOfTextForm(T entity) {
  // Printing is the only way to learn which resources the text form refers
  // to; nested attributes and types in the text are not numbered.
  AsmState state(entity.getContext(), OpPrintingFlags(), nullptr, nullptr);
  yolt::raw_null_ostream os;
  printForResources(entity, os, state);
  for (const auto &[dialect, handles] : state.getDialectResources())
    number(dialect, handles.getArrayRef());
}

template <class T, class RecordT, class OpaqueT>
void IRNumberingState::numberAttrOrType(T entity, DenseMap<T, RecordT *> &numberings,
                                        std::vector<RecordT *> &list,
                                        yolt::SpecificBumpPtrAllocator<RecordT> &allocator) {
  auto [it, inserted] = numberings.try_emplace(entity, nullptr);
  if (!inserted) {
    ++it->second->refCount;
    return;
  }
  // The record precedes, in first-seen order, everything its encoding
  // reaches.
  RecordT *numbering = allocator.create(entity);
  it->second = numbering;
  list.push_back(numbering);

  // Opaque entries are filed under their namespace, which need not be a
  // loaded dialect, and are never offered to encoders.
  if (auto opaque = entity.template dyn_cast<OpaqueT>()) {
    numbering->dialect = &numberDialect(opaque.getDialectNamespace().getValue());
    return;
  }
  numbering->dialect = &numberDialect(&entity.getDialect());

  // Mutable storage may change between numbering and writing, so it is
  // always printed.
  if (!entity.hasTrait(getMutableTraitID())) {
    for (const auto &callback : getCallbacks(config, entity)) {
      std::optional<StringRef> dialectGroupName;
      NumberingDialectWriter writer(*this, config.getDialectVersionMap());
      if (succeeded(callback->write(entity, dialectGroupName, writer))) {
        if (dialectGroupName)
          numbering->dialect = &numberDialect(*dialectGroupName);
        return;
      }
    }
    if (const BytecodeDialectInterface *iface = numbering->dialect->bytecodeInterface) {
      NumberingDialectWriter writer(*this, config.getDialectVersionMap());
      if (succeeded(runDialectEncoder(*iface, entity, writer)))
        return;
    }
  }
  numberResourcesOfTextForm(entity);
}

void IRNumberingState::number(Attribute attr) {
  numberAttrOrType<Attribute, AttributeNumbering, OpaqueAttr>(attr, attributeNumberings,
                                                              attributeList, attrAllocator);
}

void IRNumberingState::number(Type type) {
  numberAttrOrType<Type, TypeNumbering, OpaqueType>(type, typeNumberings, typeList, typeAllocator);
}

//===----------------------------------------------------------------------===//
// NumberingDialectWriter
//===----------------------------------------------------------------------===//

void IRNumberingState::NumberingDialectWriter::writeAttribute(Attribute attr) {
  numberingState.number(attr);
}

void IRNumberingState::NumberingDialectWriter::writeOptionalAttribute(Attribute attr) {
  if (attr)
    numberingState.number(attr);
}

void IRNumberingState::NumberingDialectWriter::writeType(Type type) { numberingState.number(type); }

void IRNumberingState::NumberingDialectWriter::writeResourceHandle(
    const AsmDialectResourceHandle &resource) {
  // A handle without an owning dialect cannot be keyed; it stays unnumbered
  // and the writer reports it if an encoder writes it.
  if (Dialect *dialect = resource.getDialect())
    numberingState.number(dialect, resource);
}

int64_t IRNumberingState::NumberingDialectWriter::getBytecodeVersion() const {
  return numberingState.getDesiredBytecodeVersion();
}

FailureOr<const DialectVersion *>
IRNumberingState::NumberingDialectWriter::getDialectVersion(StringRef dialectName) const {
  auto it = dialectVersions.find(dialectName);
  if (it == dialectVersions.end())
    return failure();
  return static_cast<const DialectVersion *>(it->getValue().get());
}
