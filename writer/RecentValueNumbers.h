#ifndef QUOR_WRITER_RECENTVALUENUMBERS_H
#define QUOR_WRITER_RECENTVALUENUMBERS_H

#include "numbering/IRNumberingState.h"
#include "quor/IR/Value.h"
#include "yolt/Hashing.h"

#include <array>
#include <optional>

namespace quor::bytecode::detail {

/// The numbers of the values that the IR section defined last, which the
/// writer counts out as it writes them, as the numbering did. Most operands
/// use a value defined shortly before, so this answers them from a small
/// table that stays in the cache instead of from the numbering's maps, whose
/// entries for a large IR lie all over memory. A value that is not found
/// here (or was overwritten) is looked up in the numbering.
class RecentValueNumbers {
public:
  void clear() { slots.fill({}); }

  void record(Value value, ValueNumbering numbering) {
    slots[getSlot(value)] = {value.getImpl(), numbering};
  }

  std::optional<ValueNumbering> lookup(Value value) const {
    const Slot &slot = slots[getSlot(value)];
    if (slot.value != value.getImpl())
      return std::nullopt;
    return slot.numbering;
  }

private:
  static constexpr unsigned kNumSlots = 1024;

  struct Slot {
    const quor::detail::ValueImpl *value = nullptr;
    ValueNumbering numbering = {0, 0};
  };

  static unsigned getSlot(Value value) {
    return static_cast<unsigned>(yolt::hashPointer(value.getAsOpaquePointer()) % kNumSlots);
  }

  std::array<Slot, kNumSlots> slots;
};

} // namespace quor::bytecode::detail

#endif
