#include "numbering/PositionWindow.h"

#include <algorithm>

using namespace quor;
using namespace quor::bytecode::detail;

std::optional<size_t> PositionWindow::find(yolt::ArrayRef<Operation *> preorderOps, Operation *op,
                                           size_t nearPosition) {
  if (slots.empty())
    slots.resize(kNumSlots);
  // Whatever the table holds is exact, so the window moves only when it
  // does not yet cover the positions around `nearPosition`.
  size_t newBegin = nearPosition > kBefore ? nearPosition - kBefore : 0;
  size_t newEnd = std::min(preorderOps.size(), nearPosition + kAfter);
  if (newBegin >= begin && newEnd <= end)
    return std::nullopt;
  moveTo(preorderOps, newBegin, newEnd);
  return lookup(op);
}

void PositionWindow::moveTo(yolt::ArrayRef<Operation *> preorderOps, size_t newBegin,
                            size_t newEnd) {
  if (newBegin < begin || newBegin >= end) {
    std::fill(slots.begin(), slots.end(), Slot());
    begin = end = newBegin;
  }
  for (; begin < newBegin; ++begin)
    erase(preorderOps[begin]);
  for (; end > newEnd; --end)
    erase(preorderOps[end - 1]);
  for (; end < newEnd; ++end)
    insert(preorderOps[end], end);
}

void PositionWindow::insert(Operation *op, size_t position) {
  size_t slot = getHomeSlot(op);
  while (slots[slot].op)
    slot = (slot + 1) & (kNumSlots - 1);
  slots[slot] = {op, position};
}

void PositionWindow::erase(Operation *op) {
  size_t hole = getHomeSlot(op);
  while (slots[hole].op != op)
    hole = (hole + 1) & (kNumSlots - 1);
  slots[hole] = Slot();
  // An entry after the hole moves into it unless its home lies cyclically
  // after the hole, up to the entry itself: a lookup from there never
  // passes the hole.
  for (size_t slot = (hole + 1) & (kNumSlots - 1); slots[slot].op;
       slot = (slot + 1) & (kNumSlots - 1)) {
    size_t home = getHomeSlot(slots[slot].op);
    bool staysReachable =
        hole < slot ? (home > hole && home <= slot) : (home > hole || home <= slot);
    if (staysReachable)
      continue;
    slots[hole] = slots[slot];
    slots[slot] = Slot();
    hole = slot;
  }
}

void PositionWindow::reset() {
  decltype(slots)().swap(slots);
  begin = end = 0;
}
