#ifndef QUOR_TESTS_DIALECTS_TESTDIALECT_H
#define QUOR_TESTS_DIALECTS_TESTDIALECT_H

#include "helpers/EncoderCallLog.h"

#include "quor/IR/Dialect.h"

namespace quor::test {

/// The dialect `test`: attribute kinds (TestAttributes.h), type kinds
/// (TestTypes.h) and operations (TestOps.h) that exercise the writer's
/// extension points. Its bytecode interface encodes each kind through the
/// writer it is given, starting with the kind's code as a varint:
///
///   #test.pair        0, attribute, attribute
///   #test.blob        1, string, owned blob, unowned blob
///   #test.num         2, varint, signed varint, APInt, APFloat, bool; only
///                     with an i128 wide integer and an f32 float, whose
///                     types the encoding leaves out (others fail, nothing
///                     written)
///   #test.ref         3, resource handle
///   #test.opt         4, optional attribute
///   #test.partial     5, attribute, then failure (it writes before failing)
///   #test.mutable     6, string (never reached: the kind is mutable)
///   #test.unencodable failure, nothing written
///   !test.wrap        0, type
///   !test.recursive   1, string (never reached: the kind is mutable)
///   !test.unencodable failure, nothing written
///
/// Any other kind (an opaque `#test<"...">` entry, say) fails without
/// writing anything. It writes no version record. Its readers read back each
/// encoding; #test.partial never reaches a file, and the mutable kinds read
/// back by name. Every kind parses back from its printed form.
class TestDialect : public Dialect {
public:
  explicit TestDialect(QuorContext *context);

  static StringRef getDialectNamespace() { return "test"; }

  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  void printType(Type type, DialectAsmPrinter &printer) const override;
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  Type parseType(DialectAsmParser &parser) const override;
  const void *getRegisteredInterfaceForOp(TypeID interfaceID, OperationName name) const override;

  /// Calls of the bytecode interface's attribute and type encoders.
  EncoderCallLog &getAttributeEncoderCalls() const { return attributeEncoderCalls; }
  EncoderCallLog &getTypeEncoderCalls() const { return typeEncoderCalls; }

private:
  void registerOperations();

  mutable EncoderCallLog attributeEncoderCalls;
  mutable EncoderCallLog typeEncoderCalls;
};

} // namespace quor::test

#endif
