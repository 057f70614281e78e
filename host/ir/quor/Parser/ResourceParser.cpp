#include "quor/Parser/ResourceParser.h"

#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/Allocator.h"
#include "yolt/CachedHashStringRef.h"

#include <cstring>
#include <string>
#include <variant>

namespace quor::detail {

namespace {
/// Names given so far, each with where it was first given. Lookups hash a
/// name once and compare names only when their hashes match, so that a
/// million names take a million steps; the set keeps copies of the names,
/// since the parsed ones move.
class FirstMentions {
public:
  /// Records `name` as given at `loc`, or returns where it was given before.
  const char *insert(StringRef name, const char *loc) {
    yolt::CachedHashStringRef key(name);
    if (const char *earlier = mentions.lookup(key))
      return earlier;
    char *copy = names.Allocate<char>(name.size());
    std::memcpy(copy, name.data(), name.size());
    mentions.try_emplace(yolt::CachedHashStringRef(StringRef(copy, name.size()), key.hash()), loc);
    return nullptr;
  }

private:
  yolt::BumpPtrAllocator names;
  DenseMap<yolt::CachedHashStringRef, const char *> mentions;
};
} // namespace

/// A parsed entry of a dialect group, as handed to the dialect.
class ResourceParser::TextResourceEntry final : public AsmParsedResourceEntry {
public:
  TextResourceEntry(ParserBase &parser, StringRef groupName, const Entry &entry)
      : parser(parser), groupName(groupName), entry(entry) {}

  StringRef getKey() const override { return entry.key; }
  AsmResourceEntryKind getKind() const override {
    if (std::holds_alternative<bool>(entry.value))
      return AsmResourceEntryKind::Bool;
    if (std::holds_alternative<std::string>(entry.value))
      return AsmResourceEntryKind::String;
    return AsmResourceEntryKind::Blob;
  }
  FailureOr<bool> parseAsBool() const override {
    if (failed(checkKind(AsmResourceEntryKind::Bool)))
      return failure();
    return std::get<bool>(entry.value);
  }
  FailureOr<std::string> parseAsString() const override {
    if (failed(checkKind(AsmResourceEntryKind::String)))
      return failure();
    return std::get<std::string>(entry.value);
  }
  FailureOr<Blob> parseAsBlob() const override {
    if (failed(checkKind(AsmResourceEntryKind::Blob)))
      return failure();
    const auto &parsed = std::get<FallbackAsmResourceMap::Blob>(entry.value);
    Blob blob;
    blob.data = parsed.data;
    blob.alignment = parsed.alignment;
    // The parsed bytes go away with the parser.
    blob.outlivesRead = false;
    return blob;
  }
  LogicalResult emitError(const Twine &message) const override {
    return parser.emitError(entry.loc, "resource '" + entry.key + "' of dialect '" +
                                           groupName.str() + "': " + message.str());
  }

private:
  ParserBase &parser;
  StringRef groupName;
  const Entry &entry;
};

LogicalResult ResourceParser::parseResources() {
  consumeToken();
  if (failed(parseToken(Token::LBrace, "'{' after 'resources'")))
    return failure();
  FirstMentions seenGroups[2];
  while (!consumeIf(Token::RBrace)) {
    const Token kindToken = getToken();
    bool isDialect = kindToken.isKeyword("dialect");
    if (!isDialect && !kindToken.isKeyword("external")) {
      if (kindToken.is(Token::BareIdentifier))
        return emitError(kindToken.getLoc(), "unknown resource group kind '" +
                                                 kindToken.getSpelling().str() +
                                                 "': expected 'dialect' or 'external'");
      return emitWrongToken("resource group ('dialect' or 'external') or '}'");
    }
    consumeToken();
    if (!getToken().is(Token::String))
      return emitWrongToken("string with the resource group name");
    const char *nameLoc = getToken().getLoc();
    Group group;
    group.name = getToken().getStringValue();
    if (const char *earlier = seenGroups[isDialect].insert(group.name, nameLoc))
      return emitErrorWithNote(nameLoc, "duplicate resource group '" + group.name + "'", earlier,
                               "first given here");
    consumeToken();

    const OpAsmDialectInterface *dialectInterface = nullptr;
    bool isBuiltin = isDialect && group.name == BuiltinDialect::getDialectNamespace();
    if (isDialect && !isBuiltin) {
      Dialect *dialect = getContext()->getLoadedDialect(group.name);
      if (!dialect)
        return emitError(nameLoc, "unknown dialect '" + group.name + "' in the resources");
      dialectInterface = dialect->getRegisteredInterface<OpAsmDialectInterface>();
      if (!dialectInterface)
        return emitError(nameLoc, "dialect '" + group.name + "' has no resources that can be read");
    }
    if (!isDialect) {
      if (!externalResources)
        return emitError(kindToken.getLoc(), "external resource group '" + group.name +
                                                 "' cannot be kept: no resource map was given");
      if (externalResources->findGroup(group.name))
        return emitError(nameLoc,
                         "the resource map already holds a group named '" + group.name + "'");
    }

    if (failed(parseGroupEntries(group)))
      return failure();
    if (!isDialect) {
      externalGroups.push_back(std::move(group));
      continue;
    }
    if (!isBuiltin) {
      dialectGroups.push_back({dialectInterface, std::move(group)});
      continue;
    }
    for (Entry &entry : group.entries) {
      if (!std::holds_alternative<FallbackAsmResourceMap::Blob>(entry.value))
        return emitError(entry.loc,
                         "resource '" + entry.key + "' of the builtin dialect must be a blob");
      builtinEntries.push_back(std::move(entry));
    }
  }
  return success();
}

LogicalResult ResourceParser::parseGroupEntries(Group &group) {
  if (failed(parseToken(Token::LBrace, "'{' and the resource entries")))
    return failure();
  if (consumeIf(Token::RBrace))
    return success();
  FirstMentions seenKeys;
  while (true) {
    if (!getToken().is(Token::String))
      return emitWrongToken("string with the resource key");
    Entry entry;
    entry.loc = getToken().getLoc();
    entry.key = getToken().getStringValue();
    if (const char *earlier = seenKeys.insert(entry.key, entry.loc))
      return emitErrorWithNote(
          entry.loc, "duplicate resource key '" + entry.key + "' in group '" + group.name + "'",
          earlier, "first given here");
    consumeToken();
    if (failed(parseToken(Token::Equal, "'=' after the resource key")) ||
        failed(parseEntryValue(entry)))
      return failure();
    group.entries.push_back(std::move(entry));
    if (consumeIf(Token::Comma))
      continue;
    return parseToken(Token::RBrace, "',' or '}' in the resource entries");
  }
}

LogicalResult ResourceParser::parseEntryValue(Entry &entry) {
  const Token &token = getToken();
  if (consumeIfKeyword("true")) {
    entry.value = true;
    return success();
  }
  if (consumeIfKeyword("false")) {
    entry.value = false;
    return success();
  }
  if (token.is(Token::String)) {
    entry.value = token.getStringValue();
    consumeToken();
    return success();
  }
  if (consumeIfKeyword("blob")) {
    FallbackAsmResourceMap::Blob blob;
    if (failed(parseBlob(blob)))
      return failure();
    entry.value = std::move(blob);
    return success();
  }
  return emitWrongToken("resource value ('true', 'false', a string or a blob)");
}

namespace {
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}
} // namespace

LogicalResult ResourceParser::parseBlob(FallbackAsmResourceMap::Blob &blob) {
  if (failed(parseToken(Token::Less, "'<' and the blob alignment")))
    return failure();
  const char *alignLoc = getToken().getLoc();
  std::optional<uint64_t> alignment = parseUnsigned(64, "blob alignment");
  if (!alignment)
    return failure();
  if (*alignment == 0 || (*alignment & (*alignment - 1)) != 0)
    return emitError(alignLoc,
                     "blob alignment " + std::to_string(*alignment) + " is not a power of two");
  if (*alignment > kMaxTextBlobAlignment)
    return emitError(alignLoc, "blob alignment " + std::to_string(*alignment) + " is larger than " +
                                   std::to_string(kMaxTextBlobAlignment) +
                                   ", the largest that the text format allows");
  blob.alignment = static_cast<uint32_t>(*alignment);
  if (failed(parseToken(Token::Greater, "'>' after the blob alignment")))
    return failure();
  if (!getToken().isKeyword("x"))
    return emitWrongToken("hex string x\"...\" with the blob data");
  consumeToken();
  if (!getToken().is(Token::String))
    return emitWrongToken("hex string x\"...\" with the blob data");
  const char *dataLoc = getToken().getLoc();
  std::string hex = getToken().getStringValue();
  if (hex.size() % 2 != 0)
    return emitError(dataLoc, "malformed hex blob: it has an odd number of hex digits (" +
                                  std::to_string(hex.size()) + ")");
  blob.data.resize(hex.size() / 2);
  for (size_t i = 0, e = hex.size(); i != e; i += 2) {
    int high = hexDigitValue(hex[i]);
    int low = hexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      char bad = high < 0 ? hex[i] : hex[i + 1];
      return emitError(dataLoc,
                       std::string("malformed hex blob: '") + bad + "' is not a hex digit");
    }
    blob.data[i / 2] = static_cast<char>(high * 16 + low);
  }
  consumeToken();
  return success();
}

LogicalResult ResourceParser::commit() {
  auto *builtin = getContext()->getLoadedDialect<BuiltinDialect>();
  // Another parse into this context may have given a key its data;
  // replacing different data would change that IR. All keys are checked
  // before any is set.
  SmallVector<AsmDialectResourceHandle, 4> handles;
  for (const Entry &entry : builtinEntries) {
    const auto &blob = std::get<FallbackAsmResourceMap::Blob>(entry.value);
    AsmDialectResourceHandle handle = builtin->getOrCreateResource(entry.key);
    handles.push_back(handle);
    if (builtin->holdsOtherBlob(handle, blob.data, blob.alignment))
      return emitError(entry.loc,
                       "resource '" + entry.key + "' already holds different data in this context");
  }
  // Every key of the other dialects is declared before any data is handed
  // over, so that a key that a dialect refuses stops the parse before data
  // is set. A dialect may still refuse data it is handed; that fails the
  // parse, and the builtin blobs are set only after all were taken.
  for (const DialectGroup &dialectGroup : dialectGroups)
    for (const Entry &entry : dialectGroup.group.entries)
      if (failed(dialectGroup.interface->declareResource(entry.key)))
        return emitError(entry.loc, "dialect '" + dialectGroup.group.name + "' has no resource '" +
                                        entry.key + "'");
  for (const DialectGroup &dialectGroup : dialectGroups) {
    for (const Entry &entry : dialectGroup.group.entries) {
      TextResourceEntry parsed(*this, dialectGroup.group.name, entry);
      if (succeeded(dialectGroup.interface->parseResource(parsed)))
        continue;
      if (!hadError())
        (void)parsed.emitError("its data was refused");
      return failure();
    }
  }
  // Setting the blobs and adding the groups needs memory; should it run
  // out, whatever was set is taken back before the failure goes on.
  size_t groupsBefore = externalResources ? externalResources->getGroups().size() : 0;
  SmallVector<AsmDialectResourceHandle, 4> newlySet;
  try {
    for (size_t i = 0, e = builtinEntries.size(); i != e; ++i) {
      // A resource that holds data holds this data, as checked above.
      if (builtin->getBlob(handles[i]))
        continue;
      const auto &blob = std::get<FallbackAsmResourceMap::Blob>(builtinEntries[i].value);
      newlySet.push_back(handles[i]);
      builtin->setBlob(handles[i], blob.data, blob.alignment);
    }
    for (Group &parsed : externalGroups) {
      FallbackAsmResourceMap::Group &group = externalResources->getOrCreateGroup(parsed.name);
      group.entries.reserve(parsed.entries.size());
      for (Entry &entry : parsed.entries)
        group.entries.push_back({std::move(entry.key), std::move(entry.value)});
    }
  } catch (...) {
    for (const AsmDialectResourceHandle &handle : newlySet)
      builtin->dropBlob(handle);
    if (externalResources)
      externalResources->eraseGroupsFrom(groupsBefore);
    throw;
  }
  return success();
}

} // namespace quor::detail
