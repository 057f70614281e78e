#ifndef QUOR_NUMBERING_POSITIONWINDOW_H
#define QUOR_NUMBERING_POSITIONWINDOW_H

#include "writer/InternalHeader.h"

#include "yolt/ArrayRef.h"
#include "yolt/Hashing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quor {
class Operation;
} // namespace quor

namespace quor::bytecode::detail {

/// The pre-order positions of the operations in a window of positions
/// around the one asked about last, in a hash table small enough to stay in
/// the processor's cache. Uses lie mostly a little before or after the
/// operation whose uses are asked about, and the walks ask about positions
/// that mostly increase, so the window moves ahead with them: each position
/// it passes enters the table once and leaves it once. Asked about a
/// position before the window, it starts afresh there.
class PositionWindow {
public:
  /// The positions that the window holds before and after the one asked
  /// about.
  static constexpr size_t kBefore = 256, kAfter = 512;

  /// The position of `op` if the window holds it where it stands.
  std::optional<size_t> lookup(const Operation *op) const {
    if (slots.empty())
      return std::nullopt;
    for (size_t slot = getHomeSlot(op);; slot = (slot + 1) & (kNumSlots - 1)) {
      if (slots[slot].op == op)
        return slots[slot].position;
      if (!slots[slot].op)
        return std::nullopt;
    }
  }
  /// The position of `op` in `preorderOps` if it lies in the window around
  /// `nearPosition`, which is moved there; nothing otherwise. For an
  /// operation that lookup did not find.
  std::optional<size_t> find(yolt::ArrayRef<Operation *> preorderOps, Operation *op,
                             size_t nearPosition);

  /// Empties the window and frees its table.
  void reset();

private:
  struct Slot {
    Operation *op = nullptr;
    size_t position = 0;
  };

  /// Moves the window to the positions from `begin` up to `end`.
  void moveTo(yolt::ArrayRef<Operation *> preorderOps, size_t begin, size_t end);
  void insert(Operation *op, size_t position);
  /// Removes `op`, shifting back the entries of its probe run so that no
  /// lookup needs a marker for removed entries.
  void erase(Operation *op);
  static size_t getHomeSlot(const Operation *op) { return yolt::hashPointer(op) & (kNumSlots - 1); }

  /// A power of two, more than twice the positions of the window.
  static constexpr size_t kNumSlots = 2048;
  static_assert(kNumSlots >= 2 * (kBefore + kAfter) && (kNumSlots & (kNumSlots - 1)) == 0);
  std::vector<Slot> slots;
  /// The positions that the table holds.
  size_t begin = 0, end = 0;
};

} // namespace quor::bytecode::detail

#endif
