/*
 * Gives dialects a small parsing vocabulary on top of the host parser, which holds the current
 * token. Required forms check that token, store its value and consume it, or report an error and
 * return failure; optional forms return false and leave the token in place. Nested attributes and
 * types go back to the host parser, and resource keys are declared through an interface of the
 * owning dialect.
 */
#include "quor/IR/DialectAsmParser.h"

#include "quor/IR/Dialect.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "quor/Parser/AttrTypeParser.h"
#include "yolt/APInt.h"

namespace quor {

using detail::Token;

QuorContext *DialectAsmParser::getContext() const { return parser.getContext(); }

DialectAsmParser::Position DialectAsmParser::getCurrentLocation() const {
  return parser.getToken().getLoc();
}

LogicalResult DialectAsmParser::emitError(const Twine &message) {
  return parser.emitError(getCurrentLocation(), message.str());
}

LogicalResult DialectAsmParser::emitError(Position loc, const Twine &message) {
  return parser.emitError(loc, message.str());
}

LogicalResult DialectAsmParser::parseKeyword(StringRef keyword) {
  return parser.parseKeyword(keyword, "'" + keyword.str() + "'");
}

bool DialectAsmParser::parseOptionalKeyword(StringRef keyword) {
  return parser.consumeIfKeyword(keyword);
}

LogicalResult DialectAsmParser::parseAnyKeyword(StringRef &keyword) {
  if (!parser.getToken().is(Token::BareIdentifier))
    return parser.emitWrongToken("keyword");
  // The spelling is a view, not a copy, and must be taken before consumeToken moves the parser on.
  keyword = parser.getToken().getSpelling();
  parser.consumeToken();
  return success();
}

LogicalResult DialectAsmParser::parseString(std::string &result) {
  if (!parser.getToken().is(Token::String))
    return parser.emitWrongToken("string");
  result = parser.getToken().getStringValue();
  parser.consumeToken();
  return success();
}

LogicalResult DialectAsmParser::parseKeywordOrString(std::string &result) {
  // This refers to the parser's current token, so its text is copied into `result` before the
  // token is consumed.
  const Token &token = parser.getToken();
  if (token.is(Token::BareIdentifier))
    result = token.getSpelling().str();
  else if (token.is(Token::String))
    result = token.getStringValue();
  else
    return parser.emitWrongToken("keyword or string");
  parser.consumeToken();
  return success();
}

// The range check runs before the token is consumed, so an error points at the literal and `bits`
// stays unset. With width 8, `255` and `-1` would both be 0xFF in 8 bits, but in 9 bits they are
// 0x0FF and 0x1FF. Signed parsing then refuses 255, as it exceeds 127, and accepts -1, which
// truncates to 0xFF; the caller's cast to the signed type restores -1. Unsigned parsing accepts
// 255 and refuses any text with a minus sign, even `-0`.
LogicalResult DialectAsmParser::parseInteger(bool isSigned, unsigned width, uint64_t &bits) {
  const Token &token = parser.getToken();
  if (!token.is(Token::Integer))
    return parser.emitWrongToken("integer");
  StringRef text = token.getSpelling();
  // One more bit than the width tells a negative value from a large
  // unsigned one with the same bit pattern.
  FailureOr<APInt> value = APInt::fromString(width + 1, text, 0);
  bool fits = succeeded(value) && (isSigned ? value->isSignedIntN(width)
                                            : !text.starts_with('-') && value->isIntN(width));
  if (!fits)
    return emitError("integer " + text + " does not fit in " + Twine(width) + " " +
                     (isSigned ? "signed" : "unsigned") + " bits");
  bits = value->trunc(width).getZExtValue();
  parser.consumeToken();
  return success();
}

LogicalResult DialectAsmParser::parseLess() { return parser.parseToken(Token::Less, "'<'"); }
LogicalResult DialectAsmParser::parseGreater() { return parser.parseToken(Token::Greater, "'>'"); }
LogicalResult DialectAsmParser::parseComma() { return parser.parseToken(Token::Comma, "','"); }
LogicalResult DialectAsmParser::parseLParen() { return parser.parseToken(Token::LParen, "'('"); }
LogicalResult DialectAsmParser::parseRParen() { return parser.parseToken(Token::RParen, "')'"); }

// A missing token is no error here, so a caller can use these to test for an optional part.
bool DialectAsmParser::parseOptionalLess() { return parser.consumeIf(Token::Less); }
bool DialectAsmParser::parseOptionalGreater() { return parser.consumeIf(Token::Greater); }
bool DialectAsmParser::parseOptionalComma() { return parser.consumeIf(Token::Comma); }
bool DialectAsmParser::parseOptionalLParen() { return parser.consumeIf(Token::LParen); }
bool DialectAsmParser::parseOptionalRParen() { return parser.consumeIf(Token::RParen); }

LogicalResult DialectAsmParser::parseAttribute(Attribute &result) {
  // The host parser signals failure with a null attribute, which is turned into a LogicalResult
  // here; on failure `result` has been overwritten with null.
  result = parser.parseAttribute();
  return success(static_cast<bool>(result));
}

LogicalResult DialectAsmParser::parseType(Type &result) {
  result = parser.parseType();
  return success(static_cast<bool>(result));
}

FailureOr<AsmDialectResourceHandle> DialectAsmParser::parseResourceHandle(Dialect *dialect) {
  // Saved before the key is consumed, so that the error below points at the key and not at the
  // token after it.
  Position loc = getCurrentLocation();
  std::string key;
  if (failed(parseKeywordOrString(key)))
    return failure();
  auto *iface = dialect->getRegisteredInterface<OpAsmDialectInterface>();
  // A dialect without the interface gets the same error as one whose declareResource refuses the
  // key.
  FailureOr<AsmDialectResourceHandle> handle =
      iface ? iface->declareResource(key) : FailureOr<AsmDialectResourceHandle>(failure());
  if (failed(handle))
    return emitError(loc,
                     "dialect '" + dialect->getNamespace() + "' has no resource '" + key + "'");
  return handle;
}

} // namespace quor
