/*
 * Wraps one operation, held as a pointer or a wrapper, as a move-only owner. Erasing happens in
 * reset(), which the destructor and move assignment go through, while release() empties the holder
 * without erasing.
 */
#ifndef QUOR_IR_OWNINGOPREF_H
#define QUOR_IR_OWNINGOPREF_H

#include "quor/IR/Operation.h"

#include <type_traits>
#include <utility>

namespace quor {

/// Owns a top-level operation (or an operation wrapper with
/// `getOperation()`) and erases it when destroyed.
template <class OpT = Operation *> class OwningOpRef {
public:
  OwningOpRef() = default;
  OwningOpRef(OpT op) : op(op) {}
  OwningOpRef(OwningOpRef &&other) : op(other.release()) {}
  OwningOpRef &operator=(OwningOpRef &&other) {
    // Without this check a self-move would erase the operation that the holder is meant to keep.
    if (this != &other) {
      reset();
      op = other.release();
    }
    return *this;
  }
  OwningOpRef(const OwningOpRef &) = delete;
  OwningOpRef &operator=(const OwningOpRef &) = delete;
  ~OwningOpRef() { reset(); }

  OpT get() const { return op; }
  OpT operator*() const { return op; }
  auto operator->() const {
    if constexpr (std::is_pointer_v<OpT>)
      return op;
    else
      return &op;
  }
  explicit operator bool() const { return static_cast<bool>(getOperation()); }

  /// Gives up ownership.
  OpT release() { return std::exchange(op, OpT()); }
  void reset(OpT newOp = OpT()) {
    if (Operation *owned = getOperation())
      owned->erase();
    op = newOp;
  }

private:
  // Gives both forms of `OpT` one null test: null means that nothing is owned, so reset() skips
  // the erase.
  Operation *getOperation() const {
    if constexpr (std::is_pointer_v<OpT>)
      return op;
    else
      return op.getOperation();
  }

  OpT op = OpT();
};

} // namespace quor

#endif
