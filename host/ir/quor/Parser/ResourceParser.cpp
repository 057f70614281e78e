#include "quor/Parser/ResourceParser.h"

#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/Allocator.h"
#include "yolt/CachedHashStringRef.h"

#include <algorithm>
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
    // The copy is made before the one probe that looks up and inserts; only
    // a repeated name, which fails the parse, wastes it.
    char *copy = names.Allocate<char>(name.size());
    std::memcpy(copy, name.data(), name.size());
    auto [it, inserted] =
        mentions.try_emplace(yolt::CachedHashStringRef(StringRef(copy, name.size())), loc);
    return inserted ? nullptr : it->second;
  }

private:
  yolt::BumpPtrAllocator names;
  DenseMap<yolt::CachedHashStringRef, const char *> mentions;
};

/// How many lookups ahead a pass over many names starts loading the table
/// entries it will probe, so that their cache misses overlap.
constexpr size_t kLookAhead = 8;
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
  LogicalResult parsed = parseGroups();
  if (failed(stageExternalGroups()))
    return failure();
  return parsed;
}

LogicalResult ResourceParser::stageExternalGroups() {
  // The names are compared once all are read, so that the lookups of a
  // million names overlap instead of waiting on memory one at a time. A
  // name repeated before an error that stopped the groups comes first in
  // the text, so it is the error to report.
  stagedGroups.reserveGroups(externalGroups.size());
  for (size_t i = 0, e = externalGroups.size(); i != e; ++i) {
    if (i + kLookAhead < e)
      stagedGroups.prefetchGroup(externalGroups[i + kLookAhead]->name);
    auto inserted = stagedGroups.insertGroup(std::move(externalGroups[i]));
    if (inserted.second)
      continue;
    // The groups staged so far are those before this one, in order.
    const FallbackAsmResourceMap::Group *earlier = &inserted.first;
    ArrayRef<std::unique_ptr<FallbackAsmResourceMap::Group>> staged = stagedGroups.getGroups();
    size_t first = static_cast<size_t>(
        std::find_if(staged.begin(), staged.end(),
                     [&](const auto &candidate) { return candidate.get() == earlier; }) -
        staged.begin());
    state.error.reset();
    return emitErrorWithNote(externalGroupLocs[i],
                             "duplicate resource group '" + earlier->name + "'",
                             externalGroupLocs[first], "first given here");
  }
  externalGroups.clear();
  externalGroups.shrink_to_fit();
  externalGroupLocs.clear();
  externalGroupLocs.shrink_to_fit();
  return success();
}

LogicalResult ResourceParser::parseGroups() {
  FirstMentions seenDialectGroups;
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
    std::string decoded;
    StringRef name = getToken().getStringValue(decoded);
    consumeToken();

    if (!isDialect) {
      // The group is kept, for the check of its name, before anything else
      // can fail on it.
      auto group = std::make_unique<FallbackAsmResourceMap::Group>();
      group->name = name.str();
      externalGroupLocs.push_back(nameLoc);
      FallbackAsmResourceMap::Group &external = *externalGroups.emplace_back(std::move(group));
      if (!externalResources)
        return emitError(kindToken.getLoc(), "external resource group '" + external.name +
                                                 "' cannot be kept: no resource map was given");
      if (externalResources->findGroup(external.name))
        return emitError(nameLoc,
                         "the resource map already holds a group named '" + external.name + "'");
      std::vector<Entry> entries;
      if (failed(parseGroupEntries(external.name, entries)))
        return failure();
      external.entries.reserve(entries.size());
      for (Entry &entry : entries)
        external.entries.push_back({std::move(entry.key), std::move(entry.value)});
      continue;
    }

    if (!decoded.empty()) {
      char *copy = names.Allocate<char>(decoded.size());
      std::memcpy(copy, decoded.data(), decoded.size());
      name = StringRef(copy, decoded.size());
    }
    if (const char *earlier = seenDialectGroups.insert(name, nameLoc))
      return emitErrorWithNote(nameLoc, "duplicate resource group '" + name.str() + "'", earlier,
                               "first given here");
    Group group;
    group.name = name;
    if (name == BuiltinDialect::getDialectNamespace()) {
      if (failed(parseGroupEntries(name, group.entries)))
        return failure();
      for (Entry &entry : group.entries) {
        if (!std::holds_alternative<FallbackAsmResourceMap::Blob>(entry.value))
          return emitError(entry.loc,
                           "resource '" + entry.key + "' of the builtin dialect must be a blob");
        builtinEntries.push_back(std::move(entry));
      }
      continue;
    }
    Dialect *dialect = getContext()->getLoadedDialect(name);
    if (!dialect)
      return emitError(nameLoc, "unknown dialect '" + name.str() + "' in the resources");
    const auto *dialectInterface = dialect->getRegisteredInterface<OpAsmDialectInterface>();
    if (!dialectInterface)
      return emitError(nameLoc, "dialect '" + name.str() + "' has no resources that can be read");
    if (failed(parseGroupEntries(name, group.entries)))
      return failure();
    dialectGroups.push_back({dialectInterface, std::move(group)});
  }
  return success();
}

LogicalResult ResourceParser::parseGroupEntries(StringRef groupName, std::vector<Entry> &entries) {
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
      return emitErrorWithNote(entry.loc,
                               "duplicate resource key '" + entry.key + "' in group '" +
                                   groupName.str() + "'",
                               earlier, "first given here");
    consumeToken();
    if (failed(parseToken(Token::Equal, "'=' after the resource key")) ||
        failed(parseEntryValue(entry)))
      return failure();
    entries.push_back(std::move(entry));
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
        return emitError(entry.loc, "dialect '" + dialectGroup.group.name.str() +
                                        "' has no resource '" + entry.key + "'");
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
    if (externalResources)
      externalResources->appendGroups(std::move(stagedGroups));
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
