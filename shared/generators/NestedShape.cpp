#include "generators/GeneratorDialect.h"
#include "generators/ShapeBuilder.h"

#include <iterator>
#include <string>

namespace quor::gen {

namespace {

/// The values that operations at one point may use: those of the current
/// region and, unless the region must stay self-contained, those of the
/// regions around it.
class Scope {
public:
  Scope(const Scope *outer, unsigned window) : outer(outer), local(window) {}

  void push(Value value) { local.push(value); }
  void push(ArrayRef<BlockArgument> arguments) {
    for (BlockArgument argument : arguments)
      local.push(argument);
  }
  /// A value of this scope, or now and then one of the scopes outside.
  Value pick(SplitMix64 &random) const {
    if (outer && (local.empty() || random.oneIn(4)))
      return outer->pick(random);
    return local.pick(random);
  }

private:
  const Scope *outer;
  RecentValues local;
};

/// Builds functions of loops, each function in the module body.
class NestedGenerator {
public:
  explicit NestedGenerator(ShapeBuilder &b)
      : b(b), builder(b.getBuilder()), random(b.getRandom()), window(b.getOptions().operandWindow),
        i32(builder.getI32Type()), index(builder.getIndexType()),
        registeredFunc(b.getName(FuncOp::getOperationName())), kernel(b.getName("gen.kernel")),
        loop(b.getName("gen.loop")), whileLoop(b.getName("gen.while")),
        innerLoop(b.getName("gen.for")), branch(b.getName("gen.br")),
        condBranch(b.getName("gen.cond_br")), yield(b.getName("gen.yield")),
        ret(b.getName("gen.return")),
        constant(b.getName("gen.constant")), binaryOps{b.getName("gen.add"), b.getName("gen.mul"),
                                                       b.getName("gen.sub"), b.getName("gen.cmp")},
        loopAttrs(
            builder.getDictionaryAttr({builder.getNamedAttr("step", builder.getIndexAttr(1))})) {}

  /// Builds one function at the insertion point; afterwards the insertion
  /// point is back at the end of the block that holds it.
  Operation *function();
  /// Builds a constant at the insertion point.
  void padding() {
    b.create(constant, {}, {i32},
             builder.getDictionaryAttr({builder.getNamedAttr(
                 "value", builder.getI32IntegerAttr(static_cast<int32_t>(random.below(64))))}));
  }

private:
  void arithmetic(Scope &scope, uint64_t count);
  Value compute(Scope &scope);
  void buildLoop(Scope &outer, bool withInnerLoop);
  void buildInnerLoop(Scope &outer);
  Location argumentLocation() {
    return random.oneIn(2) ? b.nextLocation() : Location(builder.getUnknownLoc());
  }

  ShapeBuilder &b;
  OpBuilder &builder;
  SplitMix64 &random;
  unsigned window;
  Type i32, index;
  OperationName registeredFunc, kernel, loop, whileLoop, innerLoop, branch, condBranch, yield, ret,
      constant;
  OperationName binaryOps[4];
  DictionaryAttr loopAttrs;
  unsigned numFunctions = 0;
};

Value NestedGenerator::compute(Scope &scope) {
  Value operands[] = {scope.pick(random), scope.pick(random)};
  OperationName name = binaryOps[random.below(std::size(binaryOps))];
  Value result = b.create(name, operands, {operands[0].getType()})->getResult(0);
  scope.push(result);
  return result;
}

void NestedGenerator::arithmetic(Scope &scope, uint64_t count) {
  for (uint64_t i = 0; i != count; ++i)
    compute(scope);
}

Operation *NestedGenerator::function() {
  // Every other function has the isolation trait; the rest are isolated
  // only because their bodies use nothing from outside.
  bool registered = numFunctions % 2 == 0;
  std::string symbol = "f" + std::to_string(numFunctions++);
  Location loc = b.getOptions().withLocations
                     ? Location(builder.getNameLoc(symbol, LocationAttr(b.nextLocation())))
                     : Location(builder.getUnknownLoc());
  SmallVector<NamedAttribute, 2> attrs = {
      builder.getNamedAttr("sym_name", builder.getStringAttr(symbol))};
  if (registered)
    attrs.push_back(builder.getNamedAttr(
        "function_type", builder.getTypeAttr(builder.getFunctionType({i32, i32}, {i32}))));
  Block *parent = builder.getInsertionBlock();
  Operation *func = b.create(loc, registered ? registeredFunc : kernel, {}, {},
                             builder.getDictionaryAttr(attrs), {}, 1);

  Region &body = func->getRegion(0);
  Block *entry = builder.createBlock(&body, {i32, i32}, {argumentLocation(), argumentLocation()});
  Block *merge = builder.createBlock(&body, {i32}, {argumentLocation()});
  Block *exit = builder.createBlock(&body, {i32});

  Scope scope(nullptr, window);
  builder.setInsertionPointToEnd(entry);
  scope.push(entry->getArguments());
  arithmetic(scope, 2 + random.below(4));
  for (uint64_t i = 0, e = 1 + random.below(3); i != e; ++i)
    buildLoop(scope, random.oneIn(3));
  Value condition = compute(scope);
  b.create(condBranch, {condition, scope.pick(random)}, {}, {}, {merge, exit});

  builder.setInsertionPointToEnd(merge);
  scope.push(merge->getArguments());
  arithmetic(scope, 1 + random.below(3));
  b.create(branch, {scope.pick(random)}, {}, {}, {exit});

  builder.setInsertionPointToEnd(exit);
  b.create(ret, {exit->getArgument(0)}, {});

  builder.setInsertionPointToEnd(parent);
  return func;
}

void NestedGenerator::buildLoop(Scope &outer, bool withInnerLoop) {
  // A quarter of the loops use nothing from outside, so the numbering finds
  // them isolated although nothing marks them so.
  bool selfContained = random.oneIn(4);
  bool twoRegions = random.oneIn(4);
  Block *parent = builder.getInsertionBlock();
  Value bounds[] = {outer.pick(random), outer.pick(random)};
  Operation *op =
      b.create(twoRegions ? whileLoop : loop, bounds, {i32}, loopAttrs, {}, twoRegions ? 2 : 1);

  for (Region &region : op->getRegions()) {
    Block *header = builder.createBlock(&region, {index, i32}, {argumentLocation()});
    Block *latch = builder.createBlock(&region, {i32});
    Block *done = builder.createBlock(&region);
    Scope scope(selfContained ? nullptr : &outer, window);

    builder.setInsertionPointToEnd(header);
    scope.push(header->getArguments());
    arithmetic(scope, 1 + random.below(3));
    if (withInnerLoop)
      buildInnerLoop(scope);
    b.create(branch, {scope.pick(random)}, {}, {}, {latch});

    builder.setInsertionPointToEnd(latch);
    scope.push(latch->getArguments());
    Value next = compute(scope);
    b.create(condBranch, {next, latch->getArgument(0)}, {}, {}, {header, done});

    builder.setInsertionPointToEnd(done);
    b.create(yield, {next}, {});
  }

  builder.setInsertionPointToEnd(parent);
  outer.push(op->getResult(0));
}

void NestedGenerator::buildInnerLoop(Scope &outer) {
  Block *parent = builder.getInsertionBlock();
  Operation *op = b.create(innerLoop, {outer.pick(random)}, {}, loopAttrs, {}, 1);
  Block *body = builder.createBlock(&op->getRegion(0), {index}, {argumentLocation()});
  Scope scope(&outer, window);
  scope.push(body->getArguments());
  arithmetic(scope, 1 + random.below(3));
  b.create(yield, {}, {});
  builder.setInsertionPointToEnd(parent);
}

} // namespace

OwningOpRef<> generateNested(ShapeBuilder &b, uint64_t numOps) {
  OwningOpRef<> module = b.createModule();
  NestedGenerator generator(b);
  // Functions are added while they fit; the one that would overshoot is
  // dropped and constants make up the exact count.
  while (b.getNumCreated() < numOps) {
    uint64_t before = b.getNumCreated();
    Operation *func = generator.function();
    if (b.getNumCreated() > numOps) {
      func->erase();
      for (uint64_t i = before; i != numOps; ++i)
        generator.padding();
      break;
    }
  }
  return module;
}

} // namespace quor::gen
