/*
 * Turns the current token into a keyword or a bounded unsigned number, and keeps the one error
 * that a parse reports. A successful parse step consumes its token; a failed one leaves it current
 * and records a diagnostic in the shared ParserState. The emit functions return failure, so that a
 * caller can report and return in one statement.
 */
#include "quor/Parser/ParserBase.h"

#include "quor/IR/Attributes.h"
#include "quor/IR/Types.h"
#include "quor/Parser/IntegerLiteral.h"
#include "yolt/APInt.h"
#include "yolt/raw_ostream.h"

namespace quor::detail {

LogicalResult ParserBase::parseKeyword(StringRef word, StringRef what) {
  if (consumeIfKeyword(word))
    return success();
  return emitWrongToken(what);
}

LogicalResult ParserBase::emitError(const char *loc, std::string message) {
  if (!state.error)
    state.error = SourceDiagnostic{loc, std::move(message), nullptr, {}};
  return failure();
}

LogicalResult ParserBase::emitErrorWithNote(const char *loc, std::string message,
                                            const char *noteLoc, std::string note) {
  // A caller that must replace an error already recorded, as stageExternalGroups does, resets
  // state.error first.
  if (!state.error)
    state.error = SourceDiagnostic{loc, std::move(message), noteLoc, std::move(note)};
  return failure();
}

LogicalResult ParserBase::emitWrongToken(StringRef what) {
  const Token &token = getToken();
  if (token.is(Token::Error))
    return emitError(token.getLoc(), state.lexer.getErrorMessage());
  return emitError(token.getLoc(), "expected " + what.str() + ", found " + token.describe());
}

std::optional<uint64_t> ParserBase::parseUnsigned(unsigned bits, StringRef what) {
  const Token &token = getToken();
  // Most numbers in a text are a few decimal digits, as a location's line
  // and column are.
  if (token.is(Token::Integer) && token.getSpelling().size() <= 9) {
    uint64_t value = 0;
    bool decimal = true;
    for (char c : token.getSpelling()) {
      // A character below '0', such as '-', wraps to a huge unsigned value, so the one comparison
      // below rejects it as well as letters.
      unsigned digit = static_cast<unsigned>(c) - '0';
      decimal &= digit <= 9;
      value = value * 10 + digit;
    }
    // Shifting a 64-bit value by 64 is undefined, hence the test of `bits` first. With 8 bits, 255
    // >> 8 is 0 and is taken, while 256 >> 8 is 1 and goes on to parseAnyUnsigned, which reports
    // it.
    if (decimal && (bits >= 64 || value >> bits == 0)) {
      consumeToken();
      return value;
    }
  }
  return parseAnyUnsigned(bits, what);
}

std::optional<uint64_t> ParserBase::parseAnyUnsigned(unsigned bits, StringRef what) {
  const Token &token = getToken();
  if (!token.is(Token::Integer)) {
    (void)emitWrongToken(what);
    return std::nullopt;
  }
  StringRef text = token.getSpelling();
  if (text.starts_with('-')) {
    (void)emitError(token.getLoc(), what.str() + " cannot be negative");
    return std::nullopt;
  }
  std::optional<uint64_t> value = parseSmallDecimal(text);
  if (!value) {
    // Only a spelling that parseSmallDecimal declines pays for the APInt.
    FailureOr<APInt> wide = APInt::fromString(64, text, 0);
    if (succeeded(wide) && wide->isIntN(64))
      value = wide->getZExtValue();
  }
  if (!value || (bits < 64 && *value >> bits != 0)) {
    (void)emitError(token.getLoc(), what.str() + " " + text.str() + " does not fit in " +
                                        std::to_string(bits) + " bits");
    return std::nullopt;
  }
  consumeToken();
  return value;
}

std::string toString(Attribute attr) {
  std::string text;
  yolt::raw_string_ostream os(text);
  attr.print(os);
  return text;
}

std::string toString(Type type) {
  std::string text;
  yolt::raw_string_ostream os(text);
  type.print(os);
  return text;
}

} // namespace quor::detail
