#ifndef QUOR_TOOLS_QUORBYTECODE_CANONICALTEXT_H
#define QUOR_TOOLS_QUORBYTECODE_CANONICALTEXT_H

#include <optional>
#include <string>

namespace quor {
class FallbackAsmResourceMap;
class Operation;
} // namespace quor

namespace quor::tool {

/// The canonical text of `root` with its `uselists` and `resources`
/// trailers, the external groups taken from `externalResources` (may be
/// null), ending in a line break. `format` and `print` both print this.
/// Nothing when the IR cannot be printed whole (nested too deep, or out of
/// memory); the printer has reported why to the context's handler.
std::optional<std::string> printCanonicalText(Operation *root,
                                              FallbackAsmResourceMap *externalResources);

} // namespace quor::tool

#endif
