#ifndef QUOR_IR_BYTECODEDIALECTINTERFACE_H
#define QUOR_IR_BYTECODEDIALECTINTERFACE_H

#include "quor/IR/Dialect.h"
#include "quor/IR/DialectBytecodeWriter.h"

namespace quor {

/// A dialect's custom bytecode encodings. An encoder that cannot encode an
/// entity returns failure without writing anything, so that the writer falls
/// back to the next way of encoding it.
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
};

} // namespace quor

#endif
