/*
 * Collects the parts of an operation in an OperationState and has the builder create the operation
 * from it in one step.
 */
#include "helpers/CreateOperation.h"

#include "quor/IR/Operation.h"

using namespace quor;

Operation *quor::test::createOp(OpBuilder &builder, Location loc, StringRef name,
                                ArrayRef<Value> operands, ArrayRef<Type> resultTypes,
                                ArrayRef<NamedAttribute> attributes, unsigned numRegions,
                                ArrayRef<Block *> successors, Attribute properties) {
  OperationState state(loc, name);
  state.addOperands(operands);
  state.addTypes(resultTypes);
  state.addAttributes(attributes);
  state.addSuccessors(successors);
  // Only a count is passed in, so the regions get no content here; filling them is left to the
  // caller.
  for (unsigned i = 0; i < numRegions; ++i)
    state.addRegion();
  state.setProperties(properties);
  return builder.create(state);
}
