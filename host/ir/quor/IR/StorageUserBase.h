#ifndef QUOR_IR_STORAGEUSERBASE_H
#define QUOR_IR_STORAGEUSERBASE_H

#include "quor/IR/StorageUniquer.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

namespace quor {

class QuorContext;

namespace detail {

struct Empty {};

namespace StorageUserTrait {
/// Marks a kind whose storage may change after creation (for instance a
/// named structure whose body is set later). Such entities are never encoded
/// by custom encoders.
template <class T> struct IsMutable {};
} // namespace StorageUserTrait

/// The common base of attribute and type kinds: `ConcreteT` is the kind's
/// handle class, `BaseT` the handle it refines (Attribute, Type or a
/// subclass), `StorageT` its uniqued storage and `Traits` its trait classes.
template <class ConcreteT, class BaseT, class StorageT, class UniquerT, class... Traits>
class StorageUserBase : public BaseT {
public:
  using BaseT::BaseT;
  using Base = StorageUserBase;
  using ImplType = StorageT;

  static TypeID getTypeID() { return TypeID::get<ConcreteT>(); }
  static SmallVector<TypeID, 2> getTraitIDs() { return {TypeID::get<Traits>()...}; }

  template <class T> static bool classof(T value) { return value.getTypeID() == getTypeID(); }

  ImplType *getImpl() const { return static_cast<ImplType *>(this->impl); }

  /// The uniqued entity of this kind with the storage key built from `args`.
  template <class... Args> static ConcreteT get(QuorContext *context, Args &&...args) {
    return UniquerT::template get<ConcreteT>(context, std::forward<Args>(args)...);
  }

protected:
  /// Changes the storage of a mutable kind in place.
  template <class... Args> LogicalResult mutate(Args &&...args) {
    return UniquerT::template mutate<ConcreteT>(this->getContext(), getImpl(),
                                                std::forward<Args>(args)...);
  }
};

} // namespace detail

template <> struct TypeIDName<detail::StorageUserTrait::IsMutable<detail::Empty>> {
  static constexpr std::string_view value = "quor::detail::StorageUserTrait::IsMutable<Empty>";
};

} // namespace quor

#endif
