#ifndef QUOR_READER_DIALECTTABLE_H
#define QUOR_READER_DIALECTTABLE_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/DialectVersion.h"
#include "quor/IR/OperationName.h"
#include "quor/IR/Support.h"
#include "reader/FileSpan.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quor {
class BytecodeDialectInterface;
class Dialect;
class QuorContext;
} // namespace quor

namespace quor::bytecode::reader {

class StringTable;

/// One dialect of the file, with the loaded dialect of that name if any.
struct DialectEntry {
  StringRef name;
  Dialect *dialect = nullptr;
  const BytecodeDialectInterface *bytecodeInterface = nullptr;
  /// The content of the dialect's version record, when the file has one.
  std::optional<FileSpan> versionRecord;
  /// What the loaded dialect read from the record.
  std::unique_ptr<DialectVersion> version;
};

/// One operation name of the file.
struct OperationNameEntry {
  uint32_t dialect = 0;
  StringRef shortName;
  /// Whether the writer had the name registered; recorded from version 5.
  bool writtenRegistered = false;
  /// The name in the context, made on first use.
  std::optional<OperationName> name;
};

/// The dialects and operation names of section 1.
class DialectTable {
public:
  bool read(bytes::ByteReader &content, int64_t version, const StringTable &strings,
            QuorContext *context);

  size_t size() const { return dialects.size(); }
  DialectEntry &operator[](size_t index) { return dialects[index]; }
  const DialectEntry &operator[](size_t index) const { return dialects[index]; }
  ArrayRef<DialectEntry> getDialects() const { return dialects; }

  size_t getNumOperationNames() const { return opNames.size(); }
  const OperationNameEntry &getOperationNameEntry(size_t index) const { return opNames[index]; }
  /// The context's operation name of entry `index`: the dialect name, a '.'
  /// and the short name, or the dialect name alone when the short name is
  /// empty. Registered when a loaded dialect registers it.
  OperationName getOperationName(size_t index, QuorContext *context) {
    OperationNameEntry &entry = opNames[index];
    return entry.name ? *entry.name : makeOperationName(entry, context);
  }

private:
  OperationName makeOperationName(OperationNameEntry &entry, QuorContext *context);

  std::vector<DialectEntry> dialects;
  std::vector<OperationNameEntry> opNames;
};

} // namespace quor::bytecode::reader

#endif
