/*
 * Builds diagnostics from streamed pieces, prints them with their notes, and delivers them to the
 * context. The emit functions wrap a new diagnostic in an InFlightDiagnostic, which holds it until
 * report moves it out and passes it on. Stream operators append to a single message string, so the
 * order of the calls is the order of the text.
 */
#include "quor/IR/Diagnostics.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Location.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/Value.h"
#include "yolt/raw_ostream.h"

namespace quor {

StringRef getSeverityName(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Note:
    return "note";
  case DiagnosticSeverity::Warning:
    return "warning";
  case DiagnosticSeverity::Error:
    return "error";
  case DiagnosticSeverity::Remark:
    break;
  }
  return "remark";
}

Diagnostic &Diagnostic::operator<<(const Twine &text) {
  message += text.getText();
  return *this;
}

Diagnostic &Diagnostic::operator<<(StringRef text) {
  message += text;
  return *this;
}

Diagnostic &Diagnostic::operator<<(const char *text) { return *this << StringRef(text); }

Diagnostic &Diagnostic::operator<<(const std::string &text) {
  message += text;
  return *this;
}

Diagnostic &Diagnostic::operator<<(char c) {
  message += c;
  return *this;
}

Diagnostic &Diagnostic::operator<<(Attribute attr) {
  // The stream writes to the end of the message, so earlier text is kept.
  yolt::raw_string_ostream os(message);
  attr.print(os);
  return *this;
}

Diagnostic &Diagnostic::operator<<(Type type) {
  yolt::raw_string_ostream os(message);
  type.print(os);
  return *this;
}

// The cast selects the Attribute overload; without it this operator would call itself without end.
Diagnostic &Diagnostic::operator<<(Location loc) { return *this << static_cast<Attribute>(loc); }

Diagnostic &Diagnostic::operator<<(Value value) {
  yolt::raw_string_ostream os(message);
  value.print(os);
  return *this;
}

// A note without a location takes that of its parent. Notes are allocated one by one, so the
// returned reference stays valid when more are attached.
Diagnostic &Diagnostic::attachNote(std::optional<Location> noteLoc) {
  notes.push_back(std::make_unique<Diagnostic>(noteLoc.value_or(loc), DiagnosticSeverity::Note));
  return *notes.back();
}

namespace {
/// A file position prints as `file:line:col`; other locations in their
/// textual form.
void printDiagnosticLocation(raw_ostream &os, Location loc) {
  if (auto fileLoc = loc.dyn_cast<FileLineColLoc>()) {
    os << fileLoc.getFilename().getValue() << ':' << fileLoc.getLine() << ':'
       << fileLoc.getColumn();
    return;
  }
  loc.print(os);
}
} // namespace

void Diagnostic::print(raw_ostream &os) const {
  printDiagnosticLocation(os, loc);
  os << ": " << getSeverityName(severity) << ": " << message << '\n';
  // Notes follow the parent's line, each on a line of its own and with its own notes after it.
  for (const std::unique_ptr<Diagnostic> &note : notes)
    note->print(os);
}

void InFlightDiagnostic::report() {
  if (!isActive())
    return;
  // The context and the diagnostic are moved to locals before abandon, so the delivery below no
  // longer depends on this object's state.
  QuorContext *target = context;
  Diagnostic reported = std::move(*diag);
  abandon();
  target->emitDiagnostic(reported);
}

namespace {
InFlightDiagnostic emitDiagnostic(Location loc, DiagnosticSeverity severity, const Twine &message) {
  Diagnostic diag(loc, severity);
  diag << message;
  return InFlightDiagnostic(loc.getContext(), std::move(diag));
}
} // namespace

InFlightDiagnostic emitError(Location loc, const Twine &message) {
  return emitDiagnostic(loc, DiagnosticSeverity::Error, message);
}

InFlightDiagnostic emitWarning(Location loc, const Twine &message) {
  return emitDiagnostic(loc, DiagnosticSeverity::Warning, message);
}

InFlightDiagnostic emitRemark(Location loc, const Twine &message) {
  return emitDiagnostic(loc, DiagnosticSeverity::Remark, message);
}

} // namespace quor
