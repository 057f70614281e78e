#ifndef QUOR_TOOLS_QUORBYTECODE_TEXTINPUT_H
#define QUOR_TOOLS_QUORBYTECODE_TEXTINPUT_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/OwningOpRef.h"
#include "yolt/MemoryBuffer.h"

#include <memory>
#include <string>
#include <string_view>

namespace quor {
class QuorContext;
} // namespace quor

namespace quor::tool {

/// Textual IR as read from an input and parsed, with the external resource
/// groups of its `resources` trailer. The context it was parsed in must
/// outlive it.
struct TextInput {
  /// The input's bytes as read.
  std::unique_ptr<yolt::MemoryBuffer> buffer;
  FallbackAsmResourceMap externalResources;
  OwningOpRef<> root;
};

/// Reads `path` ("-" for standard input) and parses it in `context`. On
/// failure the error has gone to standard error (an unreadable input as
/// `quor-bytecode COMMAND: error: ...`, malformed text to the context's
/// handler) and the result is false.
bool readTextInput(std::string_view command, const std::string &path, QuorContext &context,
                   TextInput &input);

} // namespace quor::tool

#endif
