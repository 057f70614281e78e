/*
 * Shared helpers for the writer tests: one builds operations from loose parts, the others
 * serialize an operation into memory and hand back its bytes and diagnostics. writeAtVersion goes
 * through writeToBytes, which captures the context's diagnostics for the length of one write.
 */
#include "WriterTestSupport.h"

#include "quor/IR/Operation.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

Operation *quor::test::createOp(OpBuilder &builder, Location loc, StringRef name,
                                ArrayRef<Value> operands, ArrayRef<Type> resultTypes,
                                ArrayRef<NamedAttribute> attributes, unsigned numRegions,
                                ArrayRef<Block *> successors, Attribute properties) {
  OperationState state(loc, name);
  state.addOperands(operands);
  state.addTypes(resultTypes);
  state.addAttributes(attributes);
  state.addSuccessors(successors);
  for (unsigned i = 0; i < numRegions; ++i)
    state.addRegion();
  state.setProperties(properties);
  return builder.create(state);
}

DiagnosticCapture::DiagnosticCapture(QuorContext &context)
    : context(context), previousHandler(context.getDiagnosticHandler()) {
  // The handler holds a pointer to this object, so the destructor must put the old handler back,
  // and nested captures on one context must end in reverse order.
  context.setDiagnosticHandler([this](Diagnostic &diag) {
    diagnostics.push_back({diag.getSeverity(), diag.str(), diag.getOperation()});
  });
}

DiagnosticCapture::~DiagnosticCapture() { context.setDiagnosticHandler(previousHandler); }

WriteOutcome quor::test::writeToBytes(Operation *op, const BytecodeWriterConfig &config) {
  DiagnosticCapture capture(*op->getContext());
  RecordingOstream os;
  bool succeeded = quor::succeeded(writeBytecodeToFile(op, os, config));
  return {succeeded, std::move(os.bytes), capture.getDiagnostics()};
}

std::vector<uint8_t> quor::test::writeAtVersion(Operation *op, int64_t version,
                                                bool elideLocations) {
  BytecodeWriterConfig config("test");
  config.setDesiredBytecodeVersion(version);
  config.setElideLocations(elideLocations);
  WriteOutcome outcome = writeToBytes(op, config);
  // Both checks are non-fatal, so a failed write still lists its diagnostics and returns whatever
  // bytes were recorded.
  EXPECT_TRUE(outcome.succeeded);
  for (const CapturedDiagnostic &diag : outcome.diagnostics)
    ADD_FAILURE() << "unexpected diagnostic: " << diag.message;
  return outcome.bytes;
}
