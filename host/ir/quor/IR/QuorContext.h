#ifndef QUOR_IR_QUORCONTEXT_H
#define QUOR_IR_QUORCONTEXT_H

#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"

#include <functional>
#include <memory>
#include <vector>

namespace quor {

class Diagnostic;
class Dialect;
class Operation;

namespace detail {
class LazyRegionLoader;
class QuorContextImpl;
} // namespace detail

/// Owns everything the IR refers to: loaded dialects, uniqued attributes and
/// types, operation names and the diagnostic handler. The builtin dialect is
/// always loaded. A context is used by one thread at a time; distinct
/// contexts are independent.
class QuorContext {
public:
  using DiagnosticHandler = std::function<void(Diagnostic &)>;

  QuorContext();
  ~QuorContext();
  QuorContext(const QuorContext &) = delete;
  QuorContext &operator=(const QuorContext &) = delete;

  /// Loads `DialectT` (constructed from this context) unless it is loaded.
  template <class DialectT> DialectT *getOrLoadDialect() {
    return static_cast<DialectT *>(
        getOrLoadDialect(DialectT::getDialectNamespace(), TypeID::get<DialectT>(),
                         [this]() -> std::unique_ptr<Dialect> {
                           return std::unique_ptr<Dialect>(new DialectT(this));
                         }));
  }

  /// The loaded dialect with this namespace, or null.
  Dialect *getLoadedDialect(StringRef dialectNamespace) const;
  template <class DialectT> DialectT *getLoadedDialect() const {
    return static_cast<DialectT *>(
        getLoadedDialect(DialectT::getDialectNamespace(), TypeID::get<DialectT>()));
  }
  /// The loaded dialects, in load order.
  std::vector<Dialect *> getLoadedDialects() const;

  /// Replaces the handler that receives every reported diagnostic. The
  /// default handler prints `<loc>: <severity>: <message>` to standard error.
  void setDiagnosticHandler(DiagnosticHandler handler);
  const DiagnosticHandler &getDiagnosticHandler() const;
  /// Hands a diagnostic to the handler.
  void emitDiagnostic(Diagnostic &diag);

  /// Operations whose regions are still unread, each with the loader that
  /// reads them. Walks load such regions before they enter them; see
  /// detail::LazyRegionLoader.
  void registerLazyRegions(Operation *op, detail::LazyRegionLoader *loader);
  /// Forgets `op`; nothing happens when it is not registered.
  void unregisterLazyRegions(Operation *op);
  /// Whether any operation of the context has unread regions: the one check
  /// that the eager path pays.
  bool hasLazyRegions() const;
  /// Reads the regions of `op` if they are unread; its operations may have
  /// unread regions of their own afterwards.
  LogicalResult loadLazyRegions(Operation *op);
  /// Reads every unread region of `root` and of everything nested in it.
  LogicalResult loadAllLazyRegions(Operation *root);

  detail::QuorContextImpl &getImpl() const { return *impl; }

private:
  Dialect *getOrLoadDialect(StringRef dialectNamespace, TypeID dialectID,
                            function_ref<std::unique_ptr<Dialect>()> constructor);
  Dialect *getLoadedDialect(StringRef dialectNamespace, TypeID dialectID) const;

  std::unique_ptr<detail::QuorContextImpl> impl;
};

} // namespace quor

#endif
