/*
 * Builds one block of constants and two-operand arithmetic in which every result is an `i32`, so
 * that any recent value can serve as an operand of any binary operation. Each result goes into a
 * window of recent values from which later operands are drawn.
 */
#include "generators/ShapeBuilder.h"

#include <iterator>

namespace quor::gen {

OwningOpRef<> generateFlat(ShapeBuilder &b, uint64_t numOps) {
  OwningOpRef<> module = b.createModule();
  OpBuilder &builder = b.getBuilder();
  SplitMix64 &random = b.getRandom();

  Type i32 = builder.getI32Type();
  OperationName constant = b.getName("gen.constant");
  const OperationName binaryOps[] = {
      b.getName("gen.add"), b.getName("gen.sub"), b.getName("gen.mul"), b.getName("gen.and"),
      b.getName("gen.or"),  b.getName("gen.xor"), b.getName("gen.shl"), b.getName("gen.cmp")};

  // Most operations share one dictionary, as the flags of real code do; a
  // few carry one of some variants.
  auto dictionary = [&](int64_t align, StringRef mode, bool wrap) {
    SmallVector<NamedAttribute, 3> entries = {
        builder.getNamedAttr("align", builder.getI64IntegerAttr(align)),
        builder.getNamedAttr("mode", builder.getStringAttr(mode))};
    if (wrap)
      entries.push_back(builder.getNamedAttr("nsw", builder.getUnitAttr()));
    return builder.getDictionaryAttr(entries);
  };
  DictionaryAttr shared = dictionary(4, "fast", false);
  const DictionaryAttr variants[] = {dictionary(8, "fast", false), dictionary(4, "exact", false),
                                     dictionary(4, "fast", true), b.getEmptyDictionary()};

  RecentValues recent(b.getOptions().operandWindow);
  for (uint64_t i = 0; i != numOps; ++i) {
    Operation *op;
    // The first two operations are constants, so that the window holds values before the first
    // pick; after that about one in 16 is.
    if (i < 2 || random.oneIn(16)) {
      auto value = static_cast<int32_t>(random.below(1024));
      DictionaryAttr attrs = builder.getDictionaryAttr(
          {builder.getNamedAttr("value", builder.getI32IntegerAttr(value))});
      op = b.create(constant, {}, {i32}, attrs);
    } else {
      // Both picks may return the same value, and with a window of one they do.
      Value operands[] = {recent.pick(random), recent.pick(random)};
      OperationName name = binaryOps[random.below(std::size(binaryOps))];
      // One in eight takes a variant, so each of the four falls on about one in 32 of the binary
      // operations.
      DictionaryAttr attrs = random.oneIn(8) ? variants[random.below(std::size(variants))] : shared;
      op = b.create(name, operands, {i32}, attrs);
    }
    recent.push(op->getResult(0));
  }
  return module;
}

} // namespace quor::gen
