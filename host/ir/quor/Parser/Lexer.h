#ifndef QUOR_PARSER_LEXER_H
#define QUOR_PARSER_LEXER_H

#include "quor/Parser/LibraryLocal.h"
#include "quor/Parser/Token.h"

#include <string>

namespace quor::detail {

/// Reads tokens one at a time from a buffer; nothing is read ahead. On a
/// lexical error it returns an Error token located at the fault and keeps
/// the message.
class Lexer {
public:
  explicit Lexer(StringRef buffer) : buffer(buffer), cur(buffer.begin()) {}

  QUOR_LIBRARY_LOCAL Token lex();
  /// Lexes on from `pos`, a position in the buffer.
  void resetPosition(const char *pos) { cur = pos; }

  StringRef getBuffer() const { return buffer; }
  const std::string &getErrorMessage() const { return errorMessage; }

private:
  Token makeToken(Token::Kind kind, const char *start) const {
    return Token(kind, StringRef(start, static_cast<size_t>(cur - start)));
  }
  /// The errors, kept out of the paths that lex a token.
  [[gnu::cold]] Token error(const char *loc, const char *message);
  [[gnu::cold]] Token unexpectedByte(const char *loc);
  /// A `%` or `^` at `start` with no name after it.
  [[gnu::cold]] Token missingName(const char *start);

  QUOR_LIBRARY_LOCAL void skipWhitespaceAndComments();
  QUOR_LIBRARY_LOCAL Token lexIdentifier(const char *start);
  QUOR_LIBRARY_LOCAL Token lexPrefixedName(const char *start, Token::Kind kind);
  QUOR_LIBRARY_LOCAL Token lexPrefixedIdentifier(const char *start, Token::Kind kind);
  QUOR_LIBRARY_LOCAL Token lexAtIdentifier(const char *start);
  QUOR_LIBRARY_LOCAL Token lexNumber(const char *start);
  QUOR_LIBRARY_LOCAL Token lexString(const char *start);
  /// Moves past a string body up to and including its closing quote; `cur`
  /// is just past the opening quote.
  QUOR_LIBRARY_LOCAL Token skipStringBody(const char *start, Token::Kind kind);

  StringRef buffer;
  const char *cur;
  std::string errorMessage;
};

} // namespace quor::detail

#endif
