#ifndef QUOR_PARSER_ATTRTYPEPARSER_H
#define QUOR_PARSER_ATTRTYPEPARSER_H

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "quor/Parser/ParserBase.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::detail {

/// Parses attributes, types and locations. Nested forms are parsed with an
/// explicit stack instead of recursion, so the depth of nesting is bounded
/// only by kMaxAttrTypeNesting.
class AttrTypeParser : public ParserBase {
public:
  using ParserBase::ParserBase;

  /// Each returns null after reporting an error.
  Attribute parseAttribute();
  Type parseType();
  /// A function type, as an operation's signature.
  FunctionType parseFunctionType();
  /// `loc(...)`, the current token being `loc`.
  LocationAttr parseLocation();
  /// An optional trailing `loc(...)`; the unknown location when absent.
  std::optional<Location> parseOptionalLocation();

private:
  enum class Goal : uint8_t { Attribute, Type, Location };
  struct Frame;
  /// What one step of the machine ended with.
  enum class Step : uint8_t { Failed, Produced, NeedChild };
  /// The result of a finished construct: an attribute (locations included)
  /// or a type.
  struct Item {
    Attribute attr;
    Type type;
  };

  Item run(Goal goal);
  Step begin(Goal goal, std::vector<Frame> &stack, Item &result, Goal &childGoal);
  Step beginAttribute(std::vector<Frame> &stack, Item &result, Goal &childGoal);
  Step beginType(std::vector<Frame> &stack, Item &result, Goal &childGoal);
  Step beginLocation(std::vector<Frame> &stack, Item &result, Goal &childGoal);
  Step resume(Frame &frame, const Item &child, Item &result, Goal &childGoal);

  /// The entry `name =` of a dictionary.
  LogicalResult parseDictionaryKey(Frame &frame);
  Step finishDictionary(Frame &frame, Item &result);
  Step parseFunctionTypeArrow(Frame &frame, Item &result, Goal &childGoal);
  Attribute parseSymbolRef();
  Attribute parseOpaqueAttribute();
  Type parseOpaqueType();
  /// The namespace and body of the opaque form `#ns<"body">` or `!ns<"body">`
  /// at the current token, whose sigil is `sigil`; `what` names the entity
  /// in errors. Nothing, after an error, for a dialect form or a malformed one.
  std::optional<std::pair<StringRef, std::string>> parseOpaqueForm(StringRef what, char sigil);
  Type parseKeywordType();
  Attribute parseUntypedInteger(const Token &literal);
  Attribute parseTypedLiteral(const Token &literal, Type type);
  Attribute parseFileLineCol(StringAttr file);
  AsmDialectResourceHandle parseResourceHandle();
};

} // namespace quor::detail

#endif
