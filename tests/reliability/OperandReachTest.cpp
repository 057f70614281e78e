#include "RoundTrip.h"

#include "generators/IRGenerators.h"

#include <gtest/gtest.h>

#include <string>

using namespace quor;
using namespace quor::reliability;

namespace {

// The writer answers most operands from the values it wrote last and looks
// the others up; operands drawn from thousands of values back, in one block
// and across nested regions, and use lists out of order, take the lookups.
TEST(OperandReachTest, FarOperandsAndShuffledUsesRoundTrip) {
  const gen::Shape shapes[] = {gen::Shape::Flat, gen::Shape::Nested, gen::Shape::UseLists};
  for (gen::Shape shape : shapes) {
    for (unsigned window : {1u, 16u, 5000u}) {
      for (int64_t version : {2, 6}) {
        SCOPED_TRACE(std::string(gen::getShapeName(shape).str()) + ", window " +
                     std::to_string(window) + ", version " + std::to_string(version));
        QuorContext context;
        gen::GeneratorOptions options;
        options.operandWindow = window;
        OwningOpRef<> root = gen::generate(shape, 20000, context, options);
        ASSERT_TRUE(root);
        EXPECT_EQ(writeDecodeAndMatch(root.get(), {version}), "");
      }
    }
  }
}

} // namespace
