#ifndef QUOR_READER_RESOURCETABLE_H
#define QUOR_READER_RESOURCETABLE_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/Support.h"
#include "reader/FileSpan.h"
#include "yolt/DenseSet.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quor::bytecode::reader {

class FileState;

/// One resource entry of section 6 with its data from section 5, checked
/// when the sections are read.
struct ResourceEntry {
  StringRef key;
  AsmResourceEntryKind kind = AsmResourceEntryKind::Blob;
  /// The entry's bytes in section 5; empty for a declaration and for data
  /// that the writer left out.
  FileSpan data;
  // The decoded data, when there is some.
  uint32_t alignment = 1;
  FileSpan blob;
  bool boolValue = false;
  StringRef stringValue;

  bool hasData() const { return !data.bytes.empty(); }
};

/// One group of entries: an external group, named, or a dialect's.
struct ResourceGroup {
  bool external = false;
  StringRef name;
  uint32_t dialect = 0;
  size_t firstEntry = 0;
  size_t numEntries = 0;
};

/// The resources of sections 6 and 5. Dialect entries are declared to
/// their dialect when something refers to them; the data goes to the
/// dialects and the parsers of the external groups only in `commit`, once
/// the IR has been read.
class ResourceTable {
public:
  explicit ResourceTable(FileState &file) : file(file) {}

  bool read(bytes::ByteReader &offsets, bytes::ByteReader &data);

  /// Dialect entries are numbered across the dialect groups.
  size_t getNumDialectResources() const { return dialectEntries.size(); }
  /// The handle of dialect resource `number`, declared to its dialect on
  /// first use; `at` is where the reference stands, for messages.
  FailureOr<AsmDialectResourceHandle> getHandle(uint64_t number, uint64_t at);

  /// Declares every dialect entry, then hands each entry that has data to
  /// its dialect or to the parser of its external group: a configured one,
  /// else one of the fallback map; groups that neither claims are dropped.
  bool commit();

private:
  bool readGroup(bytes::ByteReader &offsets, bytes::ByteReader &data, uint64_t sectionStart,
                 bool external);
  bool readEntryData(bytes::ByteReader &data, uint64_t sectionStart, ResourceEntry &entry);
  LogicalResult parseEntry(const ResourceEntry &entry, const ResourceGroup &group,
                           function_ref<LogicalResult(AsmParsedResourceEntry &)> parse);

  FileState &file;
  std::vector<ResourceEntry> entries;
  std::vector<ResourceGroup> groups;
  /// Entry indexes of the dialect entries, by resource number, with their
  /// groups and their handles once declared.
  std::vector<size_t> dialectEntries;
  std::vector<size_t> dialectEntryGroups;
  std::vector<std::optional<AsmDialectResourceHandle>> handles;
  /// The keys seen so far, with the name of their group or dialect.
  DenseSet<std::pair<StringRef, StringRef>> externalKeys;
  DenseSet<std::pair<StringRef, StringRef>> dialectKeys;
};

} // namespace quor::bytecode::reader

#endif
