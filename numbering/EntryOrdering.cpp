/*
 * Turns reference counts into the final numbers of attributes, operation names and types.
 */
#include "numbering/EntryOrdering.h"

#include "numbering/IRNumberingState.h"

using namespace quor;
using namespace quor::bytecode::detail;

void IRNumberingState::orderEntries() {
  referenceCountOrder(MutableArrayRef<AttributeNumbering *>(attributes.list));
  referenceCountOrder(MutableArrayRef<OpNameNumbering *>(opNameList));
  referenceCountOrder(MutableArrayRef<TypeNumbering *>(types.list));

  // Must follow the count sorts: grouping moves records only within its position ranges, then
  // numbers them by position.
  groupByDialectPerByte(MutableArrayRef<AttributeNumbering *>(attributes.list));
  groupByDialectPerByte(MutableArrayRef<OpNameNumbering *>(opNameList));
  groupByDialectPerByte(MutableArrayRef<TypeNumbering *>(types.list));
}
