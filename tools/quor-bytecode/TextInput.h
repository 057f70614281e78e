#ifndef QUOR_TOOLS_QUORBYTECODE_TEXTINPUT_H
#define QUOR_TOOLS_QUORBYTECODE_TEXTINPUT_H

#include "MappedText.h"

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

/// The bytes of a text input: a regular file mapped, anything else read
/// into memory.
class InputText {
public:
  explicit InputText(std::unique_ptr<MappedText> mapped) : mapped(std::move(mapped)) {}
  explicit InputText(std::unique_ptr<yolt::MemoryBuffer> read) : read(std::move(read)) {}

  yolt::StringRef getBuffer() const { return mapped ? mapped->getBuffer() : read->getBuffer(); }
  /// The mapping, or null for a text read into memory.
  const MappedText *getMapping() const { return mapped.get(); }

private:
  std::unique_ptr<MappedText> mapped;
  std::unique_ptr<yolt::MemoryBuffer> read;
};

/// Textual IR as read from an input and parsed, with the external resource
/// groups of its `resources` trailer. The context it was parsed in must
/// outlive it.
struct TextInput {
  /// The input's bytes.
  std::unique_ptr<InputText> buffer;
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
