/*
 * Turns the token stream into operations, blocks and regions without recursing for nested regions.
 * A header is parsed into a PendingOperation, which is finished at once when it has no regions and
 * otherwise waits in a Frame while the main loop reads its blocks and nested operations. After the
 * last region closes, the rest of the text gives the types, the operands are looked up and the
 * operation is created and placed in the enclosing block. Result names are reserved with the
 * header and bound once the operation exists. After an error the methods just return, and the
 * destructor frees what is left.
 */
#include "quor/Parser/OperationParser.h"

#include "quor/IR/OpTraits.h"
#include "quor/Parser/Parser.h"

namespace quor::detail {

OperationParser::OperationParser(ParserState &state, ValueScopes &scopes)
    : AttrTypeParser(state), scopes(scopes) {}

OperationParser::~OperationParser() { discardPartialIR(); }

void OperationParser::discardPartialIR() {
  // Values are never used outside the region that defines them (nor from
  // an enclosing one), so freeing the innermost parts first never leaves a
  // use of a freed value behind.
  while (!frames.empty()) {
    Frame &frame = *frames.back();
    // A block that is referenced but has no label yet is in no region, so it must be deleted here;
    // a defined one is freed with its region.
    for (StringRef name : frame.forwardBlocks) {
      BlockDefinition &def = frame.blocks.find(name)->second;
      if (!def.defined)
        delete def.block;
    }
    while (!frame.op.regions.empty())
      frame.op.regions.pop_back();
    frames.pop_back();
  }
}

OwningOpRef<> OperationParser::parseRootOperation() {
  PendingOperation rootOp;
  if (failed(parseOperationHeader(rootOp)))
    return nullptr;
  if (!rootOp.hasRegions) {
    if (failed(finishOperation(rootOp)))
      return nullptr;
    return std::move(root);
  }
  frames.push_back(std::make_unique<Frame>());
  frames.back()->op = std::move(rootOp);
  openRegion(*frames.back());

  // Each turn handles the end of a region, a label or one operation, for the innermost frame; the
  // loop ends when the root's own last region closes.
  while (!frames.empty()) {
    Frame &frame = *frames.back();
    const Token &token = getToken();
    if (token.is(Token::RBrace)) {
      if (failed(closeRegion(frame)))
        return nullptr;
      consumeToken();
      if (consumeIf(Token::Comma)) {
        if (failed(parseToken(Token::LBrace, "'{' to start the next region")))
          return nullptr;
        openRegion(frame);
        continue;
      }
      if (failed(parseToken(Token::RParen, "',' or ')' after the region")))
        return nullptr;
      // The frame is popped before the operation is finished, so that place() finds the enclosing
      // block, or no frame at all for the root.
      PendingOperation pending = std::move(frame.op);
      frames.pop_back();
      if (failed(finishOperation(pending)))
        return nullptr;
      continue;
    }
    if (token.is(Token::BlockName)) {
      if (failed(parseBlockLabel(frame)))
        return nullptr;
      continue;
    }
    if (!token.is(Token::ValueName) && !token.is(Token::String)) {
      (void)emitWrongToken("operation, block label or '}'");
      return nullptr;
    }

    // Operations before the first label form an entry block without a
    // label or arguments.
    if (!frame.block) {
      // This block is not entered in `frame.blocks`, so no successor list can name it.
      frame.block = new Block();
      frame.region->push_back(frame.block);
    }
    PendingOperation pending;
    if (failed(parseOperationHeader(pending)))
      return nullptr;
    if (pending.hasRegions) {
      if (frames.size() >= kMaxRegionNesting) {
        (void)emitError(pending.loc, "regions are nested more than " +
                                         std::to_string(kMaxRegionNesting) + " levels deep");
        return nullptr;
      }
      frames.push_back(std::make_unique<Frame>());
      frames.back()->op = std::move(pending);
      openRegion(*frames.back());
      continue;
    }
    if (failed(finishOperation(pending)))
      return nullptr;
  }
  return std::move(root);
}

void OperationParser::place(Operation *op) {
  if (frames.empty())
    root.reset(op);
  else
    frames.back()->block->push_back(op);
}

// Parses from the result names up to the properties and, if the operation has regions, the `({`
// that opens the first one. The caller must then push a frame, or call finishOperation when
// `hasRegions` is false.
LogicalResult OperationParser::parseOperationHeader(PendingOperation &op) {
  op.loc = getToken().getLoc();
  op.opsBuiltBefore = opsBuilt;
  if (getToken().is(Token::ValueName) && failed(parseResultGroups(op)))
    return failure();

  if (!getToken().is(Token::String))
    return emitWrongToken("operation name string");
  StringRef spelling = getToken().getSpelling();
  // The key is the spelling with its quotes, so a hit skips decoding the string. Empty names are
  // refused before the insert, so a hit needs no such check.
  if (detail::OperationNameImpl *cached = operationNames.lookup(spelling)) {
    op.name.emplace(cached);
  } else {
    std::string storage;
    StringRef name = getToken().getStringValue(storage);
    if (name.empty())
      return emitError(getToken().getLoc(), "an operation name cannot be empty");
    op.name.emplace(name, getContext());
    operationNames.insert(spelling, *op.name);
  }
  consumeToken();

  if (failed(parseOperands(op)))
    return failure();
  if (getToken().is(Token::LSquare) && failed(parseSuccessors(op)))
    return failure();
  if (consumeIf(Token::Less)) {
    op.propertiesLoc = getToken().getLoc();
    op.properties = parseAttribute();
    if (!op.properties || failed(parseToken(Token::Greater, "'>' after the properties")))
      return failure();
  }
  if (consumeIf(Token::LParen)) {
    op.hasRegions = true;
    return parseToken(Token::LBrace, "'{' to start a region");
  }
  return success();
}

// Reads groups such as `%a:2, %b =`, which record counts of 2 and 1 and bring `numResults` to 3.
// The names are just reserved here, as the operation that defines them does not exist yet.
LogicalResult OperationParser::parseResultGroups(PendingOperation &op) {
  while (true) {
    if (!getToken().is(Token::ValueName))
      return emitWrongToken("result name");
    StringRef name = getToken().getSpelling();
    ResultGroup group{getToken().getLoc(), 1, 0};
    consumeToken();
    if (consumeIf(Token::Colon)) {
      const char *countLoc = getToken().getLoc();
      std::optional<uint64_t> count = parseUnsigned(32, "result count");
      if (!count)
        return failure();
      if (*count == 0)
        return emitError(countLoc, "a result group must define at least one result");
      group.count = static_cast<unsigned>(*count);
    }
    // Added in 64 bits, as a 32-bit sum could wrap round and pass the test.
    if (op.numResults + uint64_t(group.count) > UINT32_MAX)
      return emitError(group.loc, "too many results");
    FailureOr<unsigned> reservation = scopes.reserveResults(name, group.loc, group.count);
    if (failed(reservation))
      return failure();
    group.reservation = *reservation;
    op.numResults += group.count;
    op.results.push_back(group);
    if (!consumeIf(Token::Comma))
      break;
  }
  return parseToken(Token::Equal, "',' or '=' after the result names");
}

// Records each operand by name and number without looking it up, because its type comes later in
// the signature. `%a#1` gives number 1 and a plain `%a` gives 0.
LogicalResult OperationParser::parseOperands(PendingOperation &op) {
  if (failed(parseToken(Token::LParen, "'(' and the operand list")))
    return failure();
  if (consumeIf(Token::RParen))
    return success();
  while (true) {
    if (!getToken().is(Token::ValueName))
      return emitWrongToken("operand");
    OperandRef operand{getToken().getSpelling(), getToken().getLoc(), 0};
    consumeToken();
    if (consumeIf(Token::Hash)) {
      std::optional<uint64_t> number = parseUnsigned(32, "result number");
      if (!number)
        return failure();
      operand.number = static_cast<unsigned>(*number);
    }
    op.operands.push_back(operand);
    if (consumeIf(Token::Comma))
      continue;
    return parseToken(Token::RParen, "',' or ')' in the operand list");
  }
}

LogicalResult OperationParser::parseSuccessors(PendingOperation &op) {
  // Block names belong to the region of a frame, and the root operation has none around it.
  if (frames.empty())
    return emitError(getToken().getLoc(), "the top-level operation cannot have successors");
  consumeToken();
  Frame &frame = *frames.back();
  while (true) {
    if (!getToken().is(Token::BlockName))
      return emitWrongToken("successor block name");
    StringRef name = getToken().getSpelling();
    BlockDefinition &def = frame.blocks[name];
    // The first reference to a block whose label has not been read creates it detached, so that
    // the successor list has a pointer to hold; parseBlockLabel later puts this same block in the
    // region.
    if (!def.block) {
      def.block = new Block();
      def.loc = getToken().getLoc();
      frame.forwardBlocks.push_back(name);
    }
    op.successors.push_back(def.block);
    consumeToken();
    if (consumeIf(Token::Comma))
      continue;
    return parseToken(Token::RSquare, "',' or ']' in the successor list");
  }
}

// Starts the next region of the frame's operation with no current block and no known block names,
// so labels are local to one region. The scope pushed here is popped by closeRegion.
void OperationParser::openRegion(Frame &frame) {
  frame.op.regions.push_back(std::make_unique<Region>());
  frame.region = frame.op.regions.back().get();
  frame.block = nullptr;
  frame.blocks.clear();
  frame.forwardBlocks.clear();
  const OperationName &name = *frame.op.name;
  scopes.pushRegion(name.getStringRef(), name.hasTrait<OpTrait::IsIsolatedFromAbove>());
}

LogicalResult OperationParser::closeRegion(Frame &frame) {
  for (StringRef name : frame.forwardBlocks) {
    const BlockDefinition &def = frame.blocks.find(name)->second;
    if (!def.defined)
      return emitError(def.loc, "reference to undefined block '" + name.str() + "'");
  }
  // Cleared after the check, because on failure discardPartialIR still needs these entries to free
  // the undefined blocks.
  frame.forwardBlocks.clear();
  frame.blocks.clear();
  scopes.popRegion();
  return success();
}

LogicalResult OperationParser::parseBlockLabel(Frame &frame) {
  StringRef name = getToken().getSpelling();
  const char *loc = getToken().getLoc();
  BlockDefinition &def = frame.blocks[name];
  if (def.defined)
    return emitErrorWithNote(loc, "redefinition of block '" + name.str() + "'", def.loc,
                             "first defined here");
  if (!def.block)
    def.block = new Block();
  // Set together with the append below: from then on the region owns the block, and
  // discardPartialIR must not delete it as well.
  def.defined = true;
  def.loc = loc;
  frame.region->push_back(def.block);
  frame.block = def.block;
  consumeToken();

  if (consumeIf(Token::LParen)) {
    // At least one argument is needed after `(`, so `^name()` is an error.
    while (true) {
      if (!getToken().is(Token::ValueName))
        return emitWrongToken("block argument name");
      StringRef argName = getToken().getSpelling();
      const char *argLoc = getToken().getLoc();
      consumeToken();
      if (failed(parseToken(Token::Colon, "':' and the argument type")))
        return failure();
      Type type = parseType();
      if (!type)
        return failure();
      std::optional<Location> location = parseOptionalLocation();
      if (!location)
        return failure();
      BlockArgument arg = frame.block->addArgument(type, *location);
      if (failed(scopes.defineArgument(argName, argLoc, arg)))
        return failure();
      if (consumeIf(Token::Comma))
        continue;
      if (failed(parseToken(Token::RParen, "',' or ')' in the block arguments")))
        return failure();
      break;
    }
  }
  return parseToken(Token::Colon, "':' after the block label");
}

// By now the regions are closed and the frame, if there was one, is popped, so operand names are
// resolved in the scope around the operation.
LogicalResult OperationParser::finishOperation(PendingOperation &pending) {
  QuorContext *context = getContext();
  DictionaryAttr attrs;
  if (getToken().is(Token::LBrace)) {
    attrs = parseAttribute().dyn_cast_or_null<DictionaryAttr>();
    if (!attrs)
      return failure();
  }
  if (failed(parseToken(Token::Colon, "':' and the operation's function type")))
    return failure();
  const char *typeLoc = getToken().getLoc();
  FunctionType type = parseFunctionType();
  if (!type)
    return failure();
  std::optional<Location> location = parseOptionalLocation();
  if (!location)
    return failure();

  auto plural = [](size_t n, StringRef word) {
    return std::to_string(n) + " " + word.str() + (n == 1 ? "" : "s");
  };
  // The loop below indexes the operands by the signature's inputs, so the two counts must agree
  // first.
  if (type.getNumInputs() != pending.operands.size()) {
    (void)emitError(typeLoc, "the operation has " + plural(pending.operands.size(), "operand") +
                                 ", but its function type lists " +
                                 plural(type.getNumInputs(), "input type"));
    return failure();
  }
  if (type.getNumResults() != pending.numResults) {
    (void)emitError(typeLoc, "the operation defines " + plural(pending.numResults, "result") +
                                 ", but its function type lists " +
                                 plural(type.getNumResults(), "result type"));
    return failure();
  }

  operands.clear();
  for (unsigned i = 0, e = type.getNumInputs(); i != e; ++i) {
    const OperandRef &operand = pending.operands[i];
    Value value = scopes.resolveUse(operand.name, operand.number, operand.loc, type.getInput(i));
    if (!value)
      return failure();
    operands.push_back(value);
  }
  bool registered = pending.name->isRegistered();

  // The dictionary parsed is the operation's as it stands. Placed at once,
  // the operation belongs to the partial IR whatever fails next.
  Operation *op =
      Operation::create(*location, *pending.name, type.getResults(), operands, attrs,
                        registered ? Attribute() : pending.properties, pending.successors,
                        static_cast<unsigned>(pending.regions.size()));
  for (unsigned i = 0, e = op->getNumRegions(); i != e; ++i)
    op->getRegion(i).takeBody(*pending.regions[i]);
  pending.regions.clear();
  place(op);
  // Example: with `opsBuiltBefore` at 4 and no nested operations, the count becomes 5 and the test
  // below finds 4 equal to 4, so no ordering is requested. With two nested operations it becomes
  // 7, and 6 differs from 4, so ordering is requested for each operand.
  ++opsBuilt;
  if (registered && pending.properties) {
    // The failure text is caught in a local diagnostic and copied out before that diagnostic is
    // abandoned, so the error can be reported at the properties' place in the text instead.
    InFlightDiagnostic diag(context, Diagnostic(*location, DiagnosticSeverity::Error));
    LogicalResult result = op->setPropertiesFromAttribute(pending.properties, &diag);
    std::string message = diag.getDiagnostic()->str();
    diag.abandon();
    if (failed(result))
      return emitError(pending.propertiesLoc,
                       "invalid properties" + (message.empty() ? std::string() : ": " + message));
  }

  // The uses in the regions were created before the operands, which come
  // first in the text.
  if (opsBuilt - 1 != pending.opsBuiltBefore)
    for (Value operand : op->getOperands())
      scopes.requestOrdering(operand);
  return defineResults(pending, op);
}

// Hands each group its first result index, the sum of the counts before it: counts of 2 and 1
// start at 0 and 2.
LogicalResult OperationParser::defineResults(PendingOperation &pending, Operation *op) {
  unsigned first = 0;
  for (const ResultGroup &group : pending.results) {
    if (failed(scopes.defineResults(group.reservation, op, first)))
      return failure();
    first += group.count;
  }
  return success();
}

} // namespace quor::detail
