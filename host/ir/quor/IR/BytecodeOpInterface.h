#ifndef QUOR_IR_BYTECODEOPINTERFACE_H
#define QUOR_IR_BYTECODEOPINTERFACE_H

#include "quor/IR/DialectBytecodeReader.h"
#include "quor/IR/DialectBytecodeWriter.h"
#include "quor/IR/TypeID.h"

namespace quor {

class Operation;

/// An operation's encoding of its properties. The implementation is
/// registered with the operation name (or with the dialect) as a `Concept`;
/// `getInterfaceFor` binds it to one operation.
class BytecodeOpInterface {
public:
  class Concept {
  public:
    virtual ~Concept() = default;
    virtual void writeProperties(Operation *op, DialectBytecodeWriter &writer) const = 0;
    /// Reads what `writeProperties` wrote into the properties storage of
    /// `op`, which was created with its storage initialised. The default
    /// reads nothing, for operations that write nothing.
    virtual LogicalResult readProperties(Operation *op, DialectBytecodeReader &reader) const {
      (void)op;
      (void)reader;
      return success();
    }
  };

  BytecodeOpInterface() = default;
  BytecodeOpInterface(Operation *op, const Concept *impl) : op(op), impl(impl) {}

  static TypeID getInterfaceID();

  /// The interface of this operation: first among the interfaces registered
  /// with its name, then through its dialect. Null when there is none.
  static BytecodeOpInterface getInterfaceFor(Operation *op);

  explicit operator bool() const { return impl != nullptr; }
  Operation *getOperation() const { return op; }

  void writeProperties(DialectBytecodeWriter &writer) const { impl->writeProperties(op, writer); }
  LogicalResult readProperties(DialectBytecodeReader &reader) const {
    return impl->readProperties(op, reader);
  }

private:
  Operation *op = nullptr;
  const Concept *impl = nullptr;
};

} // namespace quor

#endif
