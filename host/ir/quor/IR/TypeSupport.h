#ifndef QUOR_IR_TYPESUPPORT_H
#define QUOR_IR_TYPESUPPORT_H

#include "quor/IR/StorageUniquer.h"
#include "quor/IR/StorageUserBase.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

namespace quor {

class Dialect;
class QuorContext;

/// The description of one type kind: its dialect, identity and traits.
/// Registered once per context by the dialect that owns the kind.
class AbstractType {
public:
  AbstractType(Dialect &dialect, TypeID typeID, SmallVector<TypeID, 2> traitIDs);

  template <class T> static AbstractType get(Dialect &dialect) {
    return AbstractType(dialect, T::getTypeID(), T::getTraitIDs());
  }

  Dialect &getDialect() const { return *dialect; }
  QuorContext *getContext() const { return context; }
  TypeID getTypeID() const { return typeID; }

  bool hasTrait(TypeID traitID) const {
    for (TypeID id : traitIDs)
      if (id == traitID)
        return true;
    return false;
  }

private:
  Dialect *dialect;
  QuorContext *context;
  TypeID typeID;
  SmallVector<TypeID, 2> traitIDs;
};

/// The base of every type storage class.
class TypeStorage {
public:
  const AbstractType &getAbstractType() const { return *abstractType; }
  void initialize(const AbstractType &abstract) { abstractType = &abstract; }
  /// The nesting depth of the type (see kMaxNestingDepth), which the
  /// uniquer sets from the storage key as it builds the storage.
  unsigned getNestingDepth() const { return nestingDepth; }
  void setNestingDepth(unsigned depth) { nestingDepth = depth; }

protected:
  TypeStorage() = default;

private:
  const AbstractType *abstractType = nullptr;
  unsigned nestingDepth = 0;
};

namespace detail {
/// Builds and mutates type storage in a context.
struct TypeUniquer {
  /// The registered kind; a kind whose dialect is not loaded is a fatal error.
  static const AbstractType &lookupAbstract(QuorContext *context, TypeID typeID);
  static StorageUniquer &getUniquer(QuorContext *context);

  template <class T, class... Args> static T get(QuorContext *context, Args &&...args) {
    using Storage = typename T::ImplType;
    TypeID typeID = T::getTypeID();
    auto init = [context, typeID](Storage *storage) {
      storage->initialize(lookupAbstract(context, typeID));
    };
    return T(getUniquer(context).template get<Storage>(init, typeID, std::forward<Args>(args)...));
  }

  template <class T, class... Args>
  static LogicalResult mutate(QuorContext *context, typename T::ImplType *storage, Args &&...args) {
    return getUniquer(context).mutate(storage, std::forward<Args>(args)...);
  }
};
} // namespace detail

} // namespace quor

#endif
