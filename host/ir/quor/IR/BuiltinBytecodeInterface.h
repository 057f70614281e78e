#ifndef QUOR_IR_BUILTINBYTECODEINTERFACE_H
#define QUOR_IR_BUILTINBYTECODEINTERFACE_H

#include "quor/IR/BytecodeDialectInterface.h"

namespace quor {

/// The compact encodings of the builtin attribute, location and type kinds:
/// each entry is its kind's code followed by the kind's fields, with nested
/// attributes, types and resources written by reference. The opaque kinds
/// are not the builtin dialect's own and keep their printed form. The
/// dialect has no version record.
class BuiltinBytecodeInterface final : public BytecodeDialectInterface {
public:
  using BytecodeDialectInterface::BytecodeDialectInterface;

  LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const override;
  LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const override;
};

} // namespace quor

#endif
