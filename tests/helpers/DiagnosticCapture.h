#ifndef QUOR_TESTS_HELPERS_DIAGNOSTICCAPTURE_H
#define QUOR_TESTS_HELPERS_DIAGNOSTICCAPTURE_H

#include "quor/IR/Diagnostics.h"
#include "quor/IR/QuorContext.h"

#include <string>
#include <vector>

namespace quor::test {

/// A diagnostic as the context's handler received it.
struct CapturedDiagnostic {
  DiagnosticSeverity severity;
  std::string message;
  /// The printed location.
  std::string location;
  Operation *op;
};

/// Collects the diagnostics of a context while it lives, instead of printing
/// them; restores the previous handler afterwards.
class DiagnosticCapture {
public:
  explicit DiagnosticCapture(QuorContext &context);
  ~DiagnosticCapture();
  DiagnosticCapture(const DiagnosticCapture &) = delete;
  DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;

  const std::vector<CapturedDiagnostic> &getDiagnostics() const { return diagnostics; }
  /// The message of every diagnostic, in order.
  std::vector<std::string> getMessages() const;

private:
  QuorContext &context;
  QuorContext::DiagnosticHandler previousHandler;
  std::vector<CapturedDiagnostic> diagnostics;
};

} // namespace quor::test

#endif
