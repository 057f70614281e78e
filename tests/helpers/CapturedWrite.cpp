/*
 * Runs the bytecode writer against in-memory sinks and packs the outcome into one value that tests
 * can inspect afterwards.
 */
#include "helpers/CapturedWrite.h"

#include "helpers/RecordingOstream.h"

using namespace quor;
using namespace quor::test;

std::vector<std::string> CapturedWrite::getErrors() const {
  std::vector<std::string> errors;
  for (const CapturedDiagnostic &diagnostic : diagnostics)
    if (diagnostic.severity == DiagnosticSeverity::Error)
      errors.push_back(diagnostic.message);
  return errors;
}

std::string CapturedWrite::describeFirstError() const {
  std::vector<std::string> errors = getErrors();
  return errors.empty() ? "no error" : errors.front();
}

CapturedWrite quor::test::captureWrite(Operation *root, const BytecodeWriterConfig &config) {
  // Must be in place before the writer runs, since a diagnostic reported earlier goes to the
  // previous handler.
  DiagnosticCapture capture(*root->getContext());
  RecordingOstream os;
  CapturedWrite write;
  write.succeeded = succeeded(writeBytecodeToFile(root, os, config));
  write.bytes = std::move(os.bytes);
  // Counted from the recorded writes and reservations, so moving the bytes out first doesn't
  // change it.
  write.streamCalls = os.getNumCalls();
  write.diagnostics = capture.getDiagnostics();
  return write;
}
