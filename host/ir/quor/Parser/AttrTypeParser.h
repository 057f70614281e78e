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
/// only by kMaxAttrTypeNesting. A dialect form is parsed by its dialect,
/// which calls back for what is nested in it; those calls recurse, one
/// level per form, under the same limit.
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
  /// at the current token; `what` names the entity in errors. Nothing after
  /// an error.
  std::optional<std::pair<StringRef, std::string>> parseOpaqueForm(StringRef what);
  /// `#ns.kind...` or `!ns.kind...`, handed to the loaded dialect `ns`;
  /// `depth` is the number of constructs open around it in this run.
  Attribute parseDialectAttribute(size_t depth);
  Type parseDialectType(size_t depth);
  template <class T, class ParseFn> T parseDialectForm(StringRef what, size_t depth, ParseFn parse);
  LogicalResult emitNestingError(const char *loc);
  Type parseKeywordType();
  Attribute parseUntypedInteger(const Token &literal);
  Attribute parseTypedLiteral(const Token &literal, Type type);
  Attribute parseFileLineCol(StringAttr file);
  AsmDialectResourceHandle parseResourceHandle();

  /// The levels open in the runs that wait for a dialect form to be parsed,
  /// each form counted as one: a dialect parses what is nested in it with
  /// runs of its own, which the nesting limit bounds together.
  unsigned enclosingDepth = 0;
};

} // namespace quor::detail

#endif
