#include "numbering/NumberingFixture.h"

#include "quor/IR/OpTraits.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Walk.h"

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

using namespace quor;
using namespace quor::test;

namespace {

using Isolation = bytecode::detail::OperationNumbering::Isolation;

/// The isolation decisions, by the rules applied one step at a time: the
/// search goes down the stack entry by entry and marks every entry it passes.
std::unordered_map<Operation *, Isolation> decideIsolationPlainly(Operation *root) {
  struct Entry {
    Operation *op;
    Isolation *decision;
    bool scanOperands;
  };
  std::unordered_map<Operation *, Isolation> decisions;
  std::vector<Entry> stack;
  quor::detail::walk(root, [&](Operation *op, const WalkStage &stage) {
    if (op->getNumRegions() && stage.isAfterAllRegions()) {
      if (*stack.back().decision == Isolation::Undecided)
        *stack.back().decision = Isolation::Yes;
      stack.pop_back();
      return;
    }
    if (!stage.isBeforeAllRegions())
      return;
    if (!stack.empty() && stack.back().scanOperands) {
      for (Value operand : op->getOperands()) {
        Region *definingRegion = operand.getParentRegion();
        if (definingRegion == op->getParentRegion())
          continue;
        Operation *owner = definingRegion ? definingRegion->getParentOp() : nullptr;
        size_t boundary = stack.size();
        while (boundary && stack[boundary - 1].scanOperands && stack[boundary - 1].op != owner)
          --boundary;
        bool inherited = boundary && stack[boundary - 1].scanOperands;
        for (size_t i = boundary; i != stack.size(); ++i) {
          *stack[i].decision = Isolation::No;
          stack[i].scanOperands = inherited;
        }
        if (!stack.back().scanOperands)
          break;
      }
    }
    Isolation &decision = decisions[op];
    decision = op->getName().hasTrait<OpTrait::IsIsolatedFromAbove>() ? Isolation::Yes
                                                                      : Isolation::Undecided;
    if (op->getNumRegions())
      stack.push_back({op, &decision, decision == Isolation::Undecided});
  });
  return decisions;
}

/// Random nests of operations whose operands come from anywhere: enclosing
/// regions near and far, sibling regions, and outside the root.
class IsolationDifferentialTest : public NumberingFixture {
protected:
  struct Shape {
    /// Nesting stops at this depth.
    unsigned depth;
    /// Up to this many regions per operation and blocks per region.
    unsigned maxRegions, maxBlocks;
    /// Per block: operations without regions, and with regions.
    unsigned maxLeaves, minNests, maxNests;
  };

  Operation *buildRandomNest(unsigned seed, const Shape &nestShape) {
    rng.seed(seed);
    shape = nestShape;
    allValues = {external};
    openRegionValues.clear();
    numOps = 0;
    Operation *root = createRoot({}, {}, {}, pick(1, shape.maxRegions));
    fillRegions(root, shape.depth);
    return root;
  }

  void expectSameDecisions(Operation *root) {
    std::unordered_map<Operation *, Isolation> expected = decideIsolationPlainly(root);
    IRNumberingState &state = numberIR(root);
    size_t numWalked = 0;
    root->walk([&](Operation *op) {
      ++numWalked;
      ASSERT_EQ(state.isIsolatedFromAbove(op), expected.at(op) == Isolation::Yes)
          << "operation " << state.getNumber(op);
    });
    EXPECT_EQ(expected.size(), numWalked);
  }

  Value external = createExternalValue();

private:
  unsigned pick(unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(rng);
  }

  /// Mostly a value of a region around the insertion point, often a near
  /// one; sometimes any value made so far, seen from here or not.
  Value pickOperand() {
    unsigned numLevels = static_cast<unsigned>(openRegionValues.size());
    unsigned choice = pick(0, 9);
    unsigned level =
        choice < 5 ? numLevels - 1 - pick(0, std::min(3u, numLevels - 1)) : pick(0, numLevels - 1);
    const std::vector<Value> &candidates =
        choice < 2 || openRegionValues[level].empty() ? allValues : openRegionValues[level];
    return candidates[pick(0, static_cast<unsigned>(candidates.size()) - 1)];
  }

  void fillRegions(Operation *op, unsigned depth) {
    for (Region &region : op->getRegions()) {
      openRegionValues.emplace_back();
      for (unsigned b = 0, e = pick(1, shape.maxBlocks); b != e; ++b) {
        Block *block = builder.createBlock(&region, {i32()});
        addValue(block->getArgument(0));
        std::vector<bool> nests(pick(0, shape.maxLeaves), false);
        nests.resize(nests.size() + (depth ? pick(shape.minNests, shape.maxNests) : 0), true);
        std::shuffle(nests.begin(), nests.end(), rng);
        for (bool nest : nests)
          addOp(block, nest ? depth : 0);
      }
      openRegionValues.pop_back();
    }
  }

  void addValue(Value value) {
    allValues.push_back(value);
    openRegionValues.back().push_back(value);
  }

  /// An operation at the end of `block`, with regions when `depth` is not 0.
  void addOp(Block *block, unsigned depth) {
    builder.setInsertionPointToEnd(block);
    SmallVector<Value, 2> operands;
    for (unsigned i = 0, e = pick(0, 2); i != e; ++i)
      operands.push_back(pickOperand());
    Operation *op;
    if (depth && pick(0, 4) == 0)
      op = IsolatedOp::create(builder, unknownLoc(), operands, {i32()});
    else
      op = GenericOp::create(builder, unknownLoc(), operands, {i32()}, {},
                             depth ? pick(1, shape.maxRegions) : 0);
    addValue(op->getResult(0));
    if (depth && ++numOps < kMaxNestingOps)
      fillRegions(op, depth - 1);
  }

  /// Keeps bushy nests small.
  static constexpr unsigned kMaxNestingOps = 300;

  std::mt19937 rng;
  Shape shape{};
  std::vector<Value> allValues;
  /// The values made so far in each region being filled, outermost first.
  std::vector<std::vector<Value>> openRegionValues;
  unsigned numOps = 0;
};

TEST_F(IsolationDifferentialTest, MatchesThePlainRulesOnBushyNests) {
  Shape shape{/*depth=*/6,     /*maxRegions=*/2, /*maxBlocks=*/2,
              /*maxLeaves=*/2, /*minNests=*/0,   /*maxNests=*/2};
  for (unsigned seed = 0; seed != 300; ++seed) {
    SCOPED_TRACE(seed);
    expectSameDecisions(buildRandomNest(seed, shape));
  }
}

TEST_F(IsolationDifferentialTest, MatchesThePlainRulesOnDeepChains) {
  // One nesting operation per block: uses reach far down the stack, and the
  // markings of different uses overlap in every way.
  Shape shape{/*depth=*/150,   /*maxRegions=*/1, /*maxBlocks=*/1,
              /*maxLeaves=*/2, /*minNests=*/1,   /*maxNests=*/1};
  for (unsigned seed = 0; seed != 60; ++seed) {
    SCOPED_TRACE(seed);
    expectSameDecisions(buildRandomNest(seed, shape));
  }
}

} // namespace
