#ifndef QUOR_IR_OPERATIONNAME_H
#define QUOR_IR_OPERATIONNAME_H

#include "quor/IR/Attributes.h"
#include "quor/IR/OpTraits.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quor {

class Dialect;
class InFlightDiagnostic;
class Operation;
class QuorContext;

/// What a dialect registers for one operation.
struct OperationDefinition {
  /// The full name, `dialect.opname`.
  std::string name;
  TypeID typeID;
  std::vector<TypeID> traits;
  /// Operation interfaces: the concept object of each, by interface identity.
  std::vector<std::pair<TypeID, std::shared_ptr<const void>>> interfaces;

  /// Bytes of properties storage per operation, aligned to
  /// alignof(std::max_align_t); 0 means no properties.
  size_t propertiesStorageSize = 0;
  /// Constructs and destroys the properties in an operation's storage. When
  /// unset, the storage is zero-filled and needs no destruction.
  std::function<void(void *storage)> initProperties;
  std::function<void(void *storage)> destroyProperties;
  /// Adds the attributes that the properties hold to `attrs`.
  std::function<void(Operation *op, NamedAttrList &attrs)> populateInherentAttrs;
  /// The properties as one attribute, for printing.
  std::function<Attribute(Operation *op)> getPropertiesAsAttr;
  /// Sets the properties from an attribute; on failure reports through
  /// `diag` when given.
  std::function<LogicalResult(Operation *op, Attribute attr, InFlightDiagnostic *diag)>
      setPropertiesFromAttr;

  template <class Trait> void addTrait() { traits.push_back(TypeID::get<Trait>()); }
  /// Registers the concept object of the interface `InterfaceT`.
  template <class InterfaceT>
  void addInterface(std::unique_ptr<typename InterfaceT::Concept> impl) {
    interfaces.emplace_back(InterfaceT::getInterfaceID(),
                            std::shared_ptr<const void>(std::move(impl)));
  }
};

namespace detail {
/// The uniqued record of one operation name in a context.
struct OperationNameImpl {
  StringAttr identifier;
  StringRef dialectNamespace;
  TypeID typeID;
  const OperationDefinition *definition = nullptr;
  Dialect *dialect = nullptr;
};
} // namespace detail

/// The name of an operation, registered by a loaded dialect or not.
class OperationName {
public:
  /// The registered name with this text, or an unregistered one.
  OperationName(StringRef name, QuorContext *context);
  explicit OperationName(detail::OperationNameImpl *impl) : impl(impl) {}

  StringRef getStringRef() const { return impl->identifier.getValue(); }
  StringAttr getIdentifier() const { return impl->identifier; }
  /// The text before the first '.', or the whole name without one.
  StringRef getDialectNamespace() const { return impl->dialectNamespace; }
  QuorContext *getContext() const { return impl->identifier.getContext(); }

  bool isRegistered() const { return impl->definition != nullptr; }
  /// The registered operation's identity; that of `void` when unregistered.
  TypeID getTypeID() const { return impl->typeID; }
  /// The dialect that registered the name; null when unregistered.
  Dialect *getDialect() const { return impl->dialect; }
  const OperationDefinition *getDefinition() const { return impl->definition; }

  bool hasTrait(TypeID traitID) const {
    if (!impl->definition)
      return false;
    for (TypeID id : impl->definition->traits)
      if (id == traitID)
        return true;
    return false;
  }
  template <class Trait> bool hasTrait() const { return hasTrait(TypeID::get<Trait>()); }

  /// The concept object of an interface: registered with the name, else
  /// provided by the dialect; null when neither has it.
  const void *getInterface(TypeID interfaceID) const;
  template <class InterfaceT> const typename InterfaceT::Concept *getInterface() const {
    return static_cast<const typename InterfaceT::Concept *>(
        getInterface(InterfaceT::getInterfaceID()));
  }

  /// Bytes of properties storage: the definition's, or one Attribute for an
  /// unregistered name.
  size_t getPropertiesStorageSize() const {
    return impl->definition ? impl->definition->propertiesStorageSize : sizeof(Attribute);
  }

  bool operator==(OperationName other) const { return impl == other.impl; }
  bool operator!=(OperationName other) const { return impl != other.impl; }

  const void *getAsOpaquePointer() const { return impl; }
  static OperationName getFromOpaquePointer(const void *pointer) {
    return OperationName(static_cast<detail::OperationNameImpl *>(const_cast<void *>(pointer)));
  }
  detail::OperationNameImpl *getImpl() const { return impl; }

  void print(raw_ostream &os) const;

private:
  detail::OperationNameImpl *impl;
};

raw_ostream &operator<<(raw_ostream &os, OperationName name);

} // namespace quor

namespace yolt {
template <> struct DenseMapInfo<quor::OperationName> {
  static quor::OperationName getEmptyKey() {
    return quor::OperationName::getFromOpaquePointer(DenseMapInfo<const void *>::getEmptyKey());
  }
  static quor::OperationName getTombstoneKey() {
    return quor::OperationName::getFromOpaquePointer(DenseMapInfo<const void *>::getTombstoneKey());
  }
  static unsigned getHashValue(quor::OperationName name) {
    return DenseMapInfo<const void *>::getHashValue(name.getAsOpaquePointer());
  }
  static bool isEqual(quor::OperationName lhs, quor::OperationName rhs) { return lhs == rhs; }
};
} // namespace yolt

#endif
