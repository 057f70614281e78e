#include "numbering/EncoderDispatch.h"

#include "quor/IR/Operation.h"
#include "writer/FormatVersion.h"

using namespace quor;
using namespace quor::bytecode::detail;

bool quor::bytecode::detail::writesProperties(Operation &op, int64_t version) {
  return isOpen(VersionGate::Properties, version) && op.getPropertiesStorageSize() != 0;
}

DictionaryAttr quor::bytecode::detail::getWrittenAttrDictionary(Operation &op, int64_t version) {
  if (writesProperties(op, version))
    return op.getDiscardableAttrDictionary();
  return op.getAttrDictionary();
}

FailureOr<const DialectVersion *> quor::bytecode::detail::lookupDialectVersion(
    const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersions,
    StringRef dialectName) {
  auto it = dialectVersions.find(dialectName);
  if (it == dialectVersions.end())
    return failure();
  return static_cast<const DialectVersion *>(it->getValue().get());
}
