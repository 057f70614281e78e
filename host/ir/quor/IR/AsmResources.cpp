/*
 * Stores resource entries in named groups and hands them on to a builder later. A parser object
 * copies each parsed entry into its group, and printer objects replay the groups in order. The map
 * keeps its groups in an owning vector and in a hash index of raw pointers, where `indexed` counts
 * the leading vector elements that the index covers. Appending to an empty map leaves the index
 * behind, so insertion and reservation call indexAll first to catch up.
 */
#include "quor/IR/AsmResources.h"

#include <algorithm>
#include <iterator>

namespace quor {

// Under the Itanium ABI these out-of-line destructors are the key functions of their classes, so
// the vtables are emitted with this source alone.
AsmResourceBuilder::~AsmResourceBuilder() = default;
AsmResourcePrinter::~AsmResourcePrinter() = default;
AsmParsedResourceEntry::~AsmParsedResourceEntry() = default;
AsmResourceParser::~AsmResourceParser() = default;

namespace {
const char *kindName(AsmResourceEntryKind kind) {
  switch (kind) {
  case AsmResourceEntryKind::Blob:
    return "a blob";
  case AsmResourceEntryKind::Bool:
    return "a bool";
  case AsmResourceEntryKind::String:
    break;
  }
  return "a string";
}
} // namespace

// A blob entry read as a bool gives "expected a bool, but the entry is a blob".
LogicalResult AsmParsedResourceEntry::checkKind(AsmResourceEntryKind expected) const {
  if (getKind() == expected)
    return success();
  return emitError(std::string("expected ") + kindName(expected) + ", but the entry is " +
                   kindName(getKind()));
}

FailureOr<AsmParsedResourceEntry::Value> AsmParsedResourceEntry::parseValue() const {
  switch (getKind()) {
  case AsmResourceEntryKind::Bool: {
    FailureOr<bool> flag = parseAsBool();
    if (failed(flag))
      return failure();
    return Value(*flag);
  }
  case AsmResourceEntryKind::String: {
    FailureOr<std::string> str = parseAsString();
    if (failed(str))
      return failure();
    return Value(std::move(*str));
  }
  case AsmResourceEntryKind::Blob:
    break;
  }
  FailureOr<Blob> blob = parseAsBlob();
  if (failed(blob))
    return failure();
  // Copies only the view, not the bytes: they still belong to whatever buffer the reader took them
  // from.
  return Value(*blob);
}

FallbackAsmResourceMap::Group &FallbackAsmResourceMap::getOrCreateGroup(StringRef name) {
  // The group is built before the lookup because the index key refers to the name stored inside
  // it. If the name is already held, this new group is dropped and the existing one returned.
  auto group = std::make_unique<Group>();
  group->name = name.str();
  return insertGroup(std::move(group)).first;
}

std::pair<FallbackAsmResourceMap::Group &, bool>
FallbackAsmResourceMap::insertGroup(std::unique_ptr<Group> &&group) {
  // One probe looks up and inserts, keyed by the group's own name, which
  // never moves. The vector has room before the index takes the group, so
  // that no failure leaves one of them without the other.
  indexAll();
  // Capacity grows 0, 4, 8, 16 and so on. Reserving just one more slot each time could reallocate
  // on every insertion; with the room made here, the push_back below cannot throw for lack of
  // memory.
  if (groups.size() == groups.capacity())
    groups.reserve(std::max<size_t>(4, 2 * groups.capacity()));
  auto [it, inserted] =
      groupsByName.try_emplace(yolt::CachedHashStringRef(group->name), group.get());
  if (!inserted)
    return {*it->second, false};
  groups.push_back(std::move(group));
  indexed = groups.size();
  return {*groups.back(), true};
}

namespace {
/// How many names ahead a pass over many names starts loading the index
/// entries it will probe, so that their cache misses overlap.
constexpr size_t kLookAhead = 8;
} // namespace

void FallbackAsmResourceMap::appendGroups(FallbackAsmResourceMap &&other) {
  // Taking over the whole vector needs no name comparison, as the groups of one map are already
  // distinct. Swapping the index with a temporary releases its storage too, and `indexed` at 0
  // makes the next indexAll build it anew.
  if (groups.empty()) {
    groups.swap(other.groups);
    DenseMap<yolt::CachedHashStringRef, Group *>().swap(groupsByName);
    DenseMap<yolt::CachedHashStringRef, Group *>().swap(other.groupsByName);
    indexed = other.indexed = 0;
    return;
  }
  reserveGroups(other.groups.size());
  for (size_t i = 0, e = other.groups.size(); i != e; ++i) {
    // With 20 groups, steps 0 to 11 prefetch names 8 to 19. The group ahead has not been moved
    // from yet, so its pointer is still valid.
    if (i + kLookAhead < e)
      prefetchGroup(other.groups[i + kLookAhead]->name);
    std::unique_ptr<Group> &incoming = other.groups[i];
    auto [group, inserted] = insertGroup(std::move(incoming));
    if (inserted)
      continue;
    // insertGroup left `incoming` untouched, since the name was taken, so its entries can still be
    // moved out. They follow those already in the group.
    group.entries.insert(group.entries.end(), std::make_move_iterator(incoming->entries.begin()),
                         std::make_move_iterator(incoming->entries.end()));
  }
  other.groups.clear();
  other.groupsByName.clear();
  other.indexed = 0;
}

void FallbackAsmResourceMap::indexAll() {
  if (indexed == groups.size())
    return;
  // The groups were distinct when they came, so each is inserted.
  groupsByName.reserve(groups.size());
  for (size_t i = indexed, e = groups.size(); i != e; ++i) {
    if (i + kLookAhead < e)
      prefetchGroup(groups[i + kLookAhead]->name);
    groupsByName.try_emplace(yolt::CachedHashStringRef(groups[i]->name), groups[i].get());
  }
  // Set last: if an insertion throws, the next call repeats the range, and try_emplace skips the
  // groups already there.
  indexed = groups.size();
}

void FallbackAsmResourceMap::reserveGroups(size_t count) {
  indexAll();
  groups.reserve(groups.size() + count);
  groupsByName.reserve(groupsByName.size() + count);
}

// Works from the back and drops the index key before the group that holds its name. With 5 groups,
// `indexed` 3 and `first` 2, two groups are just popped, the third also leaves the index, and
// `indexed` becomes 2.
void FallbackAsmResourceMap::eraseGroupsFrom(size_t first) {
  while (groups.size() > first) {
    if (groups.size() <= indexed)
      groupsByName.erase(yolt::CachedHashStringRef(groups.back()->name));
    groups.pop_back();
  }
  indexed = std::min(indexed, groups.size());
}

namespace {
/// Hands the entries of one fallback group to a builder, in file order.
class FallbackGroupPrinter final : public AsmResourcePrinter {
public:
  explicit FallbackGroupPrinter(const FallbackAsmResourceMap::Group &group)
      : AsmResourcePrinter(group.name), group(group) {}

  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    for (const FallbackAsmResourceMap::Entry &entry : group.entries) {
      if (const bool *flag = std::get_if<bool>(&entry.value))
        builder.buildBool(entry.key, *flag);
      else if (const std::string *str = std::get_if<std::string>(&entry.value))
        builder.buildString(entry.key, *str);
      else {
        const auto &blob = std::get<FallbackAsmResourceMap::Blob>(entry.value);
        builder.buildBlob(entry.key, blob.data, blob.alignment);
      }
    }
  }

private:
  const FallbackAsmResourceMap::Group &group;
};

/// Copies the entries handed to it into one fallback group.
class FallbackGroupParser final : public AsmResourceParser {
public:
  FallbackGroupParser(StringRef name, FallbackAsmResourceMap &map)
      : AsmResourceParser(name), group(map.getOrCreateGroup(name)) {}

  LogicalResult parseResource(AsmParsedResourceEntry &entry) override {
    FailureOr<AsmParsedResourceEntry::Value> parsed = entry.parseValue();
    if (failed(parsed))
      return failure();
    FallbackAsmResourceMap::Value value;
    // Blob bytes are copied even when `outlivesRead` is set, because the map owns its data.
    if (const auto *blob = std::get_if<AsmParsedResourceEntry::Blob>(&*parsed))
      value = FallbackAsmResourceMap::Blob{std::vector<char>(blob->data.begin(), blob->data.end()),
                                           blob->alignment};
    else if (const bool *flag = std::get_if<bool>(&*parsed))
      value = *flag;
    else
      value = std::move(std::get<std::string>(*parsed));
    group.entries.push_back({entry.getKey().str(), std::move(value)});
    return success();
  }

private:
  // Stays valid while the map grows, since the vector moves only the pointers to groups; erasing
  // the group would leave it dangling.
  FallbackAsmResourceMap::Group &group;
};
} // namespace

std::unique_ptr<AsmResourceParser> FallbackAsmResourceMap::getParserFor(StringRef name) {
  return std::make_unique<FallbackGroupParser>(name, *this);
}

std::vector<std::unique_ptr<AsmResourcePrinter>> FallbackAsmResourceMap::getPrinters() {
  std::vector<std::unique_ptr<AsmResourcePrinter>> printers;
  printers.reserve(groups.size());
  for (const std::unique_ptr<Group> &group : groups)
    printers.push_back(std::make_unique<FallbackGroupPrinter>(*group));
  return printers;
}

} // namespace quor
