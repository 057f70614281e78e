#include "reader/ReaderTestSupport.h"

#include "quor/IR/Operation.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

namespace quor::test {

ErrorCapture::ErrorCapture(QuorContext &context)
    : context(context), previousHandler(context.getDiagnosticHandler()) {
  context.setDiagnosticHandler([this](Diagnostic &diag) {
    messages.push_back(diag.str());
    std::string loc;
    yolt::raw_string_ostream os(loc);
    diag.getLocation().print(os);
    os.flush();
    locations.push_back(loc);
  });
}

ErrorCapture::~ErrorCapture() { context.setDiagnosticHandler(previousHandler); }

OwningOpRef<> parseText(QuorContext &context, StringRef text, FallbackAsmResourceMap *externals) {
  ErrorCapture capture(context);
  OwningOpRef<> op = parseSourceString(text, &context, "<test>", externals);
  EXPECT_TRUE(op) << "the fixture does not parse: "
                  << (capture.getMessages().empty() ? "" : capture.getMessages().front());
  return op;
}

std::optional<std::vector<char>> writeFile(Operation *op, const WriteOptions &options,
                                           FallbackAsmResourceMap *externals) {
  BytecodeWriterConfig config("reader-test");
  if (externals)
    config.attachFallbackResourcePrinter(*externals);
  config.setDesiredBytecodeVersion(options.version);
  config.setElideLocations(options.elideLocations);
  config.setElideResourceDataFlag(options.elideResourceData);
  std::vector<char> bytes;
  yolt::raw_vector_ostream os(bytes);
  ErrorCapture capture(*op->getContext());
  if (failed(writeBytecodeToFile(op, os, config)))
    return std::nullopt;
  os.flush();
  return bytes;
}

std::string printOp(Operation *op, FallbackAsmResourceMap *externals) {
  std::string text;
  yolt::raw_string_ostream os(text);
  op->print(os, OpPrintingFlags().setFallbackResourceMap(externals));
  os.flush();
  return text;
}

FailedRead readExpectingFailure(ArrayRef<char> bytes, const BytecodeReaderConfig &config) {
  FailedRead result;
  ErrorCapture capture(*config.getContext());
  BytecodeReader reader(bytes, config);
  OwningOpRef<> root = reader.read(&result.error);
  EXPECT_FALSE(root) << "the read was expected to fail";
  result.messages = capture.getMessages();
  return result;
}

} // namespace quor::test
