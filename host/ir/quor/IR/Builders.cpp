/*
 * Collects the parts of an operation in a state, creates the operation from it and links it in at
 * the insertion point of the builder. Both create() overloads end in insert().
 */
#include "quor/IR/Builders.h"

namespace quor {

OperationState::OperationState(Location loc, StringRef name)
    : location(loc), name(name, loc.getContext()) {}

OperationState::OperationState(Location loc, OperationName name) : location(loc), name(name) {}

void OperationState::addOperands(ValueRange newOperands) {
  for (Value operand : newOperands)
    operands.push_back(operand);
}

Region *OperationState::addRegion() {
  regions.push_back(std::make_unique<Region>());
  return regions.back().get();
}

Operation *OpBuilder::insert(Operation *op) {
  // Without an insertion block the operation is returned unlinked, and the caller has to place or
  // destroy it. The insertion point does not move, so successive operations keep their creation
  // order.
  if (insertBlock)
    insertBlock->insert(insertPoint, op);
  return op;
}

Operation *OpBuilder::create(const OperationState &state) {
  return insert(Operation::create(state));
}

Operation *OpBuilder::create(Location loc, StringRef name, ArrayRef<Value> operands,
                             ArrayRef<Type> resultTypes, ArrayRef<NamedAttribute> attributes,
                             unsigned numRegions) {
  OperationState state(loc, name);
  state.addOperands(operands);
  state.addTypes(resultTypes);
  state.addAttributes(attributes);
  for (unsigned i = 0; i != numRegions; ++i)
    state.addRegion();
  return create(state);
}

Block *OpBuilder::createBlock(Region *parent, ArrayRef<Type> argTypes, ArrayRef<Location> locs) {
  Block *block = new Block();
  // With three types and one location, arguments 1 and 2 get the unknown location.
  for (size_t i = 0; i != argTypes.size(); ++i)
    block->addArgument(argTypes[i], i < locs.size() ? locs[i] : Location(getUnknownLoc()));
  parent->push_back(block);
  setInsertionPointToEnd(block);
  return block;
}

} // namespace quor
