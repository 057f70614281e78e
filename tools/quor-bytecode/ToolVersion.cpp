#include "ToolVersion.h"

#include "quor/Bytecode/BytecodeReader.h"
#include "quor/Bytecode/BytecodeWriter.h"

namespace quor::tool {

std::string versionText() {
  // The writer writes every version up to the one it writes by default.
  int64_t newestWritten = BytecodeWriterConfig().getDesiredBytecodeVersion();
  std::string text = "quor-bytecode " QUOR_BYTECODE_VERSION " (bytecode format versions ";
  if (newestWritten == kMaxReadableBytecodeVersion)
    return text + std::to_string(kMinReadableBytecodeVersion) + " to " +
           std::to_string(newestWritten) + ")";
  return text + "0 to " + std::to_string(newestWritten) + " written, " +
         std::to_string(kMinReadableBytecodeVersion) + " to " +
         std::to_string(kMaxReadableBytecodeVersion) + " read)";
}

} // namespace quor::tool
