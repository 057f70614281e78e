/*
 * Generates the Functions shape at several sizes and checks that functions are filled in turn and
 * use no outside values.
 */
#include "generators/IRGenerators.h"

#include "quor/IR/Block.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Region.h"

#include <gtest/gtest.h>

using namespace quor;
using gen::Shape;

namespace {

TEST(FunctionsShapeTest, IsolatedFunctionsOfAHundredOperationsEach) {
  for (uint64_t n : {0u, 1u, 2u, 3u, 100u, 101u, 1050u}) {
    QuorContext context;
    OwningOpRef<> root = gen::generate(Shape::Functions, n, context);
    ASSERT_TRUE(root);
    uint64_t total = 0, functions = 0;
    for (Operation &func : root->getRegion(0).front()) {
      ++functions;
      EXPECT_EQ(func.getName().getStringRef(), "gen.func");
      EXPECT_TRUE(func.isRegistered());
      uint64_t size = 0;
      // The walk visits `func` too, so the function counts towards its own size.
      func.walk([&](Operation *op) {
        ++size;
        for (Value operand : op->getOperands())
          EXPECT_TRUE(func.getRegion(0).isAncestor(operand.getParentRegion()));
      });
      // Added before the comparison, so the last function, which brings `total` to `n`, may be
      // short.
      total += size;
      // Every function but the last is full.
      if (total != n) {
        EXPECT_EQ(size, gen::kOpsPerFunction);
      }
    }
    EXPECT_EQ(total, n);
    // Division rounding up: zero operations give zero functions, and one operation past a full
    // function starts another.
    EXPECT_EQ(functions, (n + gen::kOpsPerFunction - 1) / gen::kOpsPerFunction);
  }
}

} // namespace
