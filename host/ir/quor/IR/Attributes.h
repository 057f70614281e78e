#ifndef QUOR_IR_ATTRIBUTES_H
#define QUOR_IR_ATTRIBUTES_H

#include "quor/IR/AttributeSupport.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

#include <cassert>
#include <type_traits>

namespace quor {

class AsmState;
class Dialect;
class QuorContext;

namespace AttributeTrait {
/// The storage of the kind may change after creation.
using IsMutable = detail::StorageUserTrait::IsMutable<detail::Empty>;
} // namespace AttributeTrait

/// A handle to a uniqued, immutable attribute owned by its context (or null).
/// Two handles are equal exactly when they denote the same attribute.
class Attribute {
public:
  using ImplType = AttributeStorage;

  /// The base of a concrete attribute kind; see detail::StorageUserBase.
  template <class ConcreteT, class BaseT, class StorageT, class... Traits>
  using AttrBase =
      detail::StorageUserBase<ConcreteT, BaseT, StorageT, detail::AttributeUniquer, Traits...>;

  constexpr Attribute() = default;
  constexpr Attribute(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  bool operator==(Attribute other) const { return impl == other.impl; }
  bool operator!=(Attribute other) const { return impl != other.impl; }
  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }

  template <class U> bool isa() const {
    assert(impl && "isa<> on a null attribute");
    return U::classof(*this);
  }
  template <class U> U cast() const {
    assert(isa<U>() && "cast<> to an incompatible attribute kind");
    return U(impl);
  }
  template <class U> U dyn_cast() const { return isa<U>() ? U(impl) : U(); }
  template <class U> U dyn_cast_or_null() const { return impl && isa<U>() ? U(impl) : U(); }

  QuorContext *getContext() const { return impl->getAbstractAttribute().getContext(); }
  Dialect &getDialect() const { return impl->getAbstractAttribute().getDialect(); }
  TypeID getTypeID() const { return impl->getAbstractAttribute().getTypeID(); }
  const AbstractAttribute &getAbstractAttribute() const { return impl->getAbstractAttribute(); }
  /// How deep the attributes and types it holds nest; see kMaxNestingDepth.
  unsigned getNestingDepth() const { return impl->getNestingDepth(); }

  bool hasTrait(TypeID traitID) const { return impl->getAbstractAttribute().hasTrait(traitID); }
  template <class Trait> bool hasTrait() const { return hasTrait(TypeID::get<Trait>()); }

  /// Prints the textual form; `elideType` drops the ` : type` suffix of
  /// typed literals. What nests deeper than kMaxNestingDepth prints as a
  /// marker, `<<nested more than 1024 levels deep>>`.
  void print(raw_ostream &os, bool elideType = false) const;
  /// Prints the textual form and records in `state` the resources it refers
  /// to, and whether the text is incomplete: nested too deep, or out of
  /// memory (see AsmState::hadError).
  void print(raw_ostream &os, AsmState &state, bool elideType = false) const;
  void dump() const;

  const void *getAsOpaquePointer() const { return impl; }
  static Attribute getFromOpaquePointer(const void *pointer) {
    return Attribute(static_cast<const ImplType *>(pointer));
  }

  ImplType *getImpl() const { return impl; }

protected:
  ImplType *impl = nullptr;
};

raw_ostream &operator<<(raw_ostream &os, Attribute attr);

namespace detail {
/// An attribute in a storage key holds one level more than its own depth.
template <class T> struct KeyNestingDepth<T, std::enable_if_t<std::is_base_of_v<Attribute, T>>> {
  static constexpr bool kHoldsEntities = true;
  static unsigned get(T attr) { return attr ? attr.getNestingDepth() + 1 : 0; }
};
} // namespace detail

} // namespace quor

namespace yolt {
template <class T> struct DenseMapInfo<T, std::enable_if_t<std::is_base_of_v<quor::Attribute, T>>> {
  static T getEmptyKey() {
    return T(
        static_cast<const quor::AttributeStorage *>(DenseMapInfo<const void *>::getEmptyKey()));
  }
  static T getTombstoneKey() {
    return T(
        static_cast<const quor::AttributeStorage *>(DenseMapInfo<const void *>::getTombstoneKey()));
  }
  static unsigned getHashValue(T attr) {
    return DenseMapInfo<const void *>::getHashValue(attr.getAsOpaquePointer());
  }
  static bool isEqual(T lhs, T rhs) { return lhs == rhs; }
};
} // namespace yolt

template <> struct std::hash<quor::Attribute> {
  size_t operator()(quor::Attribute attr) const {
    return yolt::hashPointer(attr.getAsOpaquePointer());
  }
};

// NamedAttribute and the builtin kinds that name it.
#include "quor/IR/BuiltinAttributes.h"

#endif
