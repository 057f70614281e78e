#ifndef QUOR_TOOLS_QUORBYTECODE_TOOLCONTEXT_H
#define QUOR_TOOLS_QUORBYTECODE_TOOLCONTEXT_H

#include <string_view>

namespace quor {
class QuorContext;
} // namespace quor

namespace quor::tool {

/// Prepares a context that `command` parses or writes IR in: the dialects
/// of the loaded plugins are loaded, and diagnostics print in the tool's
/// style, `FILE:LINE:COL: error: ...` with the source line and a caret at a
/// place in the text, and `quor-bytecode COMMAND: error: ...` where there
/// is no place (the writer reports at the root operation, whose location
/// is often unknown).
void setUpContext(QuorContext &context, std::string_view command);

} // namespace quor::tool

#endif
