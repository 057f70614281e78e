#ifndef QUOR_PARSER_RESOURCEPARSER_H
#define QUOR_PARSER_RESOURCEPARSER_H

#include "quor/IR/AsmResources.h"
#include "quor/Parser/ParserBase.h"
#include "yolt/Allocator.h"

#include <vector>

namespace quor {
class OpAsmDialectInterface;
} // namespace quor

namespace quor::detail {

/// Parses the `resources { ... }` trailer. Nothing outside the parse
/// changes until commit: then the builtin dialect group sets the data of the
/// builtin blob resources, the group of any other loaded dialect with an
/// OpAsmDialectInterface is handed to it (each key declared, then each
/// entry parsed), and each `external` group is added to the fallback map.
class ResourceParser : public ParserBase {
public:
  ResourceParser(ParserState &state, FallbackAsmResourceMap *externalResources)
      : ParserBase(state), externalResources(externalResources) {}

  /// The current token is `resources`.
  LogicalResult parseResources();
  LogicalResult commit();

private:
  struct Entry {
    std::string key;
    const char *loc;
    FallbackAsmResourceMap::Value value;
  };
  struct Group {
    /// Points into the text, or into `names` when the name holds escapes.
    StringRef name;
    std::vector<Entry> entries;
  };
  /// The group of a dialect other than builtin, and the interface that
  /// takes its entries.
  struct DialectGroup {
    const OpAsmDialectInterface *interface;
    Group group;
  };
  class TextResourceEntry;

  LogicalResult parseGroups();
  /// Moves the external groups into `stagedGroups`, or reports the first
  /// one that repeats the name of an earlier one.
  LogicalResult stageExternalGroups();
  LogicalResult parseGroupEntries(StringRef groupName, std::vector<Entry> &entries);
  LogicalResult parseEntryValue(Entry &entry);
  LogicalResult parseBlob(FallbackAsmResourceMap::Blob &blob);

  FallbackAsmResourceMap *externalResources;
  std::vector<Entry> builtinEntries;
  std::vector<DialectGroup> dialectGroups;
  /// The external groups as parsed, each with the position of its name;
  /// they move to `stagedGroups` once all are read, and to the map on commit.
  std::vector<std::unique_ptr<FallbackAsmResourceMap::Group>> externalGroups;
  std::vector<const char *> externalGroupLocs;
  FallbackAsmResourceMap stagedGroups;
  /// Dialect group names that hold escapes.
  yolt::BumpPtrAllocator names;
};

} // namespace quor::detail

#endif
