#ifndef QUOR_READER_ENTRYREADER_H
#define QUOR_READER_ENTRYREADER_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/DialectBytecodeReader.h"

#include <string>

namespace quor::bytecode::reader {

class FileState;

/// The DialectBytecodeReader handed to dialects, callbacks and operations
/// for one payload: an attribute or type entry, a version record or a
/// properties blob. It reads within the payload's bytes and resolves
/// references through the file's tables. While the attribute table puts off
/// a nested read, every read fails at once and reports nothing.
class EntryReader final : public DialectBytecodeReader {
public:
  EntryReader(FileState &file, bytes::ByteReader &bytes) : file(file), bytes(bytes) {}

  LogicalResult emitError(const Twine &message) override;

  LogicalResult readAttribute(Attribute &result) override;
  LogicalResult readOptionalAttribute(Attribute &result) override;
  LogicalResult readType(Type &result) override;
  FailureOr<AsmDialectResourceHandle> readResourceHandle() override;

  LogicalResult readVarInt(uint64_t &result) override;
  LogicalResult readSignedVarInt(int64_t &result) override;
  FailureOr<APInt> readAPIntWithKnownWidth(unsigned bitWidth) override;
  FailureOr<APFloat> readAPFloatWithKnownSemantics(const yolt::fltSemantics &semantics) override;

  LogicalResult readString(StringRef &result) override;
  LogicalResult readStringAttr(QuorContext *context, StringAttr &result) override;
  LogicalResult readBlob(ArrayRef<char> &result) override;
  LogicalResult readBool(bool &result) override;
  bool atEnd() const override { return bytes.atEnd(); }

  int64_t getBytecodeVersion() const override;
  FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const override;

  using DialectBytecodeReader::getDialectVersion;
  using DialectBytecodeReader::readAttribute;
  using DialectBytecodeReader::readType;
  using DialectBytecodeReader::readVarInt;

private:
  /// Whether reads must give up: a nested read is put off, or an error is
  /// recorded.
  bool mustGiveUp() const;
  LogicalResult fail(uint64_t offset, std::string message);
  LogicalResult readEntryIndex(uint64_t count, uint64_t &index, std::string_view what,
                               std::string_view table);

  FileState &file;
  bytes::ByteReader &bytes;
};

} // namespace quor::bytecode::reader

#endif
