/*
 * Decodes string tokens and puts tokens into words for messages. Both work from the spelling, and
 * decoding relies on the lexer having accepted the token: it strips the quotes and follows escapes
 * without any bounds checks. The overload that takes a storage string decodes only when the text
 * holds a backslash.
 */
#include "quor/Parser/Token.h"

namespace quor::detail {

namespace {
// The argument must be a hex digit, since anything outside 0-9 and a-f is computed as if it were
// A-F.
unsigned hexValue(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}
} // namespace

std::string Token::getStringValue() const {
  StringRef text = spelling;
  if (text.starts_with('@'))
    text = text.drop_front();
  // The lexer has checked the quotes and every escape.
  text = text.drop_front().drop_back();
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0, e = text.size(); i != e; ++i) {
    char c = text[i];
    if (c != '\\') {
      result.push_back(c);
      continue;
    }
    char next = text[++i];
    switch (next) {
    case 'n':
      result.push_back('\n');
      break;
    case 't':
      result.push_back('\t');
      break;
    case '\\':
    case '"':
      result.push_back(next);
      break;
    default:
      // Any other escape is two hex digits: `\41` gives 4 * 16 + 1 = 65, the byte `A`. The extra
      // step of `i` passes the second digit.
      result.push_back(static_cast<char>(hexValue(next) * 16 + hexValue(text[i + 1])));
      ++i;
      break;
    }
  }
  return result;
}

StringRef Token::getStringValue(std::string &storage) const {
  StringRef text = spelling;
  if (text.starts_with('@'))
    text = text.drop_front();
  text = text.drop_front().drop_back();
  // The result views either the source buffer or `storage`, so the caller must keep `storage`
  // alive and unchanged while using it.
  if (text.find('\\') == StringRef::npos)
    return text;
  storage = getStringValue();
  return storage;
}

StringRef Token::describe(Kind kind) {
  switch (kind) {
  case Eof:
    return "end of file";
  case Error:
    return "invalid token";
  case BareIdentifier:
    return "identifier";
  case ValueName:
    return "value name";
  case BlockName:
    return "block name";
  case AtIdentifier:
    return "symbol reference";
  case HashIdentifier:
    return "dialect attribute";
  case BangIdentifier:
    return "dialect type";
  case String:
    return "string";
  case Integer:
    return "integer";
  case Float:
    return "float";
  case LParen:
    return "'('";
  case RParen:
    return "')'";
  case LSquare:
    return "'['";
  case RSquare:
    return "']'";
  case LBrace:
    return "'{'";
  case RBrace:
    return "'}'";
  case Less:
    return "'<'";
  case Greater:
    return "'>'";
  case Comma:
    return "','";
  case Equal:
    return "'='";
  case Colon:
    return "':'";
  case ColonColon:
    return "'::'";
  case Arrow:
    return "'->'";
  case Hash:
    return "'#'";
  }
  return "token";
}

std::string Token::describe() const {
  switch (kind) {
  case Eof:
  case Error:
    return describe(kind).str();
  case LParen:
  case RParen:
  case LSquare:
  case RSquare:
  case LBrace:
  case RBrace:
  case Less:
  case Greater:
  case Comma:
  case Equal:
  case Colon:
  case ColonColon:
  case Arrow:
  case Hash:
    // The kind text of punctuation is already its quoted spelling, so appending the spelling would
    // show it twice.
    return describe(kind).str();
  default:
    break;
  }
  constexpr size_t maxShown = 40;
  std::string shown = spelling.take_front(maxShown).str();
  if (spelling.size() > maxShown)
    shown += "...";
  return describe(kind).str() + " '" + shown + "'";
}

} // namespace quor::detail
