/*
 * Splits `buffer` into tokens, one for each call of `lex`, with `cur` as the only position kept
 * between calls. `lex` skips blanks and comments, picks a token kind from the first byte, and
 * hands longer tokens to helpers that advance `cur` past the token before building it from its
 * start. Bytes are classified through a table computed at compile time. A failure yields an empty
 * `Token::Error` at the offending place and leaves its text in `errorMessage`, where the next
 * failure overwrites it.
 */
#include "quor/Parser/Lexer.h"

#include <array>
#include <cstdint>

namespace quor::detail {

namespace {
/// The classes of a byte, as bits of kByteClass.
enum ByteClass : uint8_t {
  // Each class is its own bit because a byte can be in several: 'a' is a hex digit, identifier
  // start, identifier character and name character, so its entry is 2 + 4 + 8 + 16 = 30.
  kDigit = 1,
  kHexDigit = 2,
  kIdentifierStart = 4,
  kIdentifierChar = 8,
  kNameChar = 16,
  kSpace = 32,
  /// Ends the plain run of a string body: a quote, a backslash or a line
  /// break.
  kStringStop = 64,
};

constexpr std::array<uint8_t, 256> makeByteClasses() {
  std::array<uint8_t, 256> classes{};
  // The counter is an int because a `uint8_t` would wrap from 255 to 0 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    bool digit = c >= '0' && c <= '9';
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool identifierChar = letter || digit || c == '_' || c == '$' || c == '.';
    uint8_t bits = 0;
    if (digit)
      bits |= kDigit;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
      bits |= kHexDigit;
    if (letter || c == '_')
      bits |= kIdentifierStart;
    if (identifierChar)
      bits |= kIdentifierChar;
    // Only names after `%` and `^` may contain '-', so `%a-b` is one token. An arrow needs a space
    // before it there: `%a->` gives `%a-` and then `>`.
    if (identifierChar || c == '-')
      bits |= kNameChar;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
      bits |= kSpace;
    if (c == '"' || c == '\\' || c == '\n' || c == '\r')
      bits |= kStringStop;
    classes[static_cast<size_t>(c)] = bits;
  }
  return classes;
}

constexpr std::array<uint8_t, 256> kByteClass = makeByteClasses();

bool is(char c, ByteClass byteClass) {
  // Where char is signed, bytes from 0x80 up are negative, so without the cast they would index
  // before the table.
  return kByteClass[static_cast<unsigned char>(c)] & byteClass;
}
bool isDigit(char c) { return is(c, kDigit); }
bool isHexDigit(char c) { return is(c, kHexDigit); }
bool isIdentifierStart(char c) { return is(c, kIdentifierStart); }
bool isIdentifierChar(char c) { return is(c, kIdentifierChar); }
bool isNameChar(char c) { return is(c, kNameChar); }

std::string describeByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  // Printable ASCII except the space is shown as itself; other bytes appear in hex, so 0xC3
  // becomes "byte 0xC3" and cannot garble the message.
  if (byte >= 0x21 && byte < 0x7F)
    return std::string("'") + c + "'";
  static const char digits[] = "0123456789ABCDEF";
  return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 15];
}
} // namespace

Token Lexer::error(const char *loc, const char *message) {
  errorMessage = message;
  return Token(Token::Error, StringRef(loc, 0));
}

Token Lexer::unexpectedByte(const char *loc) {
  errorMessage = "unexpected " + describeByte(*loc);
  return Token(Token::Error, StringRef(loc, 0));
}

Token Lexer::missingName(const char *start) {
  errorMessage = std::string("expected a name after '") + *start + "'";
  return Token(Token::Error, StringRef(start, 0));
}

void Lexer::skipWhitespaceAndComments() {
  const char *end = buffer.end();
  while (cur != end) {
    char c = *cur;
    if (is(c, kSpace)) {
      ++cur;
    } else if (c == '/' && cur + 1 != end && cur[1] == '/') {
      // Stops on the line break, which the outer loop then skips as a space. A single '/' is left
      // in place for `lex` to report.
      while (cur != end && *cur != '\n')
        ++cur;
    } else {
      return;
    }
  }
}

Token Lexer::lex() {
  // Tokens are mostly apart by a space or none; the rest is done out of line.
  if (cur != buffer.end() && is(*cur, kSpace))
    ++cur;
  if (cur != buffer.end() && (is(*cur, kSpace) || *cur == '/'))
    skipWhitespaceAndComments();
  const char *start = cur;
  // `cur` does not move here, so further calls keep returning `Eof`.
  if (cur == buffer.end())
    return Token(Token::Eof, StringRef(cur, 0));

  char c = *cur++;
  switch (c) {
  case '(':
    return makeToken(Token::LParen, start);
  case ')':
    return makeToken(Token::RParen, start);
  case '[':
    return makeToken(Token::LSquare, start);
  case ']':
    return makeToken(Token::RSquare, start);
  case '{':
    return makeToken(Token::LBrace, start);
  case '}':
    return makeToken(Token::RBrace, start);
  case '<':
    return makeToken(Token::Less, start);
  case '>':
    return makeToken(Token::Greater, start);
  case ',':
    return makeToken(Token::Comma, start);
  case '=':
    return makeToken(Token::Equal, start);
  case ':':
    // The longer token wins: `:::` is `::` followed by `:`.
    if (cur != buffer.end() && *cur == ':') {
      ++cur;
      return makeToken(Token::ColonColon, start);
    }
    return makeToken(Token::Colon, start);
  case '%':
    return lexPrefixedName(start, Token::ValueName);
  case '^':
    return lexPrefixedName(start, Token::BlockName);
  case '#':
    if (cur != buffer.end() && isIdentifierStart(*cur))
      return lexPrefixedIdentifier(start, Token::HashIdentifier);
    return makeToken(Token::Hash, start);
  case '!':
    if (cur != buffer.end() && isIdentifierStart(*cur))
      return lexPrefixedIdentifier(start, Token::BangIdentifier);
    return error(start, "expected a dialect namespace after '!'");
  case '@':
    return lexAtIdentifier(start);
  case '"':
    return lexString(start);
  case '-':
    // A minus sign is part of the number that follows it, so `1-2` gives the integers `1` and
    // `-2`, with no operator between them.
    if (cur != buffer.end() && *cur == '>') {
      ++cur;
      return makeToken(Token::Arrow, start);
    }
    if (cur != buffer.end() && isDigit(*cur))
      return lexNumber(start);
    return error(start, "unexpected character '-'");
  default:
    if (isDigit(c))
      return lexNumber(start);
    if (isIdentifierStart(c))
      return lexIdentifier(start);
    return unexpectedByte(start);
  }
}

Token Lexer::lexIdentifier(const char *start) {
  while (cur != buffer.end() && isIdentifierChar(*cur))
    ++cur;
  return makeToken(Token::BareIdentifier, start);
}

Token Lexer::lexPrefixedName(const char *start, Token::Kind kind) {
  if (cur == buffer.end() || !isNameChar(*cur))
    return missingName(start);
  while (cur != buffer.end() && isNameChar(*cur))
    ++cur;
  return makeToken(kind, start);
}

Token Lexer::lexPrefixedIdentifier(const char *start, Token::Kind kind) {
  // The caller has already checked that an identifier start follows the prefix, so the name cannot
  // be empty. Dots belong to it, which makes `#ns.kind` a single token.
  while (cur != buffer.end() && isIdentifierChar(*cur))
    ++cur;
  return makeToken(kind, start);
}

Token Lexer::lexAtIdentifier(const char *start) {
  if (cur != buffer.end() && *cur == '"') {
    ++cur;
    // `start` still points at the '@', so the token covers the prefix and both quotes.
    return skipStringBody(start, Token::AtIdentifier);
  }
  if (cur == buffer.end() || !isIdentifierStart(*cur))
    return error(start, "expected a symbol name or string after '@'");
  while (cur != buffer.end() && isIdentifierChar(*cur))
    ++cur;
  return makeToken(Token::AtIdentifier, start);
}

Token Lexer::lexNumber(const char *start) {
  const char *end = buffer.end();
  // Both callers have seen a digit here, so reading `*digits` needs no check against the end.
  const char *digits = *start == '-' ? start + 1 : start;
  if (*digits == '0' && digits + 1 != end && digits[1] == 'x') {
    if (digits != start)
      return error(start, "a hexadecimal integer literal cannot be negative");
    cur = digits + 2;
    if (cur == end || !isHexDigit(*cur))
      return error(start, "expected hexadecimal digits after '0x'");
    while (cur != end && isHexDigit(*cur))
      ++cur;
    return makeToken(Token::Integer, start);
  }

  cur = digits;
  while (cur != end && isDigit(*cur))
    ++cur;
  bool isFloat = false;
  // A dot counts only with a digit after it; in `1.x` the integer ends before the dot.
  if (cur != end && *cur == '.' && cur + 1 != end && isDigit(cur[1])) {
    isFloat = true;
    cur += 2;
    while (cur != end && isDigit(*cur))
      ++cur;
  }
  if (cur != end && (*cur == 'e' || *cur == 'E')) {
    // Looks ahead without moving `cur`, so an incomplete exponent is not consumed: `2e+x` gives
    // the integer `2` and then the identifier `e`, while `2e5` is a float even without a dot.
    const char *exponent = cur + 1;
    if (exponent != end && (*exponent == '+' || *exponent == '-'))
      ++exponent;
    if (exponent != end && isDigit(*exponent)) {
      isFloat = true;
      cur = exponent;
      while (cur != end && isDigit(*cur))
        ++cur;
    }
  }
  return makeToken(isFloat ? Token::Float : Token::Integer, start);
}

Token Lexer::lexString(const char *start) { return skipStringBody(start, Token::String); }

// Expects `cur` just past the opening quote. Escapes are checked and stepped over but not decoded,
// so the token keeps the text as written.
Token Lexer::skipStringBody(const char *start, Token::Kind kind) {
  const char *end = buffer.end();
  while (true) {
    while (cur != end && !is(*cur, kStringStop))
      ++cur;
    if (cur == end)
      return error(start, "unterminated string literal");
    char c = *cur;
    if (c == '"') {
      ++cur;
      return makeToken(kind, start);
    }
    if (c == '\n' || c == '\r')
      return error(start, "unterminated string literal: a line break cannot stand in a "
                          "string, write it as '\\n'");
    // Keeps the backslash's position so that a bad escape is reported there rather than at the
    // start of the string.
    const char *escape = cur++;
    if (cur == end)
      return error(start, "unterminated string literal");
    c = *cur;
    // Stepping over the escaped character here keeps `\"` from ending the string and the second
    // backslash of `\\` from starting another escape.
    if (c == '\\' || c == '"' || c == 'n' || c == 't') {
      ++cur;
    } else if (isHexDigit(c) && cur + 1 != end && isHexDigit(cur[1])) {
      cur += 2;
    } else {
      return error(escape, "invalid escape sequence in string literal; expected '\\\\', "
                           "'\\\"', '\\n', '\\t' or two hex digits");
    }
  }
}

} // namespace quor::detail
