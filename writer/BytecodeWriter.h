#ifndef QUOR_WRITER_BYTECODEWRITER_H
#define QUOR_WRITER_BYTECODEWRITER_H

#include "writer/InternalHeader.h"

#include "numbering/IRNumberingState.h"
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Support.h"
#include "writer/BytecodeWriterConfigImpl.h"
#include "writer/EncodingFailure.h"
#include "writer/PropertiesSectionBuilder.h"
#include "writer/StringSectionBuilder.h"
#include "writer/WriteContext.h"

namespace quor {
class Operation;
} // namespace quor

namespace quor::bytecode::detail {

/// Writes one root operation, with everything nested in it, as a bytecode
/// file. Constructing it numbers the whole IR; `write` runs the section
/// writers in file order into memory and copies the finished file to the
/// stream only when all of them succeeded, so a failed write leaves the
/// stream untouched.
class BytecodeWriter {
public:
  BytecodeWriter(Operation *op, const BytecodeWriterConfig &config);

  /// Writes the file of `rootOp`, the operation the writer was built for.
  /// On failure a diagnostic has been reported and nothing reached `os`.
  LogicalResult write(Operation *rootOp, yolt::raw_ostream &os);

private:
  /// Fails with a diagnostic when the IR or the settings cannot be written
  /// at all, before any section is.
  LogicalResult checkWritable();
  /// Fails with a diagnostic on the root when an encoder wrote something that
  /// the file cannot hold faithfully.
  LogicalResult checkEncoding();

  /// The operation that the writer numbers and writes.
  Operation *root;
  /// The first payload that could not be encoded faithfully; checked after
  /// every section.
  EncodingFailure encodingFailure;
  StringSectionBuilder stringSection;
  IRNumberingState numberingState;
  const BytecodeWriterConfig::Impl &config;
  WriteContext context;
  PropertiesSectionBuilder propertiesSection;
};

} // namespace quor::bytecode::detail

#endif
