/*
 * Turns a pointer into a source buffer into a line, a column and the text of that line, then
 * renders the text with a caret below it. The line text is a view of the buffer, so the buffer
 * must outlive the position.
 */
#include "quor/Parser/SourceDiagnostic.h"

#include <algorithm>

namespace quor::detail {

SourcePosition getSourcePosition(StringRef buffer, const char *loc) {
  const char *begin = buffer.begin();
  // The loop below stops only on reaching `loc`, so a pointer outside the buffer is first moved to
  // the nearer end.
  loc = std::clamp(loc, begin, buffer.end());
  SourcePosition position;
  const char *lineStart = begin;
  for (const char *p = begin; p != loc; ++p) {
    if (*p == '\n') {
      ++position.line;
      lineStart = p + 1;
    }
  }
  position.column = static_cast<unsigned>(loc - lineStart) + 1;
  StringRef rest(lineStart, static_cast<size_t>(buffer.end() - lineStart));
  StringRef line = rest.substr(0, rest.find('\n'));
  position.lineText = line.ends_with('\r') ? line.drop_back() : line;
  return position;
}

std::string formatSourceSnippet(const SourcePosition &position) {
  // A long line is cut to a window around the column.
  constexpr size_t context = 80;
  StringRef line = position.lineText;
  size_t column = position.column - 1;
  std::string out;
  std::string caretPrefix;
  if (column > context) {
    // For column 101 the first 20 bytes go and the caret ends up at offset 80.
    line = line.drop_front(column - context);
    column = context;
    out += "...";
    caretPrefix += "   ";
  }
  bool cutAtEnd = line.size() > column + context;
  line = line.take_front(column + context);
  out += line;
  if (cutAtEnd)
    out += "...";
  out += '\n';
  // Tabs are copied so that the caret lines up however tabs are shown.
  for (char c : line.take_front(column))
    caretPrefix += c == '\t' ? '\t' : ' ';
  out += caretPrefix;
  out += '^';
  return out;
}

} // namespace quor::detail
