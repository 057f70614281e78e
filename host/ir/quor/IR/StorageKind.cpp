/*
 * Registers and looks up the attribute and type kinds of a context, which has a separate registry
 * for each storage base. registerKind stores a description under its type ID, and lookupAbstract
 * finds it when new storage is initialized, so a kind must be registered before its first entity
 * is made.
 */
#include "quor/IR/StorageKind.h"

#include "quor/IR/Dialect.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"
#include "yolt/ErrorHandling.h"

#include <string>

namespace quor::detail {

template <class StorageBaseT>
AbstractKind<StorageBaseT>::AbstractKind(Dialect &dialect, TypeID typeID,
                                         SmallVector<TypeID, 2> traitIDs)
    : dialect(&dialect), context(dialect.getContext()), typeID(typeID),
      traitIDs(std::move(traitIDs)) {}

template <class StorageBaseT>
void registerKind(Dialect &dialect, AbstractKind<StorageBaseT> abstract) {
  // Read before `abstract` is moved from, since the arguments of the call below are evaluated in
  // no fixed order.
  TypeID typeID = abstract.getTypeID();
  auto &kinds = dialect.getContext()->getImpl().getKinds<StorageBaseT>().kinds;
  auto [it, inserted] =
      kinds.try_emplace(typeID, std::make_unique<AbstractKind<StorageBaseT>>(std::move(abstract)));
  if (!inserted)
    yolt::report_fatal_error("dialect '" + dialect.getNamespace().str() + "' registers " +
                             std::string(StorageBaseT::kKindNoun) + " twice");
}

template <class StorageBaseT>
const AbstractKind<StorageBaseT> &KindUniquer<StorageBaseT>::lookupAbstract(QuorContext *context,
                                                                            TypeID typeID) {
  auto &kinds = context->getImpl().getKinds<StorageBaseT>().kinds;
  auto it = kinds.find(typeID);
  if (it == kinds.end())
    yolt::report_fatal_error(std::string(StorageBaseT::kKindNoun) +
                             " is used whose dialect is not loaded");
  // The description has its own heap allocation, so the address that storage objects keep stays
  // valid when the map grows.
  return *it->second;
}

template <class StorageBaseT>
StorageUniquer &KindUniquer<StorageBaseT>::getUniquer(QuorContext *context) {
  return context->getImpl().getKinds<StorageBaseT>().uniquer;
}

// The template bodies are visible only in this source file, so each storage base in use needs its
// instantiations here.
template class AbstractKind<AttributeStorage>;
template class AbstractKind<TypeStorage>;
template struct KindUniquer<AttributeStorage>;
template struct KindUniquer<TypeStorage>;
template void registerKind(Dialect &, AbstractKind<AttributeStorage>);
template void registerKind(Dialect &, AbstractKind<TypeStorage>);

} // namespace quor::detail
