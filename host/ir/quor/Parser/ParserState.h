#ifndef QUOR_PARSER_PARSERSTATE_H
#define QUOR_PARSER_PARSERSTATE_H

#include "quor/Parser/Lexer.h"
#include "quor/Parser/SourceDiagnostic.h"

#include <optional>

namespace quor {
class QuorContext;
} // namespace quor

namespace quor::detail {

/// What the parts of one parse share: the lexer with its current token, the
/// end of the token before it, the context, and the first error met
/// (parsing stops there).
struct ParserState {
  ParserState(StringRef buffer, QuorContext *context) : lexer(buffer), context(context) {
    token = lexer.lex();
  }

  Lexer lexer;
  Token token;
  /// Where the last consumed token ended.
  const char *lastTokenEnd = lexer.getBuffer().begin();
  QuorContext *context;
  std::optional<SourceDiagnostic> error;
};

} // namespace quor::detail

#endif
