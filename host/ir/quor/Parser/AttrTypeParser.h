#ifndef QUOR_PARSER_ATTRTYPEPARSER_H
#define QUOR_PARSER_ATTRTYPEPARSER_H

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "quor/Parser/ParsedSpanMemo.h"
#include "quor/Parser/ParserBase.h"
#include "quor/Parser/ShortSpellingCache.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::detail {

/// Parses attributes, types and locations. Nested forms are parsed with an
/// explicit stack instead of recursion. What the parser builds nests at
/// most kMaxAttrTypeNesting deep, counted as the printer counts: each
/// attribute, type and location is one level around what it holds, so
/// `loc(...)` is none and `1` (an i64 integer) is as deep as `1 : i64`.
/// A dialect form is parsed by its dialect, which calls back for what is
/// nested in it; those calls recurse, one level per form, under the same
/// limit.
class AttrTypeParser : public ParserBase {
public:
  explicit AttrTypeParser(ParserState &state);
  ~AttrTypeParser();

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
  class FrameStack;
  /// What one step of the machine ended with.
  enum class Step : uint8_t { Failed, Produced, NeedChild };
  /// The result of a finished construct: an attribute (locations included)
  /// or a type.
  struct Item {
    Attribute attr;
    Type type;
  };

  /// Parses one construct; in an operation's signature the function type
  /// adds no level.
  Item run(Goal goal, bool isSignature = false);
  Item runMachine(Goal goal, bool isSignature);
  Step begin(Goal goal, FrameStack &stack, Item &result, Goal &childGoal);
  Step beginAttribute(FrameStack &stack, Item &result, Goal &childGoal);
  Step beginType(FrameStack &stack, Item &result, Goal &childGoal);
  Step beginLocation(FrameStack &stack, Item &result, Goal &childGoal);
  Step resume(Frame &frame, const Item &child, Item &result, Goal &childGoal);

  /// The entry `name =` of a dictionary.
  LogicalResult parseDictionaryKey(Frame &frame);
  Step finishDictionary(Frame &frame, Item &result);
  /// The string attribute of `spelling`, found in `cache` when it was met
  /// before.
  StringAttr getCachedString(ShortSpellingCache<StringAttr> &cache, StringRef spelling);
  Step parseFunctionTypeArrow(Frame &frame, Item &result, Goal &childGoal);
  Attribute parseSymbolRef();
  Attribute parseOpaqueAttribute();
  Type parseOpaqueType();
  /// The namespace and body of the opaque form `#ns<"body">` or `!ns<"body">`
  /// at the current token; `what` names the entity in errors. Nothing after
  /// an error.
  std::optional<std::pair<StringRef, std::string>> parseOpaqueForm(StringRef what);
  /// `#ns.kind...` or `!ns.kind...`, handed to the loaded dialect `ns`.
  Attribute parseDialectAttribute();
  Type parseDialectType();
  template <class T, class ParseFn> T parseDialectForm(StringRef what, ParseFn parse);
  LogicalResult emitNestingError(const char *loc);
  Type parseKeywordType();
  Attribute parseUntypedInteger(const Token &literal);
  BoolAttr getBool(bool value);
  Attribute parseTypedLiteral(const Token &literal, Type type);
  /// The file name and the colon after it of `loc("file":line:column)`.
  struct FileLineColStart {
    Token file;
    Token colon;
  };
  /// The start of that location when it comes next, where a location
  /// stands alone, outside any attribute or type.
  std::optional<FileLineColStart> startsFileLineColLocation() const;
  /// That location, parsed as the general path would parse it, from the
  /// colon on.
  LocationAttr parseFileLineColLocation(const FileLineColStart &start);
  /// The name of a file or named location at the string `token`.
  StringAttr getLocationName(const Token &token);
  Attribute parseFileLineCol(StringAttr file);
  AsmDialectResourceHandle parseResourceHandle();

  /// The levels of nesting open around the construct being parsed, in this
  /// run and in the runs that wait for a dialect form to be parsed, each
  /// form counted as one: a dialect parses what is nested in it with runs
  /// of its own, which the nesting limit bounds together.
  unsigned openLevels = 0;
  /// Builtin types by their keyword, attribute names by their identifier,
  /// and symbol names and dialect namespaces by their spelling, apart from
  /// the attribute names so that many distinct symbols do not evict them.
  /// Keywords get room for the integer types of every width and signedness
  /// that a text of many widths uses.
  ShortSpellingCache<Type, 10> keywordTypes;
  ShortSpellingCache<StringAttr> attributeNames;
  ShortSpellingCache<StringAttr> symbolNames;
  /// The type of an untyped integer and the two booleans, made on first use.
  Type i64Type;
  BoolAttr boolAttrs[2];
  /// The name of the last file or named location, which most locations
  /// share, with its spelling in the text.
  StringAttr lastLocationName;
  StringRef lastLocationSpelling;
  /// The frames of the open runs, kept with their buffers for reuse; the
  /// first `framesInUse` are open.
  std::vector<std::unique_ptr<Frame>> framePool;
  size_t framesInUse = 0;
  /// Made when the first span is kept.
  std::unique_ptr<ParsedSpanMemo> spans;
  /// Counts the dialect forms and resources parsed, whose parse depends on
  /// more than their text.
  uint64_t contextDependentForms = 0;
};

} // namespace quor::detail

#endif
