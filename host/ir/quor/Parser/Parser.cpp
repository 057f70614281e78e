/*
 * Parses a whole source text or file into an operation, or a single attribute or type from a
 * string. The parsers of one run share a ParserState, so each goes on where the one before
 * stopped. Errors found in the text are reported once parsing has ended: with position and snippet
 * for source text, as a bare message for a single attribute or type. Running out of memory is
 * caught around each parse and gives a null result too.
 */
#include "quor/Parser/Parser.h"

#include "quor/IR/Diagnostics.h"
#include "quor/IR/Location.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/AttrTypeParser.h"
#include "quor/Parser/OperationParser.h"
#include "quor/Parser/ResourceParser.h"
#include "quor/Parser/UseListOrders.h"
#include "quor/Parser/ValueScopes.h"
#include "yolt/MemoryBuffer.h"

#include <new>
#include <string>

namespace quor {

namespace {
/// The whole file: the root operation, then the trailers.
OwningOpRef<> parseFile(detail::ParserState &state, FallbackAsmResourceMap *externalResources) {
  detail::ParserBase base(state);
  // The scopes own the placeholders of forward references, which the IR may
  // still use when it is discarded after an error, so they outlive it.
  detail::ValueScopes scopes(base, state.lexer.getBuffer().size());
  OwningOpRef<> root = detail::OperationParser(state, scopes).parseRootOperation();
  // Waits for the whole root operation, since a name may be used before the text defines it.
  if (!root || failed(scopes.checkAllResolved()))
    return nullptr;

  detail::UseListOrders useListOrders(state, scopes);
  // Both trailers are optional but their order is fixed: `uselists` after `resources` ends in the
  // error below.
  if (base.getToken().isKeyword("uselists") && failed(useListOrders.parseDirectives()))
    return nullptr;
  detail::ResourceParser resources(state, externalResources);
  if (base.getToken().isKeyword("resources") && failed(resources.parseResources()))
    return nullptr;
  if (!base.getToken().is(detail::Token::Eof)) {
    (void)base.emitWrongToken("'uselists', 'resources' or the end of the file after the "
                              "top-level operation");
    return nullptr;
  }
  // Neither step runs until the end of the file has been reached, and the resources are committed
  // last, so text with a syntax error commits none.
  if (failed(useListOrders.apply(root.get())) || failed(resources.commit()))
    return nullptr;
  return root;
}

/// One attribute or type, parsed by `parse`, that takes the whole text
/// unless `consumed` is given.
template <class T, class ParseFn>
T parseOneOrThrow(StringRef text, QuorContext *context, std::string *error, size_t *consumed,
                  StringRef what, ParseFn parse) {
  detail::ParserState state(text, context);
  detail::AttrTypeParser parser(state);
  T result = parse(parser);
  // The error lands in `state.error`, which the next test turns into a null result.
  if (result && !consumed && !parser.getToken().is(detail::Token::Eof))
    (void)parser.emitWrongToken("the end of the text after the " + what.str());
  if (state.error) {
    if (error)
      *error = state.error->message;
    else
      emitError(UnknownLoc::get(context), state.error->message);
    return {};
  }
  // Measured to the end of the last token used, not to the current token, which is read already
  // but belongs to what follows.
  if (consumed)
    *consumed = static_cast<size_t>(state.lastTokenEnd - text.begin());
  return result;
}

void reportError(QuorContext *context, StringRef buffer, StringRef bufferName,
                 const detail::SourceDiagnostic &error) {
  auto locate = [&](const char *loc, std::string &snippet) {
    detail::SourcePosition position = detail::getSourcePosition(buffer, loc);
    snippet = detail::formatSourceSnippet(position);
    return FileLineColLoc::get(context, bufferName, position.line, position.column);
  };
  std::string snippet;
  InFlightDiagnostic diag = emitError(locate(error.loc, snippet));
  // Streamed before the note is located, because that call overwrites `snippet`.
  diag << error.message << "\n" << snippet;
  if (error.noteLoc) {
    Location noteLoc = locate(error.noteLoc, snippet);
    diag.attachNote(noteLoc) << error.note << "\n" << snippet;
  }
}

/// Reports that memory ran out while parsing `what`, in `error` when given
/// and otherwise to the context's handler. The memory that the parse held
/// is free again by now, so the report itself normally finds room.
void reportOutOfMemory(QuorContext *context, const Twine &what, std::string *error = nullptr) {
  // A second failure is swallowed: the report is lost, but the callers still return null.
  try {
    std::string message = ("out of memory while parsing " + what).str();
    if (error)
      *error = std::move(message);
    else
      emitError(UnknownLoc::get(context), message);
  } catch (const std::bad_alloc &) {
  }
}

template <class T, class ParseFn>
T parseOne(StringRef text, QuorContext *context, std::string *error, size_t *consumed,
           StringRef what, ParseFn parse) {
  // The parser state lives in parseOneOrThrow, so unwinding has freed it before the handler asks
  // for memory.
  try {
    return parseOneOrThrow<T>(text, context, error, consumed, what, parse);
  } catch (const std::bad_alloc &) {
    reportOutOfMemory(context, "the " + what, error);
    return {};
  }
}
} // namespace

OwningOpRef<> parseSourceString(StringRef text, QuorContext *context, StringRef bufferName,
                                FallbackAsmResourceMap *externalResources) {
  try {
    detail::ParserState state(text, context);
    OwningOpRef<> root = parseFile(state, externalResources);
    // The recorded error decides the outcome, whether or not a root came back.
    if (state.error) {
      reportError(context, text, bufferName, *state.error);
      return nullptr;
    }
    return root;
  } catch (const std::bad_alloc &) {
    reportOutOfMemory(context, "'" + bufferName + "'");
    return nullptr;
  }
}

OwningOpRef<> parseSourceFile(StringRef path, QuorContext *context,
                              FallbackAsmResourceMap *externalResources) {
  // Renames standard input for diagnostics alone; getFile still gets `-`.
  StringRef bufferName = path == "-" ? "<stdin>" : path;
  std::unique_ptr<yolt::MemoryBuffer> buffer;
  try {
    std::string error;
    buffer = yolt::MemoryBuffer::getFile(path, error);
    if (!buffer) {
      emitError(UnknownLoc::get(context), error);
      return nullptr;
    }
  } catch (const std::bad_alloc &) {
    reportOutOfMemory(context, "'" + bufferName + "'");
    return nullptr;
  }
  // `buffer` stays alive through this call, which works on a reference to its text.
  return parseSourceString(buffer->getBuffer(), context, bufferName, externalResources);
}

Attribute parseAttribute(StringRef text, QuorContext *context, std::string *error,
                         size_t *consumed) {
  return parseOne<Attribute>(
      text, context, error, consumed, "attribute",
      [](detail::AttrTypeParser &parser) { return parser.parseAttribute(); });
}

Type parseType(StringRef text, QuorContext *context, std::string *error, size_t *consumed) {
  return parseOne<Type>(text, context, error, consumed, "type",
                        [](detail::AttrTypeParser &parser) { return parser.parseType(); });
}

} // namespace quor
