#include "numbering/IRNumberingState.h"

#include "quor/IR/AsmState.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/NestingDepth.h"
#include "yolt/raw_ostream.h"

#include <optional>
#include <string>
#include <type_traits>

using namespace quor;
using namespace quor::bytecode::detail;

namespace {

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

const void *getKind(Attribute attr) { return &attr.getAbstractAttribute(); }
const void *getKind(Type type) { return &type.getAbstractType(); }

} // namespace

template <class T> void IRNumberingState::numberResourcesOfTextForm(T entity) {
  // Printing is the only way to learn which resources the text form refers
  // to; nested attributes and types in the text are not numbered.
  AsmState state(entity.getContext(), OpPrintingFlags(), nullptr, nullptr);
  yolt::raw_null_ostream os;
  printForResources(entity, os, state);
  // Mutable storage can hold more than its depth tells, and only printing
  // finds out.
  if (state.hadError() && unwritableReason.empty())
    unwritableReason = state.getError().str();
  for (const auto &[dialect, handles] : state.getDialectResources())
    number(dialect, handles.getArrayRef());
}

template <class T> bool IRNumberingState::fitsNestingBound(T entity) {
  // `nestingLevel` counts the entries whose encoders are running around
  // this one; an entry's depth already covers what it holds, but the levels
  // also bound the recursion through entries whose storage key does not
  // show what they hold.
  if (nestingLevel + entity.getNestingDepth() <= kMaxNestingDepth)
    return true;
  if (unwritableReason.empty()) {
    const char *what = "a type";
    if constexpr (std::is_same_v<T, Attribute>)
      what = entity.template isa<LocationAttr>() ? "a location" : "an attribute";
    unwritableReason = std::string("cannot write ") + what + " nested more than " +
                       std::to_string(kMaxNestingDepth) + " levels deep";
  }
  return false;
}

template <class T, class RecordT, class OpaqueT, bool IsLocation>
RecordT *IRNumberingState::numberAttrOrType(T entity, Numberings<T, RecordT> &numberings) {
  // Most references are to an entry referenced a moment ago, apart from
  // locations, which mostly differ from one operation to the next and would
  // only push the shared entries out of the recent ones.
  const void *key = entity.getAsOpaquePointer();
  if constexpr (!IsLocation) {
    if (RecordT *const *recent = numberings.recent.lookup(key)) {
      ++(*recent)->refCount;
      return *recent;
    }
  }
  auto [it, inserted] = numberings.map.try_emplace(entity, nullptr);
  if (!inserted) {
    ++it->second->refCount;
    if constexpr (!IsLocation)
      numberings.recent.insert(key, it->second);
    return it->second;
  }
  // The record precedes, in first-seen order, everything its encoding
  // reaches.
  RecordT *numbering = numberings.allocator.create(entity);
  it->second = numbering;
  numberings.list.push_back(numbering);
  if constexpr (!IsLocation)
    numberings.recent.insert(key, numbering);
  numberNewEntry<T, RecordT, OpaqueT>(entity, numbering, numberings);
  return numbering;
}

template <class T, class RecordT, class OpaqueT>
void IRNumberingState::numberNewEntry(T entity, RecordT *numbering,
                                      Numberings<T, RecordT> &numberings) {
  // What depends on the kind alone is kept for the kind met last, as new
  // entries mostly come in runs of one kind, such as locations.
  EntryKind &kind = numberings.lastKind;
  if (kind.kind != getKind(entity)) {
    kind.kind = getKind(entity);
    kind.isOpaque = entity.template isa<OpaqueT>();
    // Attribute and type kinds share the one mutable-storage trait.
    kind.isMutable = entity.template hasTrait<AttributeTrait::IsMutable>();
    kind.dialect = kind.isOpaque ? nullptr : &numberDialect(&entity.getDialect());
  }

  // Opaque entries are filed under their namespace, which need not be a
  // loaded dialect, and are never offered to encoders.
  if (kind.isOpaque) {
    auto opaque = entity.template cast<OpaqueT>();
    numbering->dialect = &numberDialect(opaque.getDialectNamespace().getValue());
  } else {
    numbering->dialect = kind.dialect;
  }
  // Encoders and the printer recurse over what an entry holds; an entry
  // nested too deep is neither encoded nor printed, and fails the write.
  if (!fitsNestingBound(entity) || kind.isOpaque)
    return;

  // Mutable storage may change between numbering and writing, so it is
  // always printed.
  if (!kind.isMutable && succeeded(numberCustomEncoding(entity, numbering)))
    return;
  numberResourcesOfTextForm(entity);
}

template <class T, class RecordT>
LogicalResult IRNumberingState::numberCustomEncoding(T entity, RecordT *numbering) {
  // What the encoders number nests one level deeper than this entry.
  ++nestingLevel;
  auto encode = [&] {
    for (const auto &callback : getCallbacks(config, entity)) {
      std::optional<StringRef> dialectGroupName;
      NumberingDialectWriter writer(*this, dialectVersions);
      if (succeeded(callback->write(entity, dialectGroupName, writer))) {
        if (dialectGroupName)
          numbering->dialect = &numberDialect(*dialectGroupName);
        return success();
      }
    }
    if (const BytecodeDialectInterface *iface = numbering->dialect->bytecodeInterface) {
      NumberingDialectWriter writer(*this, dialectVersions);
      if (succeeded(runDialectEncoder(*iface, entity, writer)))
        return success();
    }
    return failure();
  };
  LogicalResult encoded = encode();
  --nestingLevel;
  return encoded;
}

void IRNumberingState::number(Attribute attr) {
  numberAttrOrType<Attribute, AttributeNumbering, OpaqueAttr>(attr, attributes);
}

AttributeNumbering *IRNumberingState::numberLocation(Location loc) {
  return numberAttrOrType<Attribute, AttributeNumbering, OpaqueAttr, /*IsLocation=*/true>(
      static_cast<Attribute>(getNumberedLocation(loc)), attributes);
}

void IRNumberingState::number(Type type) {
  numberAttrOrType<Type, TypeNumbering, OpaqueType>(type, types);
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
