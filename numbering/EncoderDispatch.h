#ifndef QUOR_NUMBERING_ENCODERDISPATCH_H
#define QUOR_NUMBERING_ENCODERDISPATCH_H

#include "writer/InternalHeader.h"

#include "quor/IR/AsmState.h"
#include "quor/IR/AttrTypeBytecodeWriter.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/DialectVersion.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "writer/FormatVersion.h"
#include "yolt/StringMap.h"
#include "yolt/raw_ostream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

namespace quor::bytecode::detail {

// What encodes what, decided in one place for the numbering, which runs the
// encoders to learn what they refer to, and for the sections, which run them
// again to write the bytes: the order of the encoders of an entry, the
// attribute dictionary of an operation and the dialect versions that
// encoders see.

/// The configured encoders of attributes or of types.
template <class T> using EntryCallbacks = ArrayRef<std::unique_ptr<AttrTypeBytecodeWriter<T>>>;

/// The opaque kind of attribute or type, whose entries keep their text.
template <class T>
using OpaqueKindOf = std::conditional_t<std::is_same_v<T, Type>, OpaqueType, OpaqueAttr>;

/// Whether entries of the kind of `entity` go to encoders at all. Opaque
/// entries are filed under their namespace and keep the text they hold, and
/// mutable storage may change between numbering and writing; both are
/// always printed.
template <class T> bool isOfferedToEncoders(T entity) {
  // Attribute and type kinds share the one mutable-storage trait.
  return !entity.template isa<OpaqueKindOf<T>>() &&
         !entity.template hasTrait<AttributeTrait::IsMutable>();
}

inline LogicalResult writeWithDialect(const BytecodeDialectInterface &interface, Attribute attr,
                                      DialectBytecodeWriter &writer) {
  return interface.writeAttribute(attr, writer);
}
inline LogicalResult writeWithDialect(const BytecodeDialectInterface &interface, Type type,
                                      DialectBytecodeWriter &writer) {
  return interface.writeType(type, writer);
}

/// Offers an entry to its encoders in their fixed order until one encodes
/// it: each configured callback, then the encoder of the dialect the entry is
/// filed under. Every attempt writes through `writer`, and `discardAttempt`
/// runs after each one that fails. On success, the group name that the
/// successful callback chose, if any, is in `dialectGroupName`.
template <class T, class DiscardFn>
LogicalResult
runEntryEncoders(T entity, EntryCallbacks<T> callbacks,
                 const BytecodeDialectInterface *dialectInterface, DialectBytecodeWriter &writer,
                 std::optional<StringRef> &dialectGroupName, DiscardFn discardAttempt) {
  for (const std::unique_ptr<AttrTypeBytecodeWriter<T>> &callback : callbacks) {
    dialectGroupName.reset();
    if (succeeded(callback->write(entity, dialectGroupName, writer)))
      return success();
    discardAttempt();
  }
  dialectGroupName.reset();
  if (dialectInterface) {
    if (succeeded(writeWithDialect(*dialectInterface, entity, writer)))
      return success();
    discardAttempt();
  }
  return failure();
}

/// The printed form of an entry that no encoder takes.
inline void printEntry(Attribute attr, raw_ostream &os, AsmState &state) {
  attr.print(os, state, /*elideType=*/false);
}
inline void printEntry(Type type, raw_ostream &os, AsmState &state) { type.print(os, state); }

/// Whether `op` writes properties in a file of `version`: it has properties
/// storage, and the version has properties.
inline bool writesProperties(Operation &op, int64_t version) {
  return isOpen(VersionGate::Properties, version) && op.getPropertiesStorageSize() != 0;
}
/// The attribute dictionary written for `op` at `version`. Written
/// properties carry the inherent attributes, so beside them only the stored
/// dictionary is written.
inline DictionaryAttr getWrittenAttrDictionary(Operation &op, int64_t version) {
  return writesProperties(op, version) ? op.getDiscardableAttrDictionary() : op.getAttrDictionary();
}

/// The version record configured for a dialect, as encoders see it.
FailureOr<const DialectVersion *>
lookupDialectVersion(const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersions,
                     StringRef dialectName);

} // namespace quor::bytecode::detail

#endif
