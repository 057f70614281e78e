#ifndef QUOR_TOOL_DIALECTPLUGIN_H
#define QUOR_TOOL_DIALECTPLUGIN_H

namespace quor {
class QuorContext;
} // namespace quor

/// The one function a dialect plugin of `quor-bytecode` defines. The tool
/// loads the plugin's shared library with `--load-dialect-plugin LIB.so` and
/// calls this function on every context it creates, before it parses, reads
/// or writes anything in that context; the function loads the plugin's
/// dialects into `context` (`context.getOrLoadDialect<MyDialect>()`). It may
/// be called for several contexts, and must load the same dialects each time.
/// A plugin links the installed `QuorIR` library, which the tool shares with
/// it, and is never unloaded.
extern "C" void quorRegisterDialects(quor::QuorContext &context);

#endif
