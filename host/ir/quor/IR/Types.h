#ifndef QUOR_IR_TYPES_H
#define QUOR_IR_TYPES_H

#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"
#include "quor/IR/TypeSupport.h"

#include <cassert>
#include <type_traits>

namespace quor {

class AsmState;
class Dialect;
class QuorContext;

namespace TypeTrait {
/// The storage of the kind may change after creation.
using IsMutable = detail::StorageUserTrait::IsMutable<detail::Empty>;
} // namespace TypeTrait

/// A handle to a uniqued, immutable type owned by its context (or null).
/// Two handles are equal exactly when they denote the same type.
class Type {
public:
  using ImplType = TypeStorage;

  /// The base of a concrete type kind; see detail::StorageUserBase.
  template <class ConcreteT, class BaseT, class StorageT, class... Traits>
  using TypeBase =
      detail::StorageUserBase<ConcreteT, BaseT, StorageT, detail::TypeUniquer, Traits...>;

  constexpr Type() = default;
  constexpr Type(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  bool operator==(Type other) const { return impl == other.impl; }
  bool operator!=(Type other) const { return impl != other.impl; }
  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }

  template <class U> bool isa() const {
    assert(impl && "isa<> on a null type");
    return U::classof(*this);
  }
  template <class U> U cast() const {
    assert(isa<U>() && "cast<> to an incompatible type kind");
    return U(impl);
  }
  template <class U> U dyn_cast() const { return isa<U>() ? U(impl) : U(); }
  template <class U> U dyn_cast_or_null() const { return impl && isa<U>() ? U(impl) : U(); }

  QuorContext *getContext() const { return impl->getAbstractType().getContext(); }
  Dialect &getDialect() const { return impl->getAbstractType().getDialect(); }
  TypeID getTypeID() const { return impl->getAbstractType().getTypeID(); }
  const AbstractType &getAbstractType() const { return impl->getAbstractType(); }
  /// How deep the types and attributes it holds nest; see kMaxNestingDepth.
  unsigned getNestingDepth() const { return impl->getNestingDepth(); }

  bool hasTrait(TypeID traitID) const { return impl->getAbstractType().hasTrait(traitID); }
  template <class Trait> bool hasTrait() const { return hasTrait(TypeID::get<Trait>()); }

  /// Prints the textual form, as Attribute::print does.
  void print(raw_ostream &os) const;
  void print(raw_ostream &os, AsmState &state) const;
  void dump() const;

  const void *getAsOpaquePointer() const { return impl; }
  static Type getFromOpaquePointer(const void *pointer) {
    return Type(static_cast<const ImplType *>(pointer));
  }

  ImplType *getImpl() const { return impl; }

protected:
  ImplType *impl = nullptr;
};

raw_ostream &operator<<(raw_ostream &os, Type type);

namespace detail {
/// A type in a storage key holds one level more than its own depth.
template <class T> struct KeyNestingDepth<T, std::enable_if_t<std::is_base_of_v<Type, T>>> {
  static constexpr bool kHoldsEntities = true;
  static unsigned get(T type) { return type ? type.getNestingDepth() + 1 : 0; }
};
} // namespace detail

} // namespace quor

namespace yolt {
template <class T> struct DenseMapInfo<T, std::enable_if_t<std::is_base_of_v<quor::Type, T>>> {
  static T getEmptyKey() {
    return T(static_cast<const quor::TypeStorage *>(DenseMapInfo<const void *>::getEmptyKey()));
  }
  static T getTombstoneKey() {
    return T(static_cast<const quor::TypeStorage *>(DenseMapInfo<const void *>::getTombstoneKey()));
  }
  static unsigned getHashValue(T type) {
    return DenseMapInfo<const void *>::getHashValue(type.getAsOpaquePointer());
  }
  static bool isEqual(T lhs, T rhs) { return lhs == rhs; }
};
} // namespace yolt

template <> struct std::hash<quor::Type> {
  size_t operator()(quor::Type type) const { return yolt::hashPointer(type.getAsOpaquePointer()); }
};

#endif
