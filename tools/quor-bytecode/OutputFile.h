#ifndef QUOR_TOOLS_QUORBYTECODE_OUTPUTFILE_H
#define QUOR_TOOLS_QUORBYTECODE_OUTPUTFILE_H

#include <string>
#include <string_view>

namespace quor::tool {

/// Writes `bytes` to `output`: standard output for "-", a device or pipe
/// directly, and a regular file (new or existing) through a temporary file
/// beside it that is renamed over it, so that a failure or an interrupting
/// signal leaves any existing file untouched. Failures are reported on
/// standard error as `quor-bytecode COMMAND: error: ...`.
bool writeOutputFile(std::string_view command, const std::string &output, std::string_view bytes);

} // namespace quor::tool

#endif
