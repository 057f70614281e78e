#ifndef QUOR_READER_FILESTATE_H
#define QUOR_READER_FILESTATE_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/Support.h"
#include "reader/AttrTypeTable.h"
#include "reader/BytecodeReaderConfigImpl.h"
#include "reader/DialectTable.h"
#include "reader/FileSpan.h"
#include "reader/PropertiesTable.h"
#include "reader/ResourceTable.h"
#include "reader/StringTable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quor {
class QuorContext;
} // namespace quor

namespace quor::bytecode::reader {

/// Everything one file holds apart from the IR: its header and its tables,
/// read up front and kept, as views into the buffer, for as long as the
/// reader lives, so that the bodies left unread by a lazy read can still be
/// read later. Every part of the reader reports to the one error slot.
class FileState {
public:
  FileState(std::span<const uint8_t> buffer, const BytecodeReaderConfig::Impl &config);
  FileState(const FileState &) = delete;
  FileState &operator=(const FileState &) = delete;

  /// Reads the header and every section; the IR section is only framed.
  /// False after reporting.
  bool readTables();

  /// Records an error at `offset` unless one is recorded; returns false.
  bool fail(uint64_t offset, std::string message);
  bool hasFailed() const { return error.has_value(); }

  /// The first version with each feature of the format.
  static constexpr int64_t kDialectVersionsVersion = 1;
  static constexpr int64_t kNestedSectionsVersion = 2;
  static constexpr int64_t kUseListOrdersVersion = 3;
  static constexpr int64_t kOperationCountVersion = 4;
  static constexpr int64_t kRegisteredFlagVersion = 5;
  static constexpr int64_t kPropertiesVersion = 5;

  std::span<const uint8_t> buffer;
  const BytecodeReaderConfig::Impl &config;
  QuorContext *context;
  std::optional<bytes::ByteReadError> error;

  int64_t version = -1;
  StringRef producer;
  StringTable strings;
  DialectTable dialects;
  AttrTypeTable attrTypes;
  PropertiesTable properties;
  ResourceTable resources;
  /// The content of the top-level IR section.
  FileSpan irSection;

private:
  bool readHeader(bytes::ByteReader &reader);
  /// Hands each loaded dialect the version record the file has for it.
  bool readDialectVersions();
};

} // namespace quor::bytecode::reader

#endif
