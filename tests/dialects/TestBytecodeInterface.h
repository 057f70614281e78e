#ifndef QUOR_TESTS_DIALECTS_TESTBYTECODEINTERFACE_H
#define QUOR_TESTS_DIALECTS_TESTBYTECODEINTERFACE_H

#include "quor/IR/BytecodeDialectInterface.h"

namespace quor::test {

/// The bytecode encodings of the `test` dialect's kinds and their read side;
/// the table is in TestDialect.h.
class TestBytecodeInterface : public BytecodeDialectInterface {
public:
  using BytecodeDialectInterface::BytecodeDialectInterface;

  LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const override;
  LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const override;
  Attribute readAttribute(DialectBytecodeReader &reader) const override;
  Type readType(DialectBytecodeReader &reader) const override;
};

} // namespace quor::test

#endif
