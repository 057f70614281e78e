/*
 * Creates operations at one shared insertion point, counting them, and keeps a bounded window of
 * values to take operands from. Locations draw on the same seeded sequence that callers use for
 * their own choices, so switching locations on changes the choices that follow.
 */
#include "generators/ShapeBuilder.h"

#include "quor/IR/BuiltinDialect.h"

namespace quor::gen {

ShapeBuilder::ShapeBuilder(QuorContext &context, const GeneratorOptions &options)
    : context(context), options(options), builder(&context), random(options.seed),
      fileName(StringAttr::get(&context, "generated.src")),
      emptyDictionary(DictionaryAttr::get(&context)) {}

Location ShapeBuilder::nextLocation() {
  if (!options.withLocations)
    return builder.getUnknownLoc();
  // below(80) gives 0 to 79, so columns run from 1 to 80.
  unsigned column = 1 + static_cast<unsigned>(random.below(80));
  return FileLineColLoc::get(fileName, nextLine++, column);
}

Operation *ShapeBuilder::create(OperationName name, ArrayRef<Value> operands,
                                ArrayRef<Type> resultTypes, DictionaryAttr attrs,
                                ArrayRef<Block *> successors, unsigned numRegions) {
  return create(nextLocation(), name, operands, resultTypes, attrs, successors, numRegions);
}

Operation *ShapeBuilder::create(Location loc, OperationName name, ArrayRef<Value> operands,
                                ArrayRef<Type> resultTypes, DictionaryAttr attrs,
                                ArrayRef<Block *> successors, unsigned numRegions) {
  // generateUseLists loops until this count reaches its budget, so an operation inserted without
  // create() would not be seen there.
  ++numCreated;
  return builder.insert(Operation::create(loc, name, resultTypes, operands,
                                          attrs ? attrs : emptyDictionary, Attribute(), successors,
                                          numRegions));
}

OwningOpRef<> ShapeBuilder::createModule() {
  ModuleOp module = ModuleOp::create(builder.getUnknownLoc());
  builder.setInsertionPointToEnd(module.getBody());
  return OwningOpRef<>(module.getOperation());
}

void RecentValues::push(Value value) {
  if (values.size() < capacity) {
    values.push_back(value);
    return;
  }
  // Once full, the oldest value is replaced: with capacity 3, a fourth push overwrites slot 0 and
  // moves next to 1.
  values[next] = value;
  next = (next + 1) % capacity;
}

} // namespace quor::gen
