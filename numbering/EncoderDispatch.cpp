/*
 * Looks up the version record configured for a dialect name; a name without an entry gives
 * failure, not null.
 */
#include "numbering/EncoderDispatch.h"

using namespace quor;
using namespace quor::bytecode::detail;

FailureOr<const DialectVersion *> quor::bytecode::detail::lookupDialectVersion(
    const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersions,
    StringRef dialectName) {
  auto it = dialectVersions.find(dialectName);
  if (it == dialectVersions.end())
    return failure();
  // The map keeps ownership of the record.
  return static_cast<const DialectVersion *>(it->getValue().get());
}
