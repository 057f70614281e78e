/*
 * Fills the module body with `gen.func` operations until exactly `numOps` operations exist. Each
 * round creates `size` operations, the function included, so the count lands on `numOps` and the
 * loop ends. For 250 operations the functions have 100, 100 and 50.
 */
#include "generators/GeneratorDialect.h"
#include "generators/ShapeBuilder.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace quor::gen {

OwningOpRef<> generateFunctions(ShapeBuilder &b, uint64_t numOps) {
  OwningOpRef<> module = b.createModule();
  OpBuilder &builder = b.getBuilder();
  SplitMix64 &random = b.getRandom();
  Block *moduleBody = builder.getInsertionBlock();

  Type i32 = builder.getI32Type();
  OperationName func = b.getName(FuncOp::getOperationName());
  OperationName constant = b.getName("gen.constant");
  OperationName ret = b.getName("gen.return");
  const OperationName binaryOps[] = {b.getName("gen.add"), b.getName("gen.sub"),
                                     b.getName("gen.mul"), b.getName("gen.cmp")};
  DictionaryAttr signature = builder.getDictionaryAttr({builder.getNamedAttr(
      "function_type", builder.getTypeAttr(builder.getFunctionType({i32, i32}, {i32})))});

  for (uint64_t function = 0; b.getNumCreated() != numOps; ++function) {
    // The function itself, its body and its return: at most
    // kOpsPerFunction operations, fewer for the last one.
    uint64_t size = std::min<uint64_t>(kOpsPerFunction, numOps - b.getNumCreated());
    SmallVector<NamedAttribute, 2> attrs(signature.begin(), signature.end());
    attrs.push_back(
        builder.getNamedAttr("sym_name", builder.getStringAttr("f" + std::to_string(function))));
    // The previous round left the insertion point inside its function, so it is moved back before
    // the next one is created.
    builder.setInsertionPointToEnd(moduleBody);
    Operation *op = b.create(func, {}, {}, builder.getDictionaryAttr(attrs), {}, 1);
    // With one operation left, as for 201, there is no room for a return: the function keeps an
    // empty region and the count is complete.
    if (size == 1)
      break;
    Block *entry =
        builder.createBlock(&op->getRegion(0), {i32, i32}, {b.nextLocation(), b.nextLocation()});
    // A new window for each function keeps operands from reaching values of another, which the
    // isolation of `gen.func` forbids.
    RecentValues recent(b.getOptions().operandWindow);
    for (BlockArgument argument : entry->getArguments())
      recent.push(argument);
    // Starts at 2 to leave room for the function and its return.
    for (uint64_t i = 2; i < size; ++i) {
      Operation *inner;
      if (random.oneIn(8)) {
        auto value = static_cast<int32_t>(random.below(1024));
        inner = b.create(constant, {}, {i32},
                         builder.getDictionaryAttr(
                             {builder.getNamedAttr("value", builder.getI32IntegerAttr(value))}));
      } else {
        Value operands[] = {recent.pick(random), recent.pick(random)};
        inner = b.create(binaryOps[random.below(std::size(binaryOps))], operands, {i32});
      }
      recent.push(inner->getResult(0));
    }
    b.create(ret, {recent.pick(random)}, {});
  }
  return module;
}

} // namespace quor::gen
