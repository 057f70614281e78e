#ifndef QUOR_TOOLS_QUORBYTECODE_TOOLVERSION_H
#define QUOR_TOOLS_QUORBYTECODE_TOOLVERSION_H

#include <string>

namespace quor::tool {

/// What `--version` prints: the tool's version and the format versions it
/// writes and reads, "quor-bytecode 0.1.0 (bytecode format versions 0 to 6)".
std::string versionText();

} // namespace quor::tool

#endif
