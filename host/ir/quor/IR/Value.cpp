/*
 * Reorders the use list of a value in place and prints values in a short diagnostic form.
 */
#include "quor/IR/Value.h"

#include "quor/IR/Operation.h"

#include "yolt/raw_ostream.h"

#include <cassert>

namespace quor {

void Value::shuffleUseList(ArrayRef<unsigned> indices) {
  // Snapshot the list first, since relinking overwrites nextUse. With uses A, B, C, indices {2, 0,
  // 1} give C, A, B.
  SmallVector<OpOperand *, 8> uses;
  for (OpOperand *use = impl->firstUse; use; use = use->nextUse)
    uses.push_back(use);
  assert(indices.size() == uses.size() && "the permutation must cover every use");
#ifndef NDEBUG
  SmallVector<bool, 8> seen(uses.size(), false);
  for (unsigned index : indices) {
    assert(index < uses.size() && !seen[index] && "indices must be a permutation");
    seen[index] = true;
  }
#endif
  OpOperand **link = &impl->firstUse;
  for (unsigned index : indices) {
    OpOperand *use = uses[index];
    *link = use;
    // back must address the pointer that leads to this use, because OpOperand::removeFromUseList
    // unlinks through it without walking the list.
    use->back = link;
    link = &use->nextUse;
  }
  *link = nullptr;
}

void Value::print(raw_ostream &os) const {
  if (!impl) {
    os << "<<null value>>";
    return;
  }
  if (Operation *op = getDefiningOp())
    os << "<result " << impl->index << " of \"" << op->getName().getStringRef() << "\" : ";
  else
    os << "<block argument " << impl->index << " : ";
  getType().print(os);
  os << '>';
}

raw_ostream &operator<<(raw_ostream &os, Value value) {
  value.print(os);
  return os;
}

} // namespace quor
