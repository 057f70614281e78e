#ifndef QUOR_TESTS_RELIABILITY_CAPTUREDWRITE_H
#define QUOR_TESTS_RELIABILITY_CAPTUREDWRITE_H

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Operation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quor::reliability {

/// What one call of the writer did: its result, every byte and call that
/// reached the stream, and the diagnostics it reported.
struct CapturedWrite {
  bool succeeded = false;
  std::vector<uint8_t> bytes;
  /// Calls of the stream's write and reserve operations.
  unsigned streamCalls = 0;
  /// Error diagnostics, by message.
  std::vector<std::string> errors;
  /// Diagnostics of any other severity.
  unsigned otherDiagnostics = 0;
};

/// Writes `root` with `config`, collecting the diagnostics of its context
/// instead of printing them; the context's handler is restored afterwards.
CapturedWrite captureWrite(Operation *root, const BytecodeWriterConfig &config);

} // namespace quor::reliability

#endif
