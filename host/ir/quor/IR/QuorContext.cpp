/*
 * Implements the context as operations on one shared impl object, which holds the loaded dialects,
 * the diagnostic handler and the operations whose regions are unread. A dialect is built on first
 * request and found by its namespace afterwards, with its type ID checked. Unread regions are
 * entries that map an operation to its loader: loading takes the entry out and runs the loader,
 * and loading a whole tree repeats this for the entries that its walks find.
 */
#include "quor/IR/QuorContext.h"

#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/LazyRegionLoader.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Walk.h"
#include "quor/IR/detail/QuorContextImpl.h"
#include "yolt/ErrorHandling.h"
#include "yolt/raw_ostream.h"

namespace quor {

namespace {
void printDiagnosticToStderr(Diagnostic &diag) {
  raw_ostream &os = yolt::errs();
  diag.print(os);
  os.flush();
}
} // namespace

QuorContext::QuorContext() : impl(std::make_unique<detail::QuorContextImpl>()) {
  // Set before the dialect is loaded, so that a diagnostic emitted during loading has a handler to
  // go to.
  impl->diagnosticHandler = printDiagnosticToStderr;
  impl->builtinDialect = getOrLoadDialect<BuiltinDialect>();
  impl->unknownLoc = UnknownLoc::Base::get(this).getImpl();
}

// Defaulted here, where QuorContextImpl is a complete type, as deleting it through the unique_ptr
// requires.
QuorContext::~QuorContext() = default;

Dialect *QuorContext::getOrLoadDialect(StringRef dialectNamespace, TypeID dialectID,
                                       function_ref<std::unique_ptr<Dialect>()> constructor) {
  if (Dialect *loaded = impl->dialectsByNamespace.lookup(dialectNamespace)) {
    // The template overload casts the result to its dialect class unchecked, so a dialect with
    // another type ID must not be returned.
    if (loaded->getTypeID() != dialectID)
      yolt::report_fatal_error("two dialects share the namespace '" + dialectNamespace.str() + "'");
    return loaded;
  }
  // The dialect is not in the table while its constructor runs; a dialect that the constructor
  // loads therefore comes before it in load order.
  std::unique_ptr<Dialect> dialect = constructor();
  Dialect *result = dialect.get();
  impl->dialectsByNamespace.try_emplace(dialectNamespace, result);
  impl->dialects.push_back(std::move(dialect));
  return result;
}

Dialect *QuorContext::getLoadedDialect(StringRef dialectNamespace) const {
  return impl->dialectsByNamespace.lookup(dialectNamespace);
}

Dialect *QuorContext::getLoadedDialect(StringRef dialectNamespace, TypeID dialectID) const {
  Dialect *dialect = getLoadedDialect(dialectNamespace);
  return dialect && dialect->getTypeID() == dialectID ? dialect : nullptr;
}

std::vector<Dialect *> QuorContext::getLoadedDialects() const {
  std::vector<Dialect *> result;
  result.reserve(impl->dialects.size());
  for (const std::unique_ptr<Dialect> &dialect : impl->dialects)
    result.push_back(dialect.get());
  return result;
}

void QuorContext::setDiagnosticHandler(DiagnosticHandler handler) {
  // An empty handler restores the default, so emitDiagnostic can call the stored function without
  // a test.
  impl->diagnosticHandler =
      handler ? std::move(handler) : DiagnosticHandler(printDiagnosticToStderr);
}

const QuorContext::DiagnosticHandler &QuorContext::getDiagnosticHandler() const {
  return impl->diagnosticHandler;
}

void QuorContext::emitDiagnostic(Diagnostic &diag) { impl->diagnosticHandler(diag); }

namespace detail {
LazyRegionLoader::~LazyRegionLoader() = default;
} // namespace detail

void QuorContext::registerLazyRegions(Operation *op, detail::LazyRegionLoader *loader) {
  impl->lazyRegions[op] = loader;
}

void QuorContext::unregisterLazyRegions(Operation *op) { impl->lazyRegions.erase(op); }

bool QuorContext::hasLazyRegions() const { return !impl->lazyRegions.empty(); }

LogicalResult QuorContext::loadLazyRegions(Operation *op) {
  auto it = impl->lazyRegions.find(op);
  if (it == impl->lazyRegions.end())
    return success();
  // Unregistered first, so that a walk inside the loader does not come back.
  detail::LazyRegionLoader *loader = it->second;
  impl->lazyRegions.erase(it);
  // The entry is gone whatever the loader returns, so a failure is reported by this call and not
  // by a repeated one.
  return loader->materialize(op);
}

LogicalResult QuorContext::loadAllLazyRegions(Operation *root) {
  if (impl->lazyRegions.empty())
    return success();
  // Each operation loaded may bring unread operations of its own, which the
  // walk of its new regions finds.
  SmallVector<Operation *, 8> pending{root};
  // A failed load does not end the loop: the remaining operations are still read, and the result
  // is failure if any load failed.
  bool allLoaded = true;
  // For example, if the root's unread region holds an unread A and a B that nests an unread C, the
  // first pass loads the root and queues A and C, and later passes load those two.
  while (!pending.empty()) {
    Operation *op = pending.pop_back_val();
    if (failed(loadLazyRegions(op)))
      allLoaded = false;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          detail::walkLoadedRegions(&nested, [&](Operation *inner) {
            // Matches are only queued here, so that no region is filled while the walk is still
            // going through it.
            if (impl->lazyRegions.count(inner))
              pending.push_back(inner);
          });
  }
  return success(allLoaded);
}

} // namespace quor
