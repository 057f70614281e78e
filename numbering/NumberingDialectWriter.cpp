/*
 * Turns the write calls of encoders into numbering: attributes, types and resource handles are
 * numbered in the shared state, and no bytes are produced here. While recordsReferences is set,
 * attributes and types also append their records to pendingReferences in call order. Version
 * queries are answered from values already held.
 */
#include "numbering/IRNumberingState.h"

#include "numbering/EncoderDispatch.h"
#include "quor/IR/AsmResources.h"

using namespace quor;
using namespace quor::bytecode::detail;

void IRNumberingState::NumberingDialectWriter::writeAttribute(Attribute attr) {
  AttributeReference reference = numberingState.numberAttribute(attr);
  // A recent reference has been numbered above all the same; only its record stays out of the
  // list.
  if (recordsReferences && !reference.wasRecent)
    numberingState.pendingReferences.emplace_back(reference.record);
}

void IRNumberingState::NumberingDialectWriter::writeOptionalAttribute(Attribute attr) {
  // Null leaves no placeholder in pendingReferences.
  if (attr)
    writeAttribute(attr);
}

void IRNumberingState::NumberingDialectWriter::writeType(Type type) {
  TypeReference reference = numberingState.numberType(type);
  if (recordsReferences && !reference.wasRecent)
    numberingState.pendingReferences.emplace_back(reference.record);
}

void IRNumberingState::NumberingDialectWriter::writeResourceHandle(
    const AsmDialectResourceHandle &resource) {
  // A handle without an owning dialect cannot be keyed; it stays unnumbered
  // and the writer reports it if an encoder writes it.
  if (Dialect *dialect = resource.getDialect())
    numberingState.number(dialect, resource);
}

int64_t IRNumberingState::NumberingDialectWriter::getBytecodeVersion() const {
  return numberingState.getDesiredBytecodeVersion();
}

FailureOr<const DialectVersion *>
IRNumberingState::NumberingDialectWriter::getDialectVersion(StringRef dialectName) const {
  return lookupDialectVersion(dialectVersions, dialectName);
}
