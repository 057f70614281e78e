/*
 * Turns the text of attributes, types and locations into objects of the context, holding half-read
 * constructs on an explicit stack of frames instead of recursing into them. The entry points go
 * through run, which first looks in a memo of spans parsed before and otherwise starts runMachine.
 * There begin reads the head of a construct and either produces it or opens a frame and names the
 * child it needs, and resume hands each finished child to the innermost frame. Dialect forms are
 * where recursion remains: runs started by a dialect share the frame pool and the count of open
 * levels with those that wait for them.
 */
#include "quor/Parser/AttrTypeParser.h"

#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/DialectAsmParser.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/IntegerLiteral.h"
#include "quor/Parser/Parser.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"

namespace quor::detail {

namespace {
/// The namespace of `#ns`, `!ns` or `#ns.kind`.
StringRef getDialectNamespace(const Token &token) {
  // Both `#ab.cd` and `#ab` give `ab`: the sigil is dropped, and without a dot find returns npos,
  // so substr takes the whole rest.
  StringRef body = token.getSpelling().drop_front();
  return body.substr(0, body.find('.'));
}

/// Whether the `#` or `!` token starts a dialect form, `#ns.kind...`, rather
/// than the opaque form `#ns<"body">`.
bool isDialectForm(const Token &token) { return token.getSpelling().contains('.'); }
} // namespace

/// A construct whose parts are still being parsed.
struct AttrTypeParser::Frame {
  // A kind says which child the frame waits for, and so which case of resume receives it.
  // Constructs with parts of different sorts change their kind on the way: CallSiteCallee becomes
  // CallSiteCaller, FusedMetadata becomes FusedLocations, and FunctionInputs becomes
  // FunctionResults or FunctionSingleResult.
  enum Kind : uint8_t {
    Array,
    Dictionary,
    TypeAttribute,
    TypedLiteral,
    DenseResource,
    LocationWrapper,
    NameLocChild,
    CallSiteCallee,
    CallSiteCaller,
    FusedMetadata,
    FusedLocations,
    Tuple,
    FunctionInputs,
    FunctionResults,
    FunctionSingleResult,
  };

  explicit Frame(Kind kind) : kind(kind) {}

  Kind kind;
  /// The levels of nesting that the construct adds around what it holds: 1
  /// for an attribute, type or location, 0 for `loc(...)` and for an
  /// operation's signature, which only stand around one.
  unsigned levels = 1;
  /// The literal of a typed literal.
  Token literal;
  /// Array elements, or the locations of a fused location.
  std::vector<Attribute> attrs;
  /// Dictionary entries and where each name stands.
  std::vector<NamedAttribute> entries;
  // The name of entries[i] stands at entryLocs[i]. A position is added with its name but the entry
  // only with its value, so this list is one longer while a value is being parsed.
  std::vector<const char *> entryLocs;
  /// Tuple elements or function inputs, and function results.
  std::vector<Type> types;
  std::vector<Type> results;
  /// The pending dictionary name, or the name of a named location.
  StringAttr name;
  /// The callee of a call-site location, or the metadata of a fused one.
  Attribute extra;
  // The resource of `dense_resource<key>`, kept until the type after the colon is parsed.
  AsmDialectResourceHandle handle;
};

/// The open frames of one run, above those of the runs that wait for it.
/// A frame is opened in the place of one closed before, keeping the
/// buffers of its lists, so that parsing allocates only while the nesting
/// grows deeper than it was.
class AttrTypeParser::FrameStack {
public:
  // The base is the number of frames held by the runs that wait, so size and empty count the
  // frames of this run only. Calling back or pop_back on an empty stack would reach below the
  // base, into frames that belong to another run.
  explicit FrameStack(AttrTypeParser &parser)
      : pool(parser.framePool), inUse(parser.framesInUse), base(parser.framesInUse) {}
  // A copy would reset the shared count a second time when it is destroyed.
  FrameStack(const FrameStack &) = delete;
  FrameStack &operator=(const FrameStack &) = delete;
  // A failed run returns with frames still open. Resetting the count gives them back, so the run
  // outside finds its own innermost frame on top again.
  ~FrameStack() { inUse = base; }

  size_t size() const { return inUse - base; }
  bool empty() const { return inUse == base; }
  Frame &back() { return *pool[inUse - 1]; }
  // Just the count drops. The frame object stays in the pool with its contents until a later push
  // resets it.
  void pop_back() { --inUse; }
  /// Opens a frame of `kind` with nothing in it.
  Frame &push(Frame::Kind kind) {
    // The count rises after the pool has grown, so an allocation that throws leaves the two in
    // step.
    if (inUse == pool.size()) {
      pool.push_back(std::make_unique<Frame>(kind));
      return *pool[inUse++];
    }
    // A reused frame still holds what its last construct left, so each field is reset here, and a
    // field added to Frame needs its line too. A stale extra, for example, would turn up as the
    // metadata of a fused location written without any.
    Frame &frame = *pool[inUse++];
    frame.kind = kind;
    frame.levels = 1;
    frame.literal = Token();
    frame.attrs.clear();
    frame.entries.clear();
    frame.entryLocs.clear();
    frame.types.clear();
    frame.results.clear();
    frame.name = StringAttr();
    frame.extra = Attribute();
    frame.handle = AsmDialectResourceHandle();
    return frame;
  }

private:
  // The pool holds pointers, so frames keep their address when the vector grows and a reference to
  // an open frame survives the push of another.
  std::vector<std::unique_ptr<Frame>> &pool;
  // This refers to the parser's own counter, so that a nested run starts above the frames in use
  // here.
  size_t &inUse;
  size_t base;
};

AttrTypeParser::AttrTypeParser(ParserState &state) : ParserBase(state) {}

// Defined here because destroying the pool's pointers needs the complete type Frame, which this
// source file defines.
AttrTypeParser::~AttrTypeParser() = default;

Attribute AttrTypeParser::parseAttribute() { return run(Goal::Attribute).attr; }

Type AttrTypeParser::parseType() { return run(Goal::Type).type; }

// Parses the `(inputs) -> results` of an operation. The signature flag keeps the function type
// itself from counting as a level of nesting. A failed run gives a null type, which the cast
// passes on as a null result.
FunctionType AttrTypeParser::parseFunctionType() {
  if (!getToken().is(Token::LParen)) {
    (void)emitWrongToken("function type");
    return {};
  }
  // A '(' always starts a function type.
  return run(Goal::Type, /*isSignature=*/true).type.dyn_cast_or_null<FunctionType>();
}

// The current token must be the keyword `loc`: the run parses any attribute, and it is `loc(...)`
// that guarantees a location for the cast. Null means failure.
LocationAttr AttrTypeParser::parseLocation() {
  Attribute loc = run(Goal::Attribute).attr;
  return loc ? loc.cast<LocationAttr>() : LocationAttr();
}

// There are three outcomes: without `loc` the unknown location and no token consumed, with a
// well-formed `loc(...)` that location, and nullopt when parsing it failed.
std::optional<Location> AttrTypeParser::parseOptionalLocation() {
  if (!getToken().isKeyword("loc"))
    return Location(UnknownLoc::get(getContext()));
  // The frequent form `loc("file":line:column)` is recognized by lookahead and built without the
  // machine. Other forms have consumed nothing yet and take the general way.
  std::optional<FileLineColStart> start = startsFileLineColLocation();
  LocationAttr loc = start ? parseFileLineColLocation(*start) : parseLocation();
  if (!loc)
    return std::nullopt;
  return Location(loc);
}

AttrTypeParser::Item AttrTypeParser::run(Goal goal, bool isSignature) {
  // Bracketed forms may repeat as a whole; the rest is cheap to parse or
  // rarely the same twice.
  Token::Kind first = getToken().getKind();
  bool memoizable = first == Token::LBrace || first == Token::LSquare || first == Token::LParen;
  const char *start = getToken().getLoc();
  const char *bufferEnd = state.lexer.getBuffer().end();
  // The key holds what besides the text decides the outcome. The open levels belong to it because
  // a text that fits at the top may pass the nesting limit further in, and a signature counts one
  // level less than the same text as a plain type.
  ParsedSpanMemo::Key key{static_cast<uint8_t>(goal), isSignature, openLevels};
  if (memoizable && spans) {
    // A null end means a miss. On a hit the parser moves to the end of the span as if it had just
    // parsed the text, and opens no frame.
    ParsedSpanMemo::Result kept = spans->lookup(start, bufferEnd, key);
    if (kept.end) {
      skipTo(kept.end);
      return {kept.attr, kept.type};
    }
  }

  // On failure runMachine returns with the levels of its open frames still counted, so the count
  // is put back here for both outcomes.
  unsigned outerLevels = openLevels;
  uint64_t formsBefore = contextDependentForms;
  Item result = runMachine(goal, isSignature);
  openLevels = outerLevels;
  // Failures are not kept, so the same bad text reports its error again. An unchanged counter
  // shows that neither a dialect form nor a resource key was parsed inside; their result depends
  // on more than the text.
  if (memoizable && (result.attr || result.type) && contextDependentForms == formsBefore) {
    if (!spans)
      spans = std::make_unique<ParsedSpanMemo>();
    // The span ends with the last token of the form, not with the current token, which already
    // lies beyond it.
    spans->insert(start, state.lastTokenEnd, bufferEnd, key, result.attr, result.type);
  }
  return result;
}

// Alternates between begin, which goes one construct inwards, and resume, which comes back out. In
// `[[7]]` the two brackets raise openLevels to 2, where 7 is checked; the inner array is then
// built and checked at level 1, and the outer one at level 0.
AttrTypeParser::Item AttrTypeParser::runMachine(Goal goal, bool isSignature) {
  FrameStack stack(*this);
  // Whatever is produced nests as many levels deeper than its own depth,
  // which its storage knows, as are open around it: this counts exactly
  // what the printer counts.
  auto fits = [&](const Item &item) {
    unsigned depth = item.attr ? item.attr.getNestingDepth() : item.type.getNestingDepth();
    return openLevels + depth <= kMaxAttrTypeNesting;
  };
  Item result;
  Goal childGoal = goal;
  while (true) {
    size_t openBefore = stack.size();
    // The goal goes in by value and childGoal by reference, so begin can store the next goal in
    // the variable it was called with.
    Step step = begin(childGoal, stack, result, childGoal);
    // Each call of begin leaves at most one new frame. The type `() -> ()` opens and closes its
    // frame inside begin, so it adds no level here.
    if (stack.size() > openBefore) {
      // An operation's signature is no entity of its own: its types stand
      // at the level of the operation.
      if (isSignature && openBefore == 0)
        stack.back().levels = 0;
      openLevels += stack.back().levels;
    }
    // A finished construct is itself the child of the next frame out, so this repeats until a
    // frame wants another child or none is left. The check precedes resume because the level of
    // the holding frame must still count for the child.
    while (step == Step::Produced && !stack.empty()) {
      if (!fits(result)) {
        (void)emitNestingError(getToken().getLoc());
        return {};
      }
      // The child is copied because resume writes its own product into result.
      Item child = result;
      step = resume(stack.back(), child, result, childGoal);
      if (step == Step::Produced) {
        openLevels -= stack.back().levels;
        stack.pop_back();
      }
    }
    if (step == Step::Failed)
      return {};
    if (step == Step::Produced) {
      // A signature's function type would count as a level of its own here, so it is exempt. Its
      // inputs and results were checked in the loop above.
      if (!isSignature && !fits(result)) {
        (void)emitNestingError(getToken().getLoc());
        return {};
      }
      return result;
    }
    // A construct left open holds something, so it nests at least this deep.
    if (openLevels > kMaxAttrTypeNesting) {
      (void)emitNestingError(getToken().getLoc());
      return {};
    }
  }
}

AttrTypeParser::Step AttrTypeParser::begin(Goal goal, FrameStack &stack, Item &result,
                                           Goal &childGoal) {
  switch (goal) {
  case Goal::Attribute:
    return beginAttribute(stack, result, childGoal);
  case Goal::Type:
    return beginType(stack, result, childGoal);
  case Goal::Location:
    return beginLocation(stack, result, childGoal);
  }
  return Step::Failed;
}

// On Produced, result holds the finished attribute and no frame was left behind. On NeedChild, one
// frame was pushed and childGoal says what it waits for. A null attribute becomes Failed.
AttrTypeParser::Step AttrTypeParser::beginAttribute(FrameStack &stack, Item &result,
                                                    Goal &childGoal) {
  QuorContext *context = getContext();
  // This is a copy, as the text and kind of a literal are needed after consumeToken has moved on.
  Token token = getToken();
  auto produce = [&](Attribute attr) {
    result = {attr, Type()};
    return attr ? Step::Produced : Step::Failed;
  };
  auto needChild = [&](Goal goal) {
    childGoal = goal;
    return Step::NeedChild;
  };

  switch (token.getKind()) {
  case Token::String: {
    consumeToken();
    std::string storage;
    return produce(StringAttr::get(context, token.getStringValue(storage)));
  }
  case Token::Integer:
  case Token::Float: {
    consumeToken();
    // `7 : i8` waits in a frame for its type, since only the type decides how the text is read. A
    // plain `7` becomes an i64 and a plain `7.0` an f64 at once.
    if (consumeIf(Token::Colon)) {
      stack.push(Frame::TypedLiteral).literal = token;
      return needChild(Goal::Type);
    }
    if (token.is(Token::Integer))
      return produce(parseUntypedInteger(token));
    return produce(parseTypedLiteral(token, FloatType::getF64(context)));
  }
  case Token::LSquare:
    consumeToken();
    // The empty list is finished here because an open frame always expects another element. For
    // the same reason `[1,]` is refused: after a comma an attribute must follow.
    if (consumeIf(Token::RSquare))
      return produce(ArrayAttr::get(context, {}));
    stack.push(Frame::Array);
    return needChild(Goal::Attribute);
  case Token::LBrace: {
    consumeToken();
    if (consumeIf(Token::RBrace))
      return produce(DictionaryAttr::get(context));
    // The name and its '=' are read before the value is requested, so each value finds its name
    // waiting in the frame.
    if (failed(parseDictionaryKey(stack.push(Frame::Dictionary))))
      return Step::Failed;
    return needChild(Goal::Attribute);
  }
  case Token::AtIdentifier:
    return produce(parseSymbolRef());
  case Token::HashIdentifier:
    // The dot decides: `#ns.kind` is parsed by its dialect, which must be loaded, while
    // `#ns<"body">` is kept as text and needs no dialect.
    if (isDialectForm(token))
      return produce(parseDialectAttribute());
    return produce(parseOpaqueAttribute());
  case Token::BareIdentifier:
    break;
  default:
    (void)emitWrongToken("attribute");
    return Step::Failed;
  }

  if (consumeIfKeyword("true"))
    return produce(getBool(true));
  if (consumeIfKeyword("false"))
    return produce(getBool(false));
  if (consumeIfKeyword("unit"))
    return produce(UnitAttr::get(context));
  if (consumeIfKeyword("type")) {
    if (failed(parseToken(Token::LParen, "'(' after 'type'")))
      return Step::Failed;
    stack.push(Frame::TypeAttribute);
    return needChild(Goal::Type);
  }
  if (consumeIfKeyword("dense_resource")) {
    if (failed(parseToken(Token::Less, "'<' after 'dense_resource'")))
      return Step::Failed;
    Frame &frame = stack.push(Frame::DenseResource);
    frame.handle = parseResourceHandle();
    // A handle without a resource means that the key could not be read, and the error has been
    // reported already.
    if (!frame.handle.getResource() ||
        failed(parseToken(Token::Greater, "'>' after the resource key")) ||
        failed(parseToken(Token::Colon, "':' and the type of the resource")))
      return Step::Failed;
    return needChild(Goal::Type);
  }
  if (consumeIfKeyword("loc")) {
    if (failed(parseToken(Token::LParen, "'(' after 'loc'")))
      return Step::Failed;
    stack.push(Frame::LocationWrapper).levels = 0;
    return needChild(Goal::Location);
  }
  (void)emitWrongToken("attribute");
  return Step::Failed;
}

// Locations nested in others are written without `loc(...)`, as in `fused["a.c":1:2, unknown]`, so
// that keyword is not accepted here.
AttrTypeParser::Step AttrTypeParser::beginLocation(FrameStack &stack, Item &result,
                                                   Goal &childGoal) {
  QuorContext *context = getContext();
  auto produce = [&](Attribute attr) {
    result = {attr, Type()};
    return attr ? Step::Produced : Step::Failed;
  };
  auto needChild = [&](Goal goal) {
    childGoal = goal;
    return Step::NeedChild;
  };

  if (consumeIfKeyword("unknown"))
    return produce(UnknownLoc::get(context));
  if (getToken().is(Token::String)) {
    StringAttr name = getLocationName(getToken());
    consumeToken();
    // A string may start `"a.c":3:7`, wrap a child as in `"f"(unknown)`, or stand alone as a name.
    // The colon is only looked at, because parseFileLineCol consumes it.
    if (getToken().is(Token::Colon))
      return produce(parseFileLineCol(name));
    if (!consumeIf(Token::LParen))
      return produce(NameLoc::get(name));
    stack.push(Frame::NameLocChild).name = name;
    return needChild(Goal::Location);
  }
  if (consumeIfKeyword("callsite")) {
    if (failed(parseToken(Token::LParen, "'(' after 'callsite'")))
      return Step::Failed;
    stack.push(Frame::CallSiteCallee);
    return needChild(Goal::Location);
  }
  if (consumeIfKeyword("fused")) {
    if (consumeIf(Token::Less)) {
      stack.push(Frame::FusedMetadata);
      return needChild(Goal::Attribute);
    }
    if (failed(parseToken(Token::LSquare, "'[' and the fused locations")))
      return Step::Failed;
    if (getToken().is(Token::RSquare)) {
      (void)emitError(getToken().getLoc(), "a fused location needs at least one location");
      return Step::Failed;
    }
    stack.push(Frame::FusedLocations);
    return needChild(Goal::Location);
  }
  (void)emitWrongToken("location");
  return Step::Failed;
}

AttrTypeParser::Step AttrTypeParser::beginType(FrameStack &stack, Item &result, Goal &childGoal) {
  QuorContext *context = getContext();
  auto produce = [&](Type type) {
    result = {Attribute(), type};
    return type ? Step::Produced : Step::Failed;
  };
  auto needChild = [&]() {
    childGoal = Goal::Type;
    return Step::NeedChild;
  };

  switch (getToken().getKind()) {
  case Token::LParen: {
    consumeToken();
    // The frame is opened before it is known whether a child follows, because
    // parseFunctionTypeArrow reads the inputs from it and records in it how the results are
    // written.
    Frame &frame = stack.push(Frame::FunctionInputs);
    if (!consumeIf(Token::RParen))
      return needChild();
    Step step = parseFunctionTypeArrow(frame, result, childGoal);
    // For `() -> ()` the type is complete without a child. Its frame is closed here, since the
    // machine pops only frames that it has resumed.
    if (step == Step::Produced)
      stack.pop_back();
    return step;
  }
  case Token::BangIdentifier:
    if (isDialectForm(getToken()))
      return produce(parseDialectType());
    return produce(parseOpaqueType());
  case Token::BareIdentifier:
    if (consumeIfKeyword("tuple")) {
      if (failed(parseToken(Token::Less, "'<' after 'tuple'")))
        return Step::Failed;
      if (consumeIf(Token::Greater))
        return produce(TupleType::get(context));
      stack.push(Frame::Tuple);
      return needChild();
    }
    return produce(parseKeywordType());
  default:
    (void)emitWrongToken("type");
    return Step::Failed;
  }
}

// Stores the finished child in the frame, reads the separator or closing token behind it, and
// either builds the construct or asks for the next child. On Produced the machine still takes the
// levels of the frame off the count and pops it, so that must not happen here.
AttrTypeParser::Step AttrTypeParser::resume(Frame &frame, const Item &child, Item &result,
                                            Goal &childGoal) {
  QuorContext *context = getContext();
  auto produceAttr = [&](Attribute attr) {
    result = {attr, Type()};
    return attr ? Step::Produced : Step::Failed;
  };
  auto produceType = [&](Type type) {
    result = {Attribute(), type};
    return Step::Produced;
  };
  auto needChild = [&](Goal goal) {
    childGoal = goal;
    return Step::NeedChild;
  };

  switch (frame.kind) {
  case Frame::Array:
    frame.attrs.push_back(child.attr);
    if (consumeIf(Token::Comma))
      return needChild(Goal::Attribute);
    if (consumeIf(Token::RSquare))
      return produceAttr(ArrayAttr::get(context, frame.attrs));
    (void)emitWrongToken("',' or ']' in the array");
    return Step::Failed;

  case Frame::Dictionary:
    // The name was left by parseDictionaryKey. A dictionary nested in the value has a frame of its
    // own and does not disturb it.
    frame.entries.emplace_back(frame.name, child.attr);
    if (consumeIf(Token::Comma)) {
      if (failed(parseDictionaryKey(frame)))
        return Step::Failed;
      return needChild(Goal::Attribute);
    }
    if (consumeIf(Token::RBrace))
      return finishDictionary(frame, result);
    (void)emitWrongToken("',' or '}' in the dictionary");
    return Step::Failed;

  case Frame::TypeAttribute:
    if (failed(parseToken(Token::RParen, "')' after the type")))
      return Step::Failed;
    return produceAttr(TypeAttr::get(child.type));

  case Frame::TypedLiteral:
    return produceAttr(parseTypedLiteral(frame.literal, child.type));

  case Frame::DenseResource:
    return produceAttr(DenseResourceElementsAttr::get(child.type, frame.handle));

  case Frame::LocationWrapper:
    if (failed(parseToken(Token::RParen, "')' after the location")))
      return Step::Failed;
    return produceAttr(child.attr);

  case Frame::NameLocChild:
    if (failed(parseToken(Token::RParen, "')' after the child location")))
      return Step::Failed;
    return produceAttr(NameLoc::get(frame.name, child.attr.cast<LocationAttr>()));

  case Frame::CallSiteCallee:
    if (failed(parseKeyword("at", "'at' between the callee and the caller location")))
      return Step::Failed;
    // In `callsite(a at b)` one frame receives both locations: the callee moves to extra, and the
    // new kind sends the next child to the case below.
    frame.kind = Frame::CallSiteCaller;
    frame.extra = child.attr;
    return needChild(Goal::Location);

  case Frame::CallSiteCaller:
    if (failed(parseToken(Token::RParen, "')' after the caller location")))
      return Step::Failed;
    return produceAttr(CallSiteLoc::get(Location(frame.extra.cast<LocationAttr>()),
                                        Location(child.attr.cast<LocationAttr>())));

  case Frame::FusedMetadata:
    frame.extra = child.attr;
    if (failed(parseToken(Token::Greater, "'>' after the fused location metadata")) ||
        failed(parseToken(Token::LSquare, "'[' and the fused locations")))
      return Step::Failed;
    if (getToken().is(Token::RSquare)) {
      (void)emitError(getToken().getLoc(), "a fused location needs at least one location");
      return Step::Failed;
    }
    // From here on the frame is the same as one for `fused[...]`, except that extra holds the
    // metadata. Without metadata extra is null.
    frame.kind = Frame::FusedLocations;
    return needChild(Goal::Location);

  case Frame::FusedLocations: {
    frame.attrs.push_back(child.attr);
    if (consumeIf(Token::Comma))
      return needChild(Goal::Location);
    if (failed(parseToken(Token::RSquare, "',' or ']' in the fused locations")))
      return Step::Failed;
    std::vector<Location> locs;
    locs.reserve(frame.attrs.size());
    // These casts hold because Goal::Location yields nothing but locations.
    for (Attribute loc : frame.attrs)
      locs.emplace_back(loc.cast<LocationAttr>());
    return produceAttr(FusedLoc::get(context, locs, frame.extra));
  }

  case Frame::Tuple:
    frame.types.push_back(child.type);
    if (consumeIf(Token::Comma))
      return needChild(Goal::Type);
    if (failed(parseToken(Token::Greater, "',' or '>' in the tuple type")))
      return Step::Failed;
    return produceType(TupleType::get(context, frame.types));

  case Frame::FunctionInputs:
    frame.types.push_back(child.type);
    if (consumeIf(Token::Comma))
      return needChild(Goal::Type);
    if (failed(parseToken(Token::RParen, "',' or ')' in the function inputs")))
      return Step::Failed;
    return parseFunctionTypeArrow(frame, result, childGoal);

  case Frame::FunctionResults:
    frame.results.push_back(child.type);
    if (consumeIf(Token::Comma))
      return needChild(Goal::Type);
    if (failed(parseToken(Token::RParen, "',' or ')' in the function results")))
      return Step::Failed;
    return produceType(FunctionType::get(context, frame.types, frame.results));

  case Frame::FunctionSingleResult:
    // A single result without parentheses has no closing token, so the type is complete as soon as
    // its child is.
    return produceType(FunctionType::get(context, frame.types, child.type));
  }
  return Step::Failed;
}

// Bare names go through the cache by their spelling. A quoted name is decoded first and bypasses
// it, since its spelling has quotes and may have escapes. `a` and `"a"` thus give the same name
// and count as duplicates.
LogicalResult AttrTypeParser::parseDictionaryKey(Frame &frame) {
  const Token &token = getToken();
  if (token.is(Token::BareIdentifier)) {
    frame.name = getCachedString(attributeNames, token.getSpelling());
  } else if (token.is(Token::String)) {
    std::string storage;
    frame.name = StringAttr::get(getContext(), token.getStringValue(storage));
  } else
    return emitWrongToken("attribute name");
  // The position is taken before the token is consumed, so that a duplicate can be reported where
  // it stands.
  frame.entryLocs.push_back(token.getLoc());
  consumeToken();
  return parseToken(Token::Equal, "'=' after the attribute name");
}

// The spelling must be the final text, without quotes or escapes. Whether or not the cache keeps
// the new entry, the name itself is returned.
StringAttr AttrTypeParser::getCachedString(ShortSpellingCache<StringAttr> &cache,
                                           StringRef spelling) {
  StringAttr name = cache.lookup(spelling);
  if (!name) {
    name = StringAttr::get(getContext(), spelling);
    cache.insert(spelling, name);
  }
  return name;
}

// Builds the dictionary, or reports the name that occurs twice. For `{a = 1, b = 2, a = 3}` the
// duplicate is `a`: index 0 is remembered as the first place, and index 2 gets the error with a
// note pointing back to it.
AttrTypeParser::Step AttrTypeParser::finishDictionary(Frame &frame, Item &result) {
  StringAttr duplicate;
  FailureOr<DictionaryAttr> dict =
      DictionaryAttr::getChecked(getContext(), frame.entries, &duplicate);
  if (succeeded(dict)) {
    result = {*dict, Type()};
    return Step::Produced;
  }
  // The index serves both lists, so entries must still be in the order of the source text here.
  const char *first = nullptr;
  for (size_t i = 0, e = frame.entries.size(); i != e; ++i) {
    if (frame.entries[i].getName() != duplicate)
      continue;
    if (!first) {
      first = frame.entryLocs[i];
      continue;
    }
    (void)emitErrorWithNote(frame.entryLocs[i],
                            "duplicate name '" + duplicate.str() + "' in dictionary", first,
                            "first given here");
    break;
  }
  return Step::Failed;
}

// Expects the inputs to be complete in frame.types. A '(' after the arrow always opens a list of
// results, so a function that returns a function is written `(i32) -> ((i32) -> i32)`. With `()`
// the type is done; otherwise the changed kind tells resume whether a list or a single type is
// coming.
AttrTypeParser::Step AttrTypeParser::parseFunctionTypeArrow(Frame &frame, Item &result,
                                                            Goal &childGoal) {
  if (failed(parseToken(Token::Arrow, "'->' after the function inputs")))
    return Step::Failed;
  if (consumeIf(Token::LParen)) {
    if (consumeIf(Token::RParen)) {
      result = {Attribute(), FunctionType::get(getContext(), frame.types, {})};
      return Step::Produced;
    }
    frame.kind = Frame::FunctionResults;
  } else {
    frame.kind = Frame::FunctionSingleResult;
  }
  childGoal = Goal::Type;
  return Step::NeedChild;
}

// `@a::@b::@c` gives the root `a` with the nested names `b` and `c`. After each '::' another '@'
// name must follow.
Attribute AttrTypeParser::parseSymbolRef() {
  auto symbolName = [&]() {
    const Token &token = getToken();
    StringRef spelling = token.getSpelling();
    std::string storage;
    // A quote after the '@' marks a name that has to be decoded. Any other spelling is the name
    // itself once the '@' is dropped, so it can be looked up in the cache.
    StringAttr name = spelling.size() > 1 && spelling[1] == '"'
                          ? StringAttr::get(getContext(), token.getStringValue(storage))
                          : getCachedString(symbolNames, spelling.drop_front());
    consumeToken();
    return name;
  };
  StringAttr root = symbolName();
  SmallVector<StringAttr, 2> nested;
  while (consumeIf(Token::ColonColon)) {
    if (!getToken().is(Token::AtIdentifier)) {
      (void)emitWrongToken("nested symbol reference after '::'");
      return {};
    }
    nested.push_back(symbolName());
  }
  return SymbolRefAttr::get(root, nested);
}

LogicalResult AttrTypeParser::emitNestingError(const char *loc) {
  return emitError(loc, "attributes, types and locations are nested more than " +
                            std::to_string(kMaxAttrTypeNesting) + " levels deep");
}

// Hands `#ns.kind...` or `!ns.kind...` to its dialect, with this parser behind the
// DialectAsmParser. The two callers differ only in the hook they pass and in the word used in
// messages. Null means failure.
template <class T, class ParseFn>
T AttrTypeParser::parseDialectForm(StringRef what, ParseFn parse) {
  const Token token = getToken();
  StringRef ns = getDialectNamespace(token);
  std::string form = "dialect " + what.str() + " '" + token.getSpelling().str() + "'";
  Dialect *dialect = getContext()->getLoadedDialect(ns);
  if (!dialect) {
    (void)emitError(token.getLoc(),
                    "cannot parse " + form + ": dialect '" + ns.str() + "' is not loaded");
    return {};
  }
  // The counter is raised before the dialect runs. The runs around this form then see it changed
  // and do not keep their spans, since the dialect's answer may depend on more than the text.
  ++contextDependentForms;
  // The dialect sees the tokens that follow `#ns.`, its kind name first.
  state.lexer.resetPosition(token.getLoc() + ns.size() + 2);
  // For `#ab.cd` the lexer was set 2 + 2 characters past the start, behind the sigil, `ab` and the
  // dot, so this makes `cd` the current token.
  consumeToken();
  DialectAsmParser parser(*this, token.getSpelling(), token.getLoc());
  // The form is one more level around whatever its dialect parses nested
  // in it, through runs of its own. The levels open here never pass the
  // limit, and anything parsed one level past it is refused, so the
  // recursion through dialects stays within the limit too.
  ++openLevels;
  T result = parse(*dialect, parser);
  --openLevels;
  // Once an error has been reported, whatever the dialect returned is dropped and no second
  // message follows. The general message below is for a dialect that returned null without giving
  // a reason.
  if (hadError())
    return {};
  if (!result)
    (void)emitError(token.getLoc(), "dialect '" + ns.str() + "' could not parse " + form);
  return result;
}

Attribute AttrTypeParser::parseDialectAttribute() {
  return parseDialectForm<Attribute>("attribute", [](Dialect &dialect, DialectAsmParser &parser) {
    return dialect.parseAttribute(parser, {});
  });
}

Type AttrTypeParser::parseDialectType() {
  return parseDialectForm<Type>(
      "type", [](Dialect &dialect, DialectAsmParser &parser) { return dialect.parseType(parser); });
}

// Reads `ns<"body">` and returns the namespace with the decoded body, or nullopt after reporting
// an error. The dialect is not looked up, so such a form can name one that is not loaded.
std::optional<std::pair<StringRef, std::string>> AttrTypeParser::parseOpaqueForm(StringRef what) {
  StringRef ns = getDialectNamespace(getToken());
  consumeToken();
  if (failed(parseToken(Token::Less, "'<' after the dialect namespace")))
    return std::nullopt;
  if (!getToken().is(Token::String)) {
    (void)emitWrongToken("string with the " + what.str() + " body");
    return std::nullopt;
  }
  std::string body = getToken().getStringValue();
  consumeToken();
  if (failed(parseToken(Token::Greater, "'>' after the " + what.str() + " body")))
    return std::nullopt;
  return std::make_pair(ns, std::move(body));
}

Attribute AttrTypeParser::parseOpaqueAttribute() {
  auto form = parseOpaqueForm("attribute");
  if (!form)
    return {};
  return OpaqueAttr::get(getCachedString(symbolNames, form->first), form->second);
}

Type AttrTypeParser::parseOpaqueType() {
  auto form = parseOpaqueForm("type");
  if (!form)
    return {};
  return OpaqueType::get(getCachedString(symbolNames, form->first), form->second);
}

// Reads a type that is a single word, looking in the cache of earlier words first. The token is
// consumed only once the type is known, so errors point at the word itself.
Type AttrTypeParser::parseKeywordType() {
  QuorContext *context = getContext();
  const Token token = getToken();
  StringRef word = token.getSpelling();
  Type type = keywordTypes.lookup(word);
  if (type) {
    consumeToken();
    return type;
  }
  if (word == "index")
    type = IndexType::get(context);
  else if (word == "none")
    type = NoneType::get(context);
  else if (word == "f16")
    type = FloatType::getF16(context);
  else if (word == "bf16")
    type = FloatType::getBF16(context);
  else if (word == "f32")
    type = FloatType::getF32(context);
  else if (word == "f64")
    type = FloatType::getF64(context);
  else if (word == "f80")
    type = FloatType::getF80(context);
  else if (word == "f128")
    type = FloatType::getF128(context);

  // What is no fixed word must be an integer type. In `si8` the prefix `si` makes it signed and
  // leaves `8`; `i32` is signless with `32`. A word without a known prefix gets empty digits and
  // fails the next check together with a bare `i`. The word `index` also starts with an `i`, so
  // the fixed words have to be compared first.
  if (!type) {
    IntegerType::SignednessSemantics signedness = IntegerType::Signless;
    StringRef digits = word;
    if (digits.consume_front("si"))
      signedness = IntegerType::Signed;
    else if (digits.consume_front("ui"))
      signedness = IntegerType::Unsigned;
    else if (!digits.consume_front("i"))
      digits = StringRef();
    if (digits.empty() || digits.find_first_not_of("0123456789") != StringRef::npos) {
      (void)emitWrongToken("type");
      return {};
    }
    // Longer digit strings are far beyond the largest width.
    std::optional<uint64_t> width = parseSmallDecimal(digits);
    // The width is checked while it still has 64 bits, so the cast below cannot cut off a large
    // one. `i0` is refused here too.
    if (!width || *width == 0 || *width > IntegerType::kMaxWidth) {
      (void)emitError(token.getLoc(), "integer type width " + digits.str() +
                                          " is out of range: it must be from 1 to " +
                                          std::to_string(IntegerType::kMaxWidth));
      return {};
    }
    type = IntegerType::get(context, static_cast<unsigned>(*width), signedness);
  }
  // Wrong words have returned before this point, so they never enter the cache.
  keywordTypes.insert(word, type);
  consumeToken();
  return type;
}

// The i64 type is fetched once and then kept, as integers without a type are common in attributes.
Attribute AttrTypeParser::parseUntypedInteger(const Token &literal) {
  if (!i64Type)
    i64Type = IntegerType::get(getContext(), 64);
  return parseTypedLiteral(literal, i64Type);
}

// The two attributes are created on first use and kept, with false at index 0 and true at index 1.
BoolAttr AttrTypeParser::getBool(bool value) {
  BoolAttr &attr = boolAttrs[value];
  if (!attr)
    attr = BoolAttr::get(getContext(), value);
  return attr;
}

// The type decides how the text is read, so one spelling can mean different things. `1 : f32` is
// accepted as a float although it is an integer literal, but `1.5 : i32` is refused. Null is
// returned after an error has been reported.
Attribute AttrTypeParser::parseTypedLiteral(const Token &literal, Type type) {
  StringRef text = literal.getSpelling();
  bool isFloatLiteral = literal.is(Token::Float);

  if (auto floatType = type.dyn_cast<FloatType>()) {
    const yolt::fltSemantics &semantics = floatType.getFloatSemantics();
    // A hexadecimal literal gives the bits of a float, not its value: `0x3F800000 : f32` is 1.0.
    // The pattern has to fit the width, so `0x12345 : f16` fails, as it needs 17 bits.
    if (text.starts_with("0x")) {
      FailureOr<APInt> bits = APInt::fromString(floatType.getWidth(), text, 16);
      if (failed(bits)) {
        (void)emitError(literal.getLoc(), "bit pattern " + text.str() + " does not fit type '" +
                                              toString(type) + "' (" +
                                              std::to_string(floatType.getWidth()) + " bits)");
        return {};
      }
      return FloatAttr::get(type, APFloat(semantics, *bits));
    }
    std::string reason;
    FailureOr<APFloat> value = APFloat::fromString(semantics, text, &reason);
    if (failed(value)) {
      (void)emitError(literal.getLoc(),
                      "invalid floating-point literal " + text.str() + ": " + reason);
      return {};
    }
    return FloatAttr::get(type, *value);
  }

  unsigned width;
  bool isUnsigned = false;
  if (auto intType = type.dyn_cast<IntegerType>()) {
    width = intType.getWidth();
    isUnsigned = intType.isUnsigned();
  } else if (type.isa<IndexType>()) {
    width = IndexType::kWidth;
  } else {
    (void)emitError(literal.getLoc(), "a literal needs an integer, index or float type, not '" +
                                          toString(type) + "'");
    return {};
  }
  if (isFloatLiteral) {
    (void)emitError(literal.getLoc(), "floating-point literal " + text.str() +
                                          " cannot have the integer type '" + toString(type) + "'");
    return {};
  }
  // An unsigned type takes no minus sign, so `-1 : ui8` fails here before its digits are read. For
  // signless, signed and index types the sign is left to parseIntegerLiteral.
  FailureOr<APInt> value = isUnsigned && text.starts_with('-') ? FailureOr<APInt>(failure())
                                                               : parseIntegerLiteral(width, text);
  if (failed(value)) {
    (void)emitError(literal.getLoc(),
                    "integer " + text.str() + " does not fit its type '" + toString(type) + "'");
    return {};
  }
  return IntegerAttr::get(type, *value);
}

// Checks whether the current `loc` is followed by '(', a string and ':'. It returns the string and
// the colon so that they need not be lexed again. nullopt is no error: it also covers forms such
// as `loc(unknown)` and `loc("name")`.
std::optional<AttrTypeParser::FileLineColStart> AttrTypeParser::startsFileLineColLocation() const {
  // At the top level a file-line-column location nests one level deep,
  // which always fits, so it needs no frame to count its depth.
  if (openLevels != 0)
    return std::nullopt;
  // A separate lexer over the same buffer does the looking ahead, so the position and current
  // token of the parser stay as they are.
  Lexer lookahead(state.lexer.getBuffer());
  lookahead.resetPosition(getToken().getEndLoc());
  if (!lookahead.lex().is(Token::LParen))
    return std::nullopt;
  FileLineColStart start{lookahead.lex(), Token()};
  if (!start.file.is(Token::String))
    return std::nullopt;
  start.colon = lookahead.lex();
  if (!start.colon.is(Token::Colon))
    return std::nullopt;
  return start;
}

// Continues from the tokens found by startsFileLineColLocation, jumping over `loc`, '(' and the
// file name.
LocationAttr AttrTypeParser::parseFileLineColLocation(const FileLineColStart &start) {
  // The tokens up to the colon were lexed by the lookahead already.
  StringAttr file = getLocationName(start.file);
  state.lexer.resetPosition(start.colon.getEndLoc());
  // The colon becomes the current token and the lexer stands right behind it, the state in which
  // parseFileLineCol expects to be called.
  state.token = start.colon;
  Attribute loc = parseFileLineCol(file);
  if (!loc || failed(parseToken(Token::RParen, "')' after the location")))
    return {};
  return loc.cast<LocationAttr>();
}

// Neighbouring locations often name the same file, so the last name is kept with its spelling and
// a repeat skips the decoding and the lookup in the context. The spelling is compared with its
// quotes and escapes; a different spelling simply replaces the entry.
StringAttr AttrTypeParser::getLocationName(const Token &token) {
  StringRef spelling = token.getSpelling();
  if (lastLocationName && spelling == lastLocationSpelling)
    return lastLocationName;
  std::string storage;
  lastLocationName = StringAttr::get(getContext(), token.getStringValue(storage));
  lastLocationSpelling = spelling;
  return lastLocationName;
}

// The current token must be the colon after the file name, which is dropped unchecked. For
// `"a.c":3:7` this then reads 3, the second colon and 7, and leaves the token after them to the
// caller.
Attribute AttrTypeParser::parseFileLineCol(StringAttr file) {
  consumeToken();
  std::optional<uint64_t> line = parseUnsigned(32, "line number");
  if (!line || failed(parseToken(Token::Colon, "':' and the column number")))
    return {};
  std::optional<uint64_t> column = parseUnsigned(32, "column number");
  if (!column)
    return {};
  return FileLineColLoc::get(file, static_cast<unsigned>(*line), static_cast<unsigned>(*column));
}

// Returns the handle for a bare or quoted key, or an empty handle after an error. Raising the
// counter keeps the spans around it out of the memo, so that each occurrence asks the dialect for
// its resource again.
AsmDialectResourceHandle AttrTypeParser::parseResourceHandle() {
  ++contextDependentForms;
  const Token &token = getToken();
  std::string key;
  if (token.is(Token::BareIdentifier))
    key = token.getSpelling().str();
  else if (token.is(Token::String))
    key = token.getStringValue();
  else {
    (void)emitWrongToken("resource key");
    return {};
  }
  consumeToken();
  // The builtin dialect must be loaded, as the pointer is used without a test. A key that is not
  // known yet gets a new resource, so a key may be used before anything else has mentioned it.
  return getContext()->getLoadedDialect<BuiltinDialect>()->getOrCreateResource(key);
}

} // namespace quor::detail
