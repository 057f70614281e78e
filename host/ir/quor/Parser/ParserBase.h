#ifndef QUOR_PARSER_PARSERBASE_H
#define QUOR_PARSER_PARSERBASE_H

#include "quor/Parser/LibraryLocal.h"
#include "quor/Parser/ParserState.h"

#include <cstdint>
#include <optional>

namespace quor {
class Attribute;
class Type;
} // namespace quor

namespace quor::detail {

/// Token handling and error reporting shared by the parts of the parser.
class ParserBase {
public:
  explicit ParserBase(ParserState &state) : state(state) {}

  QuorContext *getContext() const { return state.context; }
  const Token &getToken() const { return state.token; }
  void consumeToken() {
    state.lastTokenEnd = state.token.getEndLoc();
    state.token = state.lexer.lex();
  }
  /// Continues after a span of text that ends at `pos`, where a token ends.
  void skipTo(const char *pos) {
    state.lastTokenEnd = pos;
    state.lexer.resetPosition(pos);
    state.token = state.lexer.lex();
  }
  bool consumeIf(Token::Kind kind) {
    if (!state.token.is(kind))
      return false;
    consumeToken();
    return true;
  }
  bool consumeIfKeyword(StringRef word) {
    if (!state.token.isKeyword(word))
      return false;
    consumeToken();
    return true;
  }

  /// Consumes a token of `kind`; otherwise reports "expected <what>, found ...".
  LogicalResult parseToken(Token::Kind kind, StringRef what) {
    if (consumeIf(kind))
      return success();
    return emitWrongToken(what);
  }
  QUOR_LIBRARY_LOCAL LogicalResult parseKeyword(StringRef word, StringRef what);

  /// Records the error (only the first one counts) and returns failure.
  QUOR_LIBRARY_LOCAL LogicalResult emitError(const char *loc, std::string message);
  QUOR_LIBRARY_LOCAL LogicalResult emitErrorWithNote(const char *loc, std::string message,
                                                     const char *noteLoc, std::string note);
  /// "expected <what>, found <the current token>", or the lexer's message
  /// when the current token is a lexical error.
  QUOR_LIBRARY_LOCAL LogicalResult emitWrongToken(StringRef what);
  bool hadError() const { return state.error.has_value(); }

  /// Parses the current integer token as an unsigned number that fits in
  /// `bits` bits; `what` names it in errors.
  QUOR_LIBRARY_LOCAL std::optional<uint64_t> parseUnsigned(unsigned bits, StringRef what);

private:
  /// parseUnsigned for any token, out of the path of short decimals.
  QUOR_LIBRARY_LOCAL [[gnu::noinline]] std::optional<uint64_t> parseAnyUnsigned(unsigned bits,
                                                                                StringRef what);

protected:
  ParserState &state;
};

/// The textual form of an attribute or a type, for messages.
std::string toString(Attribute attr);
std::string toString(Type type);

} // namespace quor::detail

#endif
