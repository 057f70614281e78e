/*
 * Finds an operation's properties encoding by asking its name for the implementation under this
 * interface's ID, and yields a null interface if there is none.
 */
#include "quor/IR/BytecodeOpInterface.h"

#include "quor/IR/Operation.h"

namespace quor {

TypeID BytecodeOpInterface::getInterfaceID() { return TypeID::get<BytecodeOpInterface>(); }

BytecodeOpInterface BytecodeOpInterface::getInterfaceFor(Operation *op) {
  const auto *impl = static_cast<const Concept *>(op->getName().getInterface(getInterfaceID()));
  return impl ? BytecodeOpInterface(op, impl) : BytecodeOpInterface();
}

} // namespace quor
