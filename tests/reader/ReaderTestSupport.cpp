/*
 * Carries fixtures through the steps the reader tests share: text becomes IR, IR becomes bytes,
 * and bytes are read back where the read has to fail. Expectations are recorded here without
 * stopping the caller, so a test must still check what it gets before using it.
 */
#include "reader/ReaderTestSupport.h"

#include "helpers/CapturedWrite.h"
#include "helpers/DiagnosticCapture.h"

#include "quor/IR/Operation.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

namespace quor::test {

OwningOpRef<> parseText(QuorContext &context, StringRef text, FallbackAsmResourceMap *externals) {
  // Installed before parsing so that the first message can be quoted when the parse fails.
  DiagnosticCapture capture(context);
  OwningOpRef<> op = parseSourceString(text, &context, "<test>", externals);
  EXPECT_TRUE(op) << "the fixture does not parse: "
                  << (capture.getMessages().empty() ? "" : capture.getMessages().front());
  return op;
}

std::optional<std::vector<char>> writeFile(Operation *op, const BytecodeWriterConfig &config) {
  CapturedWrite write = captureWrite(op, config);
  if (!write.succeeded)
    return std::nullopt;
  // The captured bytes are copied into chars, the element type that the reader takes.
  return std::vector<char>(write.bytes.begin(), write.bytes.end());
}

std::optional<std::vector<char>> writeFile(Operation *op, const WriteOptions &options,
                                           FallbackAsmResourceMap *externals) {
  BytecodeWriterConfig config("reader-test");
  if (externals)
    config.attachFallbackResourcePrinter(*externals);
  config.setDesiredBytecodeVersion(options.version);
  config.setElideLocations(options.elideLocations);
  config.setElideResourceDataFlag(options.elideResourceData);
  return writeFile(op, config);
}

FailedRead readExpectingFailure(ArrayRef<char> bytes, const BytecodeReaderConfig &config) {
  FailedRead result;
  // Declared before the reader, so that messages reported while it works can be returned.
  DiagnosticCapture capture(*config.getContext());
  BytecodeReader reader(bytes, config);
  OwningOpRef<> root = reader.read(&result.error);
  EXPECT_FALSE(root) << "the read was expected to fail";
  result.messages = capture.getMessages();
  return result;
}

} // namespace quor::test
