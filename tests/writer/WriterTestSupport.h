#ifndef QUOR_TESTS_WRITER_WRITERTESTSUPPORT_H
#define QUOR_TESTS_WRITER_WRITERTESTSUPPORT_H

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quor::test {

/// Creates an operation of any name, registered or not, at the builder's
/// insertion point.
Operation *createOp(OpBuilder &builder, Location loc, StringRef name, ArrayRef<Value> operands = {},
                    ArrayRef<Type> resultTypes = {}, ArrayRef<NamedAttribute> attributes = {},
                    unsigned numRegions = 0, ArrayRef<Block *> successors = {},
                    Attribute properties = {});

/// A diagnostic as the context's handler received it.
struct CapturedDiagnostic {
  DiagnosticSeverity severity;
  std::string message;
  Operation *op;
};

/// Collects the diagnostics of a context while it lives, instead of printing
/// them; restores the previous handler afterwards.
class DiagnosticCapture {
public:
  explicit DiagnosticCapture(QuorContext &context);
  ~DiagnosticCapture();

  const std::vector<CapturedDiagnostic> &getDiagnostics() const { return diagnostics; }

private:
  QuorContext &context;
  QuorContext::DiagnosticHandler previousHandler;
  std::vector<CapturedDiagnostic> diagnostics;
};

/// An output stream that keeps every byte and counts how it was called.
class RecordingOstream final : public yolt::raw_ostream {
public:
  RecordingOstream() : yolt::raw_ostream(/*unbuffered=*/true) {}

  void reserveExtraSpace(uint64_t extraSize) override { reservations.push_back(extraSize); }

  std::vector<uint8_t> bytes;
  std::vector<uint64_t> reservations;
  unsigned numWrites = 0;
  /// The source address of every write, which tells referenced bytes apart.
  std::vector<const char *> writeSources;

private:
  void write_impl(const char *ptr, size_t size) override {
    bytes.insert(bytes.end(), ptr, ptr + size);
    ++numWrites;
    writeSources.push_back(ptr);
  }
  uint64_t current_pos() const override { return bytes.size(); }
};

/// The outcome of one write.
struct WriteOutcome {
  bool succeeded;
  std::vector<uint8_t> bytes;
  std::vector<CapturedDiagnostic> diagnostics;
};

/// Writes `op` with `config`, capturing the diagnostics of its context.
WriteOutcome writeToBytes(Operation *op, const BytecodeWriterConfig &config);

/// Writes `op` at `version` with a short producer and nothing else set; the
/// write must succeed.
std::vector<uint8_t> writeAtVersion(Operation *op, int64_t version, bool elideLocations = false);

} // namespace quor::test

#endif
