#ifndef QUOR_PARSER_SOURCEDIAGNOSTIC_H
#define QUOR_PARSER_SOURCEDIAGNOSTIC_H

#include "quor/IR/Support.h"

#include <string>

namespace quor::detail {

/// A line and column in a buffer, both counted from 1; the column counts
/// bytes.
struct SourcePosition {
  unsigned line = 1;
  unsigned column = 1;
  /// The text of the line, without its line break.
  StringRef lineText;
};

/// Finds the line and column of `loc`, a pointer into `buffer` (or its end).
SourcePosition getSourcePosition(StringRef buffer, const char *loc);

/// An error at a position in the source, with an optional note at another.
struct SourceDiagnostic {
  const char *loc = nullptr;
  std::string message;
  const char *noteLoc = nullptr;
  std::string note;
};

/// The line of `position` and, below it, a caret under its column.
std::string formatSourceSnippet(const SourcePosition &position);

} // namespace quor::detail

#endif
