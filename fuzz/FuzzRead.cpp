// Arbitrary bytes into the reader, with the test dialects and the dialect of
// the IR generators loaded. Malformed input must end in a clean error that
// leaves nothing behind. IR that was read must print as text that parses
// back to the same text, and writing it and reading that again must print
// the same text once more.

#include "FuzzCheck.h"

#include "dialects/TestDialects.h"
#include "generators/GeneratorDialect.h"

#include "quor/Bytecode/BytecodeReader.h"
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/Block.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace quor;
using quor::fuzz::check;

namespace {

/// A context with every dialect that the seed files use; it collects the
/// messages of the errors reported to it.
struct FuzzContext {
  FuzzContext() {
    test::loadTestDialects(context);
    context.getOrLoadDialect<gen::GeneratorDialect>();
    context.setDiagnosticHandler([this](Diagnostic &diag) {
      if (diag.getSeverity() == DiagnosticSeverity::Error)
        errors.push_back(diag.str());
    });
  }

  QuorContext context;
  std::vector<std::string> errors;
};

std::string print(Operation *root, FallbackAsmResourceMap &externalResources) {
  std::string text;
  yolt::raw_string_ostream os(text);
  root->print(os, OpPrintingFlags().setFallbackResourceMap(&externalResources));
  return text;
}

/// Reads `bytes` into `context`; null on failure, which must be clean.
OwningOpRef<> read(ArrayRef<char> bytes, FuzzContext &context,
                   FallbackAsmResourceMap &externalResources, int64_t *version) {
  BytecodeReaderConfig config(&context.context);
  config.setFallbackResourceMap(&externalResources);
  BytecodeReader reader(bytes, config);
  BytecodeReadError error;
  OwningOpRef<> root = reader.read(&error);
  if (root) {
    check(context.errors.empty(), "a successful read reported an error");
    *version = reader.getVersion();
    return root;
  }
  check(!error.message.empty(), "a failed read without a message");
  check(error.offset <= bytes.size(), "an error offset past the end of the input");
  check(context.errors.size() == 1, "a failed read reported " +
                                        std::to_string(context.errors.size()) +
                                        " errors instead of one");
  check(externalResources.getGroups().empty(), "a failed read left resource groups behind");
  return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ArrayRef<char> bytes(reinterpret_cast<const char *>(data), size);
  FuzzContext first;
  FallbackAsmResourceMap firstResources;
  int64_t version = 0;
  OwningOpRef<> root = read(bytes, first, firstResources, &version);
  if (!root)
    return 0;
  std::string text = print(root.get(), firstResources);

  FuzzContext parsed;
  FallbackAsmResourceMap parsedResources;
  OwningOpRef<> reparsed =
      parseSourceString(text, &parsed.context, "printed.quor", &parsedResources);
  check(static_cast<bool>(reparsed),
        "the printed IR does not parse: " +
            (parsed.errors.empty() ? std::string() : parsed.errors[0]) + "\n" + text);
  check(print(reparsed.get(), parsedResources) == text, "the parsed IR prints otherwise");

  BytecodeWriterConfig config(parsedResources, "fuzz_read");
  config.setDesiredBytecodeVersion(version);
  std::vector<char> rewritten;
  {
    yolt::raw_vector_ostream os(rewritten);
    check(succeeded(writeBytecodeToFile(reparsed.get(), os, config)),
          "the parsed IR cannot be written at version " + std::to_string(version) + ": " +
              (parsed.errors.empty() ? std::string() : parsed.errors[0]));
  }

  FuzzContext second;
  FallbackAsmResourceMap secondResources;
  int64_t secondVersion = 0;
  OwningOpRef<> reread = read(rewritten, second, secondResources, &secondVersion);
  check(static_cast<bool>(reread), "the rewritten file does not read");
  check(print(reread.get(), secondResources) == text, "the rewritten file prints otherwise");
  return 0;
}
