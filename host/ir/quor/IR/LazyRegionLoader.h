#ifndef QUOR_IR_LAZYREGIONLOADER_H
#define QUOR_IR_LAZYREGIONLOADER_H

#include "quor/IR/Support.h"

namespace quor {

class Operation;

namespace detail {

/// Reads, on demand, the regions of operations that were built with their
/// regions left unread (a reader loading a file lazily). A loader registers
/// such operations with their context; the context hands an operation back
/// to its loader before anything walks, prints or writes into its regions,
/// and tells the loader when the operation is destroyed unread.
class LazyRegionLoader {
public:
  virtual ~LazyRegionLoader();

  /// Fills the regions of `op`, which the context has just unregistered.
  /// On failure the loader has reported a diagnostic and left the regions
  /// empty.
  virtual LogicalResult materialize(Operation *op) = 0;
  /// `op` is being destroyed with its regions unread; the context has
  /// unregistered it.
  virtual void forget(Operation *op) = 0;
};

} // namespace detail
} // namespace quor

#endif
