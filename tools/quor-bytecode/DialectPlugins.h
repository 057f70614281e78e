#ifndef QUOR_TOOLS_QUORBYTECODE_DIALECTPLUGINS_H
#define QUOR_TOOLS_QUORBYTECODE_DIALECTPLUGINS_H

#include <string>
#include <string_view>
#include <vector>

namespace quor {
class QuorContext;
} // namespace quor

namespace quor::tool {

/// Loads each shared library in `paths` and finds its `quorRegisterDialects`
/// (see quor/Tool/DialectPlugin.h). On failure returns false with `problem`
/// set to `quor-bytecode COMMAND: error: cannot load dialect plugin 'PATH':
/// REASON`; the plugins loaded before stay loaded.
bool loadDialectPlugins(std::string_view command, const std::vector<std::string> &paths,
                        std::string &problem);

/// Hands `context` to every loaded plugin, in the order they were given, so
/// that it loads its dialects there. Every context the tool creates goes
/// through here first.
void registerPluginDialects(QuorContext &context);

} // namespace quor::tool

#endif
