#include "numbering/IRNumberingState.h"

#include "numbering/EncoderDispatch.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/NestingDepth.h"
#include "yolt/raw_ostream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

using namespace quor;
using namespace quor::bytecode::detail;

namespace {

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
  printEntry(entity, os, state);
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

template <class T, class RecordT, bool IsLocation>
typename EntryTable<T, RecordT>::Reference
IRNumberingState::numberAttrOrType(T entity, EntryTable<T, RecordT> &table, EntryKind &lastKind) {
  // Most references are to an entry referenced a moment ago, apart from
  // locations, which mostly differ from one operation to the next.
  auto reference = table.template reference<!IsLocation>(entity);
  // The record precedes, in first-seen order, everything its encoding
  // reaches.
  if (reference.isNew)
    numberNewEntry(entity, reference.record, lastKind);
  return reference;
}

template <class T, class RecordT>
void IRNumberingState::numberNewEntry(T entity, RecordT *numbering, EntryKind &kind) {
  // What depends on the kind alone is kept for the kind met last.
  if (kind.kind != getKind(entity)) {
    kind.kind = getKind(entity);
    kind.isOpaque = entity.template isa<OpaqueKindOf<T>>();
    kind.isOfferedToEncoders = isOfferedToEncoders(entity);
    kind.dialect = kind.isOpaque ? nullptr : &numberDialect(&entity.getDialect());
  }

  // Opaque entries are filed under their namespace, which need not be a
  // loaded dialect.
  if (kind.isOpaque) {
    auto opaque = entity.template cast<OpaqueKindOf<T>>();
    numbering->dialect = &numberDialect(opaque.getDialectNamespace().getValue());
  } else {
    numbering->dialect = kind.dialect;
  }
  // Encoders and the printer recurse over what an entry holds; an entry
  // nested too deep is neither encoded nor printed, and fails the write.
  if (!fitsNestingBound(entity) || kind.isOpaque)
    return;

  if (kind.isOfferedToEncoders && succeeded(numberCustomEncoding(entity, numbering)))
    return;
  numberResourcesOfTextForm(entity);
}

template <class T, class RecordT>
LogicalResult IRNumberingState::numberCustomEncoding(T entity, RecordT *numbering) {
  // What the encoders number nests one level deeper than this entry. A
  // failed attempt leaves what it numbered numbered.
  ++nestingLevel;
  size_t firstPending = pendingReferences.size();
  NumberingDialectWriter writer(*this, dialectVersions, /*recordsReferences=*/true);
  std::optional<StringRef> dialectGroupName;
  LogicalResult encoded =
      runEntryEncoders(entity, getCallbacks(config, entity), numbering->dialect->bytecodeInterface,
                       writer, dialectGroupName, [] {});
  --nestingLevel;
  // Most entries refer to nothing new.
  if (pendingReferences.size() != firstPending)
    keepNestedReferences(numbering, firstPending);
  if (succeeded(encoded) && dialectGroupName)
    numbering->dialect = &numberDialect(*dialectGroupName);
  return encoded;
}

template <class RecordT>
void IRNumberingState::keepNestedReferences(RecordT *numbering, size_t firstPending) {
  auto first = pendingReferences.begin() + static_cast<ptrdiff_t>(firstPending);
  size_t count = pendingReferences.size() - firstPending;
  // Positions are kept in 32 bits; past them the writer looks numbers up.
  if (nestedReferences.size() + count <= UINT32_MAX) {
    numbering->firstNestedReference = static_cast<unsigned>(nestedReferences.size());
    numbering->numNestedReferences = static_cast<unsigned>(count);
    nestedReferences.insert(nestedReferences.end(), first, pendingReferences.end());
  }
  pendingReferences.erase(first, pendingReferences.end());
}

void IRNumberingState::number(Attribute attr) { numberAttribute(attr); }

IRNumberingState::AttributeReference IRNumberingState::numberAttribute(Attribute attr) {
  return numberAttrOrType(attr, attributes, lastAttributeKind);
}

AttributeNumbering *IRNumberingState::numberLocation(Location loc) {
  return numberAttrOrType<Attribute, AttributeNumbering, /*IsLocation=*/true>(
             static_cast<Attribute>(getNumberedLocation(loc)), attributes, lastAttributeKind)
      .record;
}

void IRNumberingState::number(Type type) { numberType(type); }

IRNumberingState::TypeReference IRNumberingState::numberType(Type type) {
  return numberAttrOrType(type, types, lastTypeKind);
}

void IRNumberingState::number(OperationName name) {
  // Most operations repeat a name met a moment ago.
  auto [record, isNew, wasRecent] = opNames.reference(name);
  if (!isNew)
    return;
  // An unregistered name still belongs to the loaded dialect of its
  // namespace when there is one.
  Dialect *dialect =
      name.isRegistered() ? name.getDialect() : name.getIdentifier().getReferencedDialect();
  record->dialect = dialect ? &numberDialect(dialect) : &numberDialect(name.getDialectNamespace());
}
