#include "numbering/EntryOrdering.h"

#include "numbering/IRNumberingState.h"

using namespace quor;
using namespace quor::bytecode::detail;

void IRNumberingState::orderEntries() {
  referenceCountOrder(MutableArrayRef<AttributeNumbering *>(attributeList));
  referenceCountOrder(MutableArrayRef<OpNameNumbering *>(opNameList));
  referenceCountOrder(MutableArrayRef<TypeNumbering *>(typeList));

  groupByDialectPerByte(MutableArrayRef<AttributeNumbering *>(attributeList));
  groupByDialectPerByte(MutableArrayRef<OpNameNumbering *>(opNameList));
  groupByDialectPerByte(MutableArrayRef<TypeNumbering *>(typeList));
}
