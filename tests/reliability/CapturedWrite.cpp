/*
 * Runs the bytecode writer against a stream that records what it is given, and gathers the outcome
 * in one CapturedWrite. The stream and the diagnostic handler both fill that same object by
 * reference, so it must exist for as long as either is in use.
 */
#include "CapturedWrite.h"

#include "quor/IR/Diagnostics.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

namespace quor::reliability {

namespace {

/// Keeps every byte and counts every call, so that a failed write can be
/// shown to have touched nothing.
class CapturingOstream final : public yolt::raw_ostream {
public:
  // Unbuffered, so each write reaches write_impl at once and neither the count nor the bytes wait
  // for a flush.
  explicit CapturingOstream(CapturedWrite &capture)
      : yolt::raw_ostream(/*unbuffered=*/true), capture(capture) {}

  void reserveExtraSpace(uint64_t extraSize) override {
    ++capture.streamCalls;
    capture.bytes.reserve(capture.bytes.size() + extraSize);
  }

private:
  void write_impl(const char *ptr, size_t size) override {
    ++capture.streamCalls;
    capture.bytes.insert(capture.bytes.end(), ptr, ptr + size);
  }
  uint64_t current_pos() const override { return capture.bytes.size(); }

  CapturedWrite &capture;
};

} // namespace

CapturedWrite captureWrite(Operation *root, const BytecodeWriterConfig &config) {
  CapturedWrite capture;
  QuorContext *context = root->getContext();
  QuorContext::DiagnosticHandler previous = context->getDiagnosticHandler();
  context->setDiagnosticHandler([&](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error)
      capture.errors.push_back(diag.str());
    else
      ++capture.otherDiagnostics;
  });
  {
    CapturingOstream os(capture);
    capture.succeeded = succeeded(writeBytecodeToFile(root, os, config));
  }
  // The handler installed above refers to a local, so it must not stay in the context after the
  // return.
  context->setDiagnosticHandler(previous);
  return capture;
}

} // namespace quor::reliability
