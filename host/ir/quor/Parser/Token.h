#ifndef QUOR_PARSER_TOKEN_H
#define QUOR_PARSER_TOKEN_H

#include "quor/IR/Support.h"

#include <string>

namespace quor::detail {

/// One token of the textual IR. Its spelling points into the source buffer.
class Token {
public:
  enum Kind {
    Eof,
    /// A lexical error; the lexer holds the message.
    Error,
    BareIdentifier,
    /// `%name`
    ValueName,
    /// `^name`
    BlockName,
    /// `@name` or `@"name"`
    AtIdentifier,
    /// `#ns` or `#ns.name`
    HashIdentifier,
    /// `!ns` or `!ns.name`
    BangIdentifier,
    String,
    Integer,
    Float,
    LParen,
    RParen,
    LSquare,
    RSquare,
    LBrace,
    RBrace,
    Less,
    Greater,
    Comma,
    Equal,
    Colon,
    ColonColon,
    Arrow,
    /// `#` alone, as in `%x#1`
    Hash,
  };

  Token() = default;
  Token(Kind kind, StringRef spelling) : kind(kind), spelling(spelling) {}

  Kind getKind() const { return kind; }
  bool is(Kind k) const { return kind == k; }
  bool isKeyword(StringRef word) const { return kind == BareIdentifier && spelling == word; }
  StringRef getSpelling() const { return spelling; }
  const char *getLoc() const { return spelling.data(); }
  const char *getEndLoc() const { return spelling.data() + spelling.size(); }

  /// The bytes a string token stands for, escapes decoded. For `@"..."`
  /// tokens the leading `@` is skipped.
  std::string getStringValue() const;
  /// The same bytes, seen in the source buffer when the string holds no
  /// escape, and otherwise decoded into `storage`.
  StringRef getStringValue(std::string &storage) const;

  /// A readable description of a token kind, for "expected ..." messages.
  static StringRef describe(Kind kind);
  /// The token as it appears in a message: its kind and spelling.
  std::string describe() const;

private:
  Kind kind = Eof;
  StringRef spelling;
};

} // namespace quor::detail

#endif
