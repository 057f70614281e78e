/*
 * Swaps a context's diagnostic handler for one that stores each diagnostic as plain data, and puts
 * the old one back on destruction.
 */
#include "helpers/DiagnosticCapture.h"

#include "yolt/raw_ostream.h"

using namespace quor;
using namespace quor::test;

DiagnosticCapture::DiagnosticCapture(QuorContext &context)
    : context(context), previousHandler(context.getDiagnosticHandler()) {
  context.setDiagnosticHandler([this](Diagnostic &diag) {
    std::string location;
    yolt::raw_string_ostream os(location);
    diag.getLocation().print(os);
    os.flush();
    diagnostics.push_back({diag.getSeverity(), diag.str(), location, diag.getOperation()});
  });
}

// Captures on the same context must end in reverse order of creation, or an outdated handler is
// put back.
DiagnosticCapture::~DiagnosticCapture() { context.setDiagnosticHandler(previousHandler); }

std::vector<std::string> DiagnosticCapture::getMessages() const {
  std::vector<std::string> messages;
  for (const CapturedDiagnostic &diagnostic : diagnostics)
    messages.push_back(diagnostic.message);
  return messages;
}
