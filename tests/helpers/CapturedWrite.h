#ifndef QUOR_TESTS_HELPERS_CAPTUREDWRITE_H
#define QUOR_TESTS_HELPERS_CAPTUREDWRITE_H

#include "helpers/DiagnosticCapture.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Operation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quor::test {

/// What one call of the writer did: its result, every byte and call that
/// reached the stream, and the diagnostics it reported.
struct CapturedWrite {
  bool succeeded = false;
  std::vector<uint8_t> bytes;
  /// Calls of the stream's write and reserve operations.
  size_t streamCalls = 0;
  std::vector<CapturedDiagnostic> diagnostics;

  /// The messages of the error diagnostics, in order.
  std::vector<std::string> getErrors() const;
  /// The first error message, or "no error".
  std::string describeFirstError() const;
};

/// Writes `root` with `config` to a recording stream, collecting the
/// diagnostics of its context instead of printing them.
CapturedWrite captureWrite(Operation *root, const BytecodeWriterConfig &config);

} // namespace quor::test

#endif
