#ifndef QUOR_IR_ATTRIBUTESUPPORT_H
#define QUOR_IR_ATTRIBUTESUPPORT_H

#include "quor/IR/StorageUniquer.h"
#include "quor/IR/StorageUserBase.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

namespace quor {

class Dialect;
class QuorContext;

/// The description of one attribute kind: its dialect, identity and traits.
/// Registered once per context by the dialect that owns the kind.
class AbstractAttribute {
public:
  AbstractAttribute(Dialect &dialect, TypeID typeID, SmallVector<TypeID, 2> traitIDs);

  template <class T> static AbstractAttribute get(Dialect &dialect) {
    return AbstractAttribute(dialect, T::getTypeID(), T::getTraitIDs());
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

/// The base of every attribute storage class.
class AttributeStorage {
public:
  const AbstractAttribute &getAbstractAttribute() const { return *abstractAttribute; }
  void initialize(const AbstractAttribute &abstract) { abstractAttribute = &abstract; }
  /// The nesting depth of the attribute (see kMaxNestingDepth), which the
  /// uniquer sets from the storage key as it builds the storage.
  unsigned getNestingDepth() const { return nestingDepth; }
  void setNestingDepth(unsigned depth) { nestingDepth = depth; }

protected:
  AttributeStorage() = default;

private:
  const AbstractAttribute *abstractAttribute = nullptr;
  unsigned nestingDepth = 0;
};

namespace detail {
/// Builds and mutates attribute storage in a context.
struct AttributeUniquer {
  /// The registered kind; a kind whose dialect is not loaded is a fatal error.
  static const AbstractAttribute &lookupAbstract(QuorContext *context, TypeID typeID);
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
