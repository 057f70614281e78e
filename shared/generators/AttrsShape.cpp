/*
 * Builds a module of operations that each carry one to four attribute entries and one result of a
 * random type. The factory picks each kind with a draw and builds nested containers by calling
 * itself with a smaller depth. It shares the random stream of the `ShapeBuilder` with the loop
 * that creates the operations, so adding or moving a draw changes what is made after it. A bounded
 * list of earlier attributes feeds the reuse.
 */
#include "generators/ShapeBuilder.h"

#include "yolt/APFloat.h"
#include "yolt/APInt.h"

#include <iterator>
#include <string>

namespace quor::gen {

namespace {

/// Makes random attributes, types and locations, mostly distinct, with
/// containers nested to a bounded depth. Every draw is its own statement, so
/// that the IR does not depend on the compiler's order of evaluating
/// arguments.
class AttributeFactory {
public:
  explicit AttributeFactory(ShapeBuilder &b)
      : b(b), builder(b.getBuilder()), random(b.getRandom()), context(&b.getContext()) {}

  Attribute attribute(unsigned depth);
  Type type(unsigned depth);
  Location location();

private:
  APInt randomBits(unsigned width);
  std::string text(uint64_t maxLength);
  StringAttr string() { return builder.getStringAttr(text(20)); }
  StringAttr opaqueNamespace() { return builder.getStringAttr(random.oneIn(2) ? "ext" : "vendor"); }
  IntegerType integerType();
  FloatType floatType();

  ShapeBuilder &b;
  OpBuilder &builder;
  SplitMix64 &random;
  QuorContext *context;
};

APInt AttributeFactory::randomBits(unsigned width) {
  SmallVector<uint64_t, 4> words;
  // One word per started 64 bits: a width of 64 draws one, a width of 65 draws two.
  for (unsigned i = 0; i < width; i += 64)
    words.push_back(random.next());
  return APInt(width, words);
}

std::string AttributeFactory::text(uint64_t maxLength) {
  // Mostly identifier characters, with the odd byte that needs escaping.
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz_0123456789.\"\\\n\t\x01\xC3\xA9";
  std::string result;
  // The length runs from 0 to `maxLength` inclusive, so the text can be empty. The `- 1` keeps the
  // terminating NUL of the alphabet out, and since its bytes are drawn singly the text need not be
  // valid UTF-8.
  for (uint64_t i = 0, e = random.below(maxLength + 1); i != e; ++i)
    result.push_back(random.oneIn(8) ? kAlphabet[random.below(sizeof(kAlphabet) - 1)]
                                     : static_cast<char>('a' + random.below(26)));
  return result;
}

IntegerType AttributeFactory::integerType() {
  static constexpr unsigned kCommonWidths[] = {1, 8, 16, 32, 64, 128};
  // Half of the widths are common ones, the rest lie between 2 and 301.
  unsigned width = random.oneIn(2) ? kCommonWidths[random.below(std::size(kCommonWidths))]
                                   : 2 + static_cast<unsigned>(random.below(300));
  auto signedness = static_cast<IntegerType::SignednessSemantics>(random.below(3));
  return builder.getIntegerType(width, signedness);
}

FloatType AttributeFactory::floatType() {
  // The draw is cast straight to the enum, so its bound must not exceed the number of kinds.
  return FloatType::get(context, static_cast<FloatType::Kind>(random.below(6)));
}

Type AttributeFactory::type(unsigned depth) {
  // At depth 0 the draw stops at 4, which leaves out tuples and function types. That ends the
  // recursion and keeps `depth - 1` below from wrapping round to a huge value.
  switch (random.below(depth ? 8 : 5)) {
  case 0:
  case 1:
    return integerType();
  case 2:
    return floatType();
  case 3:
    return random.oneIn(2) ? Type(builder.getIndexType()) : Type(builder.getNoneType());
  case 4: {
    StringAttr dialect = opaqueNamespace();
    return OpaqueType::get(dialect, text(12));
  }
  case 5: {
    SmallVector<Type, 3> elements;
    for (uint64_t i = 0, e = random.below(4); i != e; ++i)
      elements.push_back(type(depth - 1));
    return builder.getTupleType(elements);
  }
  default: {
    SmallVector<Type, 3> inputs, results;
    for (uint64_t i = 0, e = random.below(4); i != e; ++i)
      inputs.push_back(type(depth - 1));
    for (uint64_t i = 0, e = random.below(3); i != e; ++i)
      results.push_back(type(depth - 1));
    return builder.getFunctionType(inputs, results);
  }
  }
}

Attribute AttributeFactory::attribute(unsigned depth) {
  // Arrays, dictionaries and locations are cases 8 to 10, out of reach at depth 0.
  switch (random.below(depth ? 11 : 8)) {
  case 0:
  case 1: {
    Type integer = random.oneIn(8) ? Type(builder.getIndexType()) : Type(integerType());
    // `index` is not an `IntegerType` and has no width to ask for, so its values get 64 bits.
    unsigned width = integer.isa<IntegerType>() ? integer.cast<IntegerType>().getWidth() : 64;
    return builder.getIntegerAttr(integer, randomBits(width));
  }
  case 2: {
    FloatType floating = floatType();
    return FloatAttr::get(floating,
                          APFloat(floating.getFloatSemantics(), randomBits(floating.getWidth())));
  }
  case 3:
    return string();
  case 4:
    // The type gets a depth of 1 whatever depth is left here, so even an attribute at depth 0 may
    // hold a tuple or function type.
    return builder.getTypeAttr(type(1));
  case 5: {
    StringAttr dialect = opaqueNamespace();
    return OpaqueAttr::get(dialect, text(16));
  }
  case 6: {
    SmallVector<StringAttr, 2> nested;
    for (uint64_t i = 0, e = random.below(3); i != e; ++i)
      nested.push_back(builder.getStringAttr("s" + std::to_string(random.below(1000))));
    return builder.getSymbolRefAttr("sym" + std::to_string(random.below(100000)), nested);
  }
  case 7:
    return random.oneIn(2) ? Attribute(builder.getUnitAttr())
                           : Attribute(builder.getBoolAttr(random.oneIn(2)));
  case 8: {
    SmallVector<Attribute, 4> elements;
    for (uint64_t i = 0, e = random.below(5); i != e; ++i)
      elements.push_back(attribute(depth - 1));
    return builder.getArrayAttr(elements);
  }
  case 9: {
    SmallVector<NamedAttribute, 4> entries;
    // Keys are numbered by position, so no key occurs twice in one dictionary.
    for (uint64_t i = 0, e = random.below(4); i != e; ++i)
      entries.push_back(builder.getNamedAttr("k" + std::to_string(i), attribute(depth - 1)));
    return builder.getDictionaryAttr(entries);
  }
  default:
    return location();
  }
}

Location AttributeFactory::location() {
  // Returns before any draw, so the same seed can give other attributes with locations off than
  // with them on.
  if (!b.getOptions().withLocations)
    return builder.getUnknownLoc();
  switch (random.below(6)) {
  case 0: {
    std::string name = text(10);
    return builder.getNameLoc(name,
                              random.oneIn(2) ? LocationAttr(b.nextLocation()) : LocationAttr());
  }
  case 1: {
    Location callee = b.nextLocation();
    return builder.getCallSiteLoc(callee, b.nextLocation());
  }
  case 2: {
    // A braced list is evaluated from left to right, so the two calls keep their order without
    // separate statements.
    Location parts[] = {b.nextLocation(), b.nextLocation()};
    return builder.getFusedLoc(parts, random.oneIn(2) ? Attribute(string()) : Attribute());
  }
  default:
    return b.nextLocation();
  }
}

} // namespace

OwningOpRef<> generateAttrs(ShapeBuilder &b, uint64_t numOps) {
  OwningOpRef<> module = b.createModule();
  OpBuilder &builder = b.getBuilder();
  SplitMix64 &random = b.getRandom();
  AttributeFactory factory(b);

  SmallVector<OperationName, 16> names;
  for (unsigned i = 0; i != 16; ++i)
    names.push_back(b.getName("gen.op" + std::to_string(i)));
  static constexpr const char *kEntryNames[] = {"value", "kind",   "shape", "meta",
                                                "tag",   "layout", "alias", "extra"};

  // A quarter of the entries reuse a recent attribute, so that reference
  // counts differ and the tables have something to order.
  std::vector<Attribute> recent;
  RecentValues values(b.getOptions().operandWindow);
  for (uint64_t i = 0; i != numOps; ++i) {
    SmallVector<NamedAttribute, 4> entries;
    // Takes neighbouring names from a random start, wrapping round at the end: with `first` 6 and
    // `e` 4 the keys are `alias`, `extra`, `value` and `kind`. At most four of the eight names are
    // used, so no key repeats within an operation.
    uint64_t first = random.below(std::size(kEntryNames));
    for (uint64_t j = 0, e = 1 + random.below(4); j != e; ++j) {
      Attribute value = !recent.empty() && random.oneIn(4) ? recent[random.below(recent.size())]
                                                           : factory.attribute(2);
      // Grows to 64 entries and then overwrites a random one. A reused attribute is entered again,
      // so it can hold several places and be picked more often.
      if (recent.size() < 64)
        recent.push_back(value);
      else
        recent[random.below(recent.size())] = value;
      entries.push_back(
          builder.getNamedAttr(kEntryNames[(first + j) % std::size(kEntryNames)], value));
    }
    SmallVector<Value, 1> operands;
    // The first operation finds no earlier value and so has no operand.
    if (!values.empty() && random.oneIn(2))
      operands.push_back(values.pick(random));
    Location loc = factory.location();
    OperationName name = names[random.below(names.size())];
    Type type = factory.type(2);
    Operation *op = b.create(loc, name, operands, {type}, builder.getDictionaryAttr(entries));
    values.push(op->getResult(0));
  }
  return module;
}

} // namespace quor::gen
