#ifndef QUOR_IR_DETAIL_QUORCONTEXTIMPL_H
#define QUOR_IR_DETAIL_QUORCONTEXTIMPL_H

#include "quor/IR/AttributeSupport.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/Location.h"
#include "quor/IR/OperationName.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/StorageUniquer.h"
#include "quor/IR/TypeSupport.h"
#include "quor/IR/detail/IRArena.h"

#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace quor {

class BuiltinDialect;
class Operation;

namespace detail {

class LazyRegionLoader;

/// The state of a context. Members are destroyed in reverse order: dialects
/// first, then operation names, then uniqued storage, then the memory of
/// operations and block arguments.
class QuorContextImpl {
public:
  /// The memory of the context's operations and block arguments.
  IRArena irArena;

  KindRegistry<AttributeStorage> attributes;
  KindRegistry<TypeStorage> types;

  template <class StorageBaseT> KindRegistry<StorageBaseT> &getKinds() {
    if constexpr (std::is_same_v<StorageBaseT, AttributeStorage>)
      return attributes;
    else
      return types;
  }

  StringMap<std::unique_ptr<OperationNameImpl>> operationNames;
  /// Unregistered names replaced by a later registration; operations made
  /// before it keep them.
  std::vector<std::unique_ptr<OperationNameImpl>> replacedOperationNames;
  std::vector<std::unique_ptr<OperationDefinition>> operationDefinitions;

  QuorContext::DiagnosticHandler diagnosticHandler;

  /// The operations whose regions are unread, with their loaders.
  DenseMap<Operation *, LazyRegionLoader *> lazyRegions;

  /// The file-line-column locations, uniqued apart from the other
  /// attributes; their storage lives in the attribute uniquer's arena.
  FileLineColLocIndex fileLineColLocs;

  /// Cached often-used entities, set once the builtin dialect is loaded.
  UnknownLocStorage *unknownLoc = nullptr;
  BuiltinDialect *builtinDialect = nullptr;

  std::vector<std::unique_ptr<Dialect>> dialects;
  StringMap<Dialect *> dialectsByNamespace;
};

} // namespace detail
} // namespace quor

#endif
