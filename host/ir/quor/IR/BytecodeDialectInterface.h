#ifndef QUOR_IR_BYTECODEDIALECTINTERFACE_H
#define QUOR_IR_BYTECODEDIALECTINTERFACE_H

#include "quor/IR/Dialect.h"
#include "quor/IR/DialectBytecodeReader.h"
#include "quor/IR/DialectBytecodeWriter.h"
#include "quor/IR/DialectVersion.h"

#include <memory>

namespace quor {

/// A dialect's custom bytecode encodings and their read side. An encoder that
/// cannot encode an entity returns failure without writing anything, so that
/// the writer falls back to the next way of encoding it. A reader reads back
/// exactly what the encoder wrote; it reports a malformed payload through
/// the reader's `emitError` and returns null (failure for the version).
class BytecodeDialectInterface : public DialectInterfaceBase<BytecodeDialectInterface> {
public:
  using DialectInterfaceBase::DialectInterfaceBase;

  virtual LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const {
    (void)attr;
    (void)writer;
    return failure();
  }
  virtual LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const {
    (void)type;
    (void)writer;
    return failure();
  }
  /// Writes the dialect's version record; writing nothing means no record.
  virtual void writeVersion(DialectBytecodeWriter &writer) const { (void)writer; }

  /// Reads an attribute entry that `writeAttribute` encoded; the default
  /// reads none.
  virtual Attribute readAttribute(DialectBytecodeReader &reader) const {
    (void)reader.emitError("dialect '" + getDialect()->getNamespace() +
                           "' cannot read attributes from bytecode");
    return Attribute();
  }
  virtual Type readType(DialectBytecodeReader &reader) const {
    (void)reader.emitError("dialect '" + getDialect()->getNamespace() +
                           "' cannot read types from bytecode");
    return Type();
  }
  /// Reads the version record that `writeVersion` wrote. It is handed back to
  /// the dialect's readers through `DialectBytecodeReader::getDialectVersion`
  /// and lives as long as the read.
  virtual FailureOr<std::unique_ptr<DialectVersion>>
  readVersion(DialectBytecodeReader &reader) const {
    (void)reader.emitError("dialect '" + getDialect()->getNamespace() +
                           "' cannot read its version record");
    return failure();
  }
};

} // namespace quor

#endif
