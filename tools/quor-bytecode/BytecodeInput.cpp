#include "BytecodeInput.h"

#include "DialectPlugins.h"
#include "InputFile.h"

#include "quor/Bytecode/BytecodeReader.h"
#include "quor/IR/Diagnostics.h"
#include "yolt/raw_ostream.h"

namespace quor::tool {

std::unique_ptr<yolt::MemoryBuffer>
readBytecodeBytes(std::string_view command, const std::string &path, std::string &problem) {
  static constexpr std::string_view kMagic = "QU\xEFR";
  return readInputFile(command, path, problem, kMagic.size(), [](yolt::StringRef head) {
    return head.starts_with(yolt::StringRef(kMagic.data(), kMagic.size()));
  });
}

BytecodeInput::BytecodeInput() {
  registerPluginDialects(context);
  // A failed read reports its error both to the context and through
  // BytecodeReadError; the caller prints the latter. Anything else a dialect
  // reports while reading is printed as it comes.
  context.setDiagnosticHandler([](Diagnostic &diag) {
    if (diag.getSeverity() != DiagnosticSeverity::Error)
      diag.print(yolt::errs());
  });
}

bool BytecodeInput::read(std::string_view command, const std::string &path, std::string &problem) {
  buffer = readBytecodeBytes(command, path, problem);
  if (!buffer)
    return false;
  std::string name = path == "-" ? "<stdin>" : path;
  BytecodeReaderConfig config(&context);
  config.setBufferName(name);
  config.setFallbackResourceMap(&externalResources);
  // The buffer lives as long as the IR, so blobs may point into it.
  config.setBufferOutlivesIR();
  BytecodeReadError readError;
  root = readBytecodeFile(ArrayRef<char>(buffer->getBufferStart(), buffer->getBufferSize()), config,
                          /*producer=*/nullptr, &readError);
  if (!root) {
    problem =
        name + ": offset " + std::to_string(readError.offset) + ": error: " + readError.message;
    return false;
  }
  return true;
}

} // namespace quor::tool
