#ifndef QUOR_IR_DIALECTASMPARSER_H
#define QUOR_IR_DIALECTASMPARSER_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace quor {

class Dialect;
class QuorContext;

namespace detail {
class AttrTypeParser;
} // namespace detail

/// What a dialect parses its own attributes and types with, the read mirror
/// of DialectAsmPrinter. It starts right after the `#ns.` or `!ns.` of the
/// form, so the dialect first sees the kind name it printed as a keyword.
/// Nested attributes and types are parsed by the host parser in their
/// canonical form. A parse that fails reports why at the current token and
/// returns failure; only the first error of a parse counts, so a dialect
/// only has to pass failures on.
class DialectAsmParser {
public:
  /// A position in the text, for errors that point elsewhere than at the
  /// current token.
  using Position = const char *;

  DialectAsmParser(detail::AttrTypeParser &parser, StringRef fullName, Position nameLoc)
      : parser(parser), fullName(fullName), nameLoc(nameLoc) {}

  QuorContext *getContext() const;
  /// The form's first token as written: `#ns.kind` or `!ns.kind`.
  StringRef getFullName() const { return fullName; }
  Position getNameLoc() const { return nameLoc; }
  Position getCurrentLocation() const;

  /// Records an error at the current token, or at `loc`; always failure.
  LogicalResult emitError(const Twine &message);
  LogicalResult emitError(Position loc, const Twine &message);

  /// The bare identifier `keyword`.
  LogicalResult parseKeyword(StringRef keyword);
  /// Consumes `keyword` when it comes next.
  bool parseOptionalKeyword(StringRef keyword);
  /// Any bare identifier; the text stays valid while the parsed text does.
  LogicalResult parseAnyKeyword(StringRef &keyword);
  /// A string literal, escapes decoded.
  LogicalResult parseString(std::string &result);
  /// A bare identifier or a string literal, as printKeywordOrString prints.
  LogicalResult parseKeywordOrString(std::string &result);

  /// A decimal or hex integer literal that fits in `I`.
  template <std::integral I>
  requires(!std::same_as<I, bool>) LogicalResult parseInteger(I &result) {
    uint64_t bits;
    if (failed(parseInteger(std::is_signed_v<I>,
                            std::numeric_limits<I>::digits + (std::is_signed_v<I> ? 1 : 0), bits)))
      return failure();
    result = static_cast<I>(bits);
    return success();
  }

  LogicalResult parseLess();
  LogicalResult parseGreater();
  LogicalResult parseComma();
  LogicalResult parseLParen();
  LogicalResult parseRParen();
  /// Each consumes its token when it comes next.
  bool parseOptionalLess();
  bool parseOptionalGreater();
  bool parseOptionalComma();
  bool parseOptionalLParen();
  bool parseOptionalRParen();

  /// A nested attribute or type in canonical form. Each nested form counts
  /// towards the parser's nesting limit.
  LogicalResult parseAttribute(Attribute &result);
  LogicalResult parseType(Type &result);
  /// A nested attribute or type that must be of kind `T`.
  template <class T> LogicalResult parseAttribute(T &result) {
    Position loc = getCurrentLocation();
    Attribute attr;
    if (failed(parseAttribute(attr)))
      return failure();
    if (!attr.isa<T>())
      return emitError(loc, "expected an attribute of another kind");
    result = attr.cast<T>();
    return success();
  }
  template <class T> LogicalResult parseType(T &result) {
    Position loc = getCurrentLocation();
    Type type;
    if (failed(parseType(type)))
      return failure();
    if (!type.isa<T>())
      return emitError(loc, "expected a type of another kind");
    result = type.cast<T>();
    return success();
  }

  /// A resource key as printResourceHandle prints it, declared with
  /// `dialect`, which owns the resource.
  FailureOr<AsmDialectResourceHandle> parseResourceHandle(Dialect *dialect);

private:
  /// An integer literal that fits in `width` bits, signed or not, as its
  /// two's complement bits.
  LogicalResult parseInteger(bool isSigned, unsigned width, uint64_t &bits);

  detail::AttrTypeParser &parser;
  StringRef fullName;
  Position nameLoc;
};

} // namespace quor

#endif
