#ifndef QUOR_IR_STORAGEKIND_H
#define QUOR_IR_STORAGEKIND_H

#include "quor/IR/StorageUniquer.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

#include <memory>
#include <string_view>
#include <utility>

namespace quor {

class Dialect;
class QuorContext;

namespace detail {

/// The description of one kind of uniqued entity: its dialect, identity and
/// traits. Registered once per context by the dialect that owns the kind.
/// `StorageBaseT` (AttributeStorage or TypeStorage) tells attribute kinds
/// from type kinds.
template <class StorageBaseT> class AbstractKind {
public:
  AbstractKind(Dialect &dialect, TypeID typeID, SmallVector<TypeID, 2> traitIDs);

  template <class T> static AbstractKind get(Dialect &dialect) {
    return AbstractKind(dialect, T::getTypeID(), T::getTraitIDs());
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

/// The part of every storage object that the uniquer fills in: the kind and
/// the nesting depth (see kMaxNestingDepth), which the uniquer sets from the
/// storage key as it builds the storage.
template <class StorageBaseT> class KindStorage {
public:
  const AbstractKind<StorageBaseT> &getAbstract() const { return *abstract; }
  void initialize(const AbstractKind<StorageBaseT> &kind) { abstract = &kind; }
  unsigned getNestingDepth() const { return nestingDepth; }
  void setNestingDepth(unsigned depth) { nestingDepth = depth; }

protected:
  KindStorage() = default;

private:
  const AbstractKind<StorageBaseT> *abstract = nullptr;
  unsigned nestingDepth = 0;
};

/// The registered kinds of one context and the uniquer of their storage.
template <class StorageBaseT> struct KindRegistry {
  StorageUniquer uniquer;
  DenseMap<TypeID, std::unique_ptr<AbstractKind<StorageBaseT>>> kinds;
};

/// Registers a kind of `dialect`; registering one twice is a fatal error.
template <class StorageBaseT>
void registerKind(Dialect &dialect, AbstractKind<StorageBaseT> abstract);

/// Builds and mutates the storage of one kind of entity in a context.
template <class StorageBaseT> struct KindUniquer {
  /// The registered kind; a kind whose dialect is not loaded is a fatal error.
  static const AbstractKind<StorageBaseT> &lookupAbstract(QuorContext *context, TypeID typeID);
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
