#ifndef QUOR_IR_DIAGNOSTICS_H
#define QUOR_IR_DIAGNOSTICS_H

#include "quor/IR/Attributes.h"
#include "quor/IR/Location.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

#include <concepts>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace quor {

class Operation;
class QuorContext;
class Value;

enum class DiagnosticSeverity { Note, Warning, Error, Remark };

/// The lower-case word of a severity: "note", "warning", "error", "remark".
StringRef getSeverityName(DiagnosticSeverity severity);

/// A message about a location, possibly attached to an operation, with
/// notes.
class Diagnostic {
public:
  Diagnostic(Location loc, DiagnosticSeverity severity) : loc(loc), severity(severity) {}
  Diagnostic(Diagnostic &&) = default;
  Diagnostic &operator=(Diagnostic &&) = default;

  Location getLocation() const { return loc; }
  DiagnosticSeverity getSeverity() const { return severity; }
  /// The operation the diagnostic is about, or null.
  Operation *getOperation() const { return op; }
  void setOperation(Operation *newOp) { op = newOp; }

  Diagnostic &operator<<(const Twine &text);
  Diagnostic &operator<<(StringRef text);
  Diagnostic &operator<<(const char *text);
  Diagnostic &operator<<(const std::string &text);
  Diagnostic &operator<<(char c);
  template <std::integral I>
  requires(!std::same_as<I, char> && !std::same_as<I, bool>) Diagnostic &operator<<(I value) {
    message += std::to_string(value);
    return *this;
  }
  /// Attributes, types and values print in their textual form.
  Diagnostic &operator<<(Attribute attr);
  Diagnostic &operator<<(Type type);
  Diagnostic &operator<<(Location loc);
  Diagnostic &operator<<(Value value);

  /// The message text.
  std::string str() const { return message; }
  StringRef getMessage() const { return message; }

  /// Attaches a note at `noteLoc`, or at this diagnostic's location.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt);
  size_t getNumNotes() const { return notes.size(); }
  const Diagnostic &getNote(size_t index) const { return *notes[index]; }

  /// `<loc>: <severity>: <message>`, then one line per note.
  void print(raw_ostream &os) const;

private:
  Location loc;
  DiagnosticSeverity severity;
  std::string message;
  Operation *op = nullptr;
  std::vector<std::unique_ptr<Diagnostic>> notes;
};

/// A diagnostic being built; it is reported to its context's handler when
/// reported explicitly or destroyed, unless abandoned. One destroyed by an
/// exception that unwinds past it (memory running out, say) is dropped: it
/// was not finished, and the failure is reported where it is caught.
class InFlightDiagnostic {
public:
  InFlightDiagnostic() = default;
  InFlightDiagnostic(QuorContext *context, Diagnostic &&diag)
      : context(context), diag(std::move(diag)) {}
  InFlightDiagnostic(InFlightDiagnostic &&other)
      : context(other.context), diag(std::move(other.diag)),
        exceptionsAtStart(other.exceptionsAtStart) {
    other.context = nullptr;
    other.diag.reset();
  }
  InFlightDiagnostic &operator=(InFlightDiagnostic &&other) = delete;
  InFlightDiagnostic(const InFlightDiagnostic &) = delete;
  ~InFlightDiagnostic() {
    if (!isActive() || std::uncaught_exceptions() != exceptionsAtStart)
      return;
    // A handler that runs out of memory loses the diagnostic; a destructor
    // must not throw.
    try {
      report();
    } catch (const std::bad_alloc &) {
    }
  }

  template <class T> InFlightDiagnostic &operator<<(T &&arg) & {
    if (isActive())
      *diag << std::forward<T>(arg);
    return *this;
  }
  template <class T> InFlightDiagnostic &&operator<<(T &&arg) && {
    if (isActive())
      *diag << std::forward<T>(arg);
    return std::move(*this);
  }

  /// Attaches a note to the diagnostic.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt) {
    return diag->attachNote(noteLoc);
  }
  Diagnostic *getDiagnostic() { return diag ? &*diag : nullptr; }

  /// Hands the diagnostic to the handler; afterwards it is inactive.
  void report();
  /// Drops the diagnostic without reporting it.
  void abandon() {
    diag.reset();
    context = nullptr;
  }
  bool isActive() const { return diag.has_value(); }

  /// A diagnostic always stands for a failure.
  operator LogicalResult() const { return failure(); }
  template <class T> operator FailureOr<T>() const { return failure(); }

private:
  QuorContext *context = nullptr;
  std::optional<Diagnostic> diag;
  /// The exceptions in flight where the diagnostic was started.
  int exceptionsAtStart = std::uncaught_exceptions();
};

InFlightDiagnostic emitError(Location loc, const Twine &message = {});
InFlightDiagnostic emitWarning(Location loc, const Twine &message = {});
InFlightDiagnostic emitRemark(Location loc, const Twine &message = {});

} // namespace quor

#endif
