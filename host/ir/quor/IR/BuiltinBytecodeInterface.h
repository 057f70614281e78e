#ifndef QUOR_IR_BUILTINBYTECODEINTERFACE_H
#define QUOR_IR_BUILTINBYTECODEINTERFACE_H

#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/TypeID.h"

namespace quor {

/// The compact encodings of the builtin attribute, location and type kinds:
/// each entry is its kind's code followed by the kind's fields, with nested
/// attributes, types and resources written by reference. The opaque kinds
/// are not the builtin dialect's own and keep their printed form. The
/// dialect has no version record. Reading checks every field: a code, a
/// width, a nested entry of the wrong kind or a value that does not fit its
/// type is reported through the reader.
class BuiltinBytecodeInterface final : public BytecodeDialectInterface {
public:
  explicit BuiltinBytecodeInterface(Dialect *dialect);

  LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const override;
  LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const override;

  /// Read back what the encoders wrote. A childless name location is read
  /// back from its unknown child; a `dense_resource` needs a builtin handle.
  Attribute readAttribute(DialectBytecodeReader &reader) const override;
  Type readType(DialectBytecodeReader &reader) const override;

private:
  /// The identities of the kinds encoded here, looked up once so that
  /// telling an entity's kind costs one comparison per candidate.
  struct AttributeKindIDs {
    TypeID fileLineColLoc, string, unknownLoc, nameLoc, callSiteLoc, fusedLoc, integer, floatAttr,
        unit, array, dictionary, type, symbolRef, denseResource;
  };
  struct TypeKindIDs {
    TypeID integer, index, none, floatType, tuple, function;
  };

  /// The kinds other than file locations and strings.
  LogicalResult writeOtherAttribute(Attribute attr, TypeID kind,
                                    DialectBytecodeWriter &writer) const;

  AttributeKindIDs attributeKinds;
  TypeKindIDs typeKinds;
};

} // namespace quor

#endif
