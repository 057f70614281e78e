/*
 * Generates IR of the various shapes and measures what comes out: operation counts, operand
 * distance, nesting, attribute variety, use-list order, blob data, locations, dependence on the
 * seed and reported errors. The tests that build IR do so in a fresh QuorContext, declared before
 * the owning root so that the root is destroyed first. Helpers flatten the IR into a list, print
 * it or classify an operation by its surroundings. Where the mix is up to the generator, the
 * checks use thresholds instead of exact counts.
 */
#include "generators/IRGenerators.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/OpTraits.h"
#include "quor/IR/Operation.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace quor;
using gen::GeneratorOptions;
using gen::Shape;

namespace {

// Blob is absent because its count is a number of bytes, not of operations.
constexpr Shape kIRShapes[] = {Shape::Flat, Shape::Nested, Shape::Attrs, Shape::UseLists};

std::vector<Operation *> nestedOps(Operation *root) {
  std::vector<Operation *> ops;
  root->walk([&](Operation *op) {
    // The walk visits `root` as well, and the module is not part of the requested count.
    if (op != root)
      ops.push_back(op);
  });
  return ops;
}

std::string printed(Operation *op) {
  std::string text;
  yolt::raw_string_ostream os(text);
  op->print(os);
  return text;
}

/// The number of regions around `op`.
unsigned regionDepth(Operation *op) {
  // The module has depth 0 and an operation directly in its body has depth 1.
  unsigned depth = 0;
  for (Operation *parent = op->getParentOp(); parent; parent = parent->getParentOp())
    ++depth;
  return depth;
}

/// Whether an operation inside `op` uses a value defined outside it.
bool usesValueFromOutside(Operation *op) {
  bool found = false;
  op->walk([&](Operation *inner) {
    for (Value operand : inner->getOperands()) {
      Region *defining = operand.getParentRegion();
      bool inside = false;
      // The definition may sit in any of the regions of `op`, or nested deeper in one, so one
      // match is enough to count as inside.
      for (Region &region : op->getRegions())
        inside |= region.isAncestor(defining);
      found |= !inside;
    }
  });
  return found;
}

TEST(GeneratorsTest, ShapeNamesRoundTrip) {
  for (Shape shape : gen::kAllShapes)
    EXPECT_EQ(gen::parseShape(gen::getShapeName(shape)), shape);
  // Names must match exactly: a trailing space is not trimmed, and an empty name selects no shape.
  EXPECT_EQ(gen::parseShape("flat "), std::nullopt);
  EXPECT_EQ(gen::parseShape(""), std::nullopt);
}

TEST(GeneratorsTest, EveryShapeHasExactlyNOperations) {
  // Small counts hit the paths that pad or cut a structure short.
  for (Shape shape : kIRShapes) {
    for (uint64_t n : {0u, 1u, 2u, 7u, 41u, 1000u, 4321u}) {
      QuorContext context;
      OwningOpRef<> root = gen::generate(shape, n, context);
      // A null root ends the test here, before the lines below dereference it.
      ASSERT_TRUE(root);
      EXPECT_EQ(root->getName().getStringRef(), "builtin.module");
      EXPECT_EQ(nestedOps(root.get()).size(), n)
          << gen::getShapeName(shape).str() << " with n = " << n;
    }
  }
}

TEST(GeneratorsTest, FlatIsOneBlockOfBinaryOperationsWithOwnLocations) {
  QuorContext context;
  OwningOpRef<> root = gen::generate(Shape::Flat, 2000, context);
  Block &body = root->getRegion(0).front();
  EXPECT_EQ(root->getRegion(0).size(), 1u);
  EXPECT_EQ(body.getNumOperations(), 2000u);

  // Attributes and locations are uniqued in the context, so distinct pointers stand for distinct
  // contents and can be counted in a set.
  std::set<const void *> locations;
  std::map<const void *, unsigned> dictionaryUses;
  unsigned binary = 0;
  for (Operation &op : body) {
    EXPECT_EQ(op.getNumResults(), 1u);
    EXPECT_EQ(op.getNumRegions(), 0u);
    EXPECT_TRUE(op.getLoc().isa<FileLineColLoc>());
    locations.insert(op.getLoc().getAsOpaquePointer());
    ++dictionaryUses[op.getDiscardableAttrDictionary().getAsOpaquePointer()];
    // An operation has either two operands or none; a count of one or three fails in the other
    // branch.
    if (op.getNumOperands() == 2)
      ++binary;
    else
      EXPECT_EQ(op.getNumOperands(), 0u);
  }
  EXPECT_EQ(locations.size(), 2000u);
  // At most 299 of the 2000 operations may be without operands.
  EXPECT_GT(binary, 1700u);
  unsigned mostShared = 0;
  for (auto [dictionary, uses] : dictionaryUses)
    mostShared = std::max(mostShared, uses);
  EXPECT_GT(mostShared, 1000u) << "most operations share one dictionary";
}

TEST(GeneratorsTest, OperandsComeFromRecentValues) {
  QuorContext context;
  GeneratorOptions options;
  options.operandWindow = 4;
  OwningOpRef<> root = gen::generate(Shape::Flat, 500, context, options);
  std::map<Operation *, size_t> position;
  for (Operation &op : root->getRegion(0).front()) {
    // Taken before the insertion below, so the first operation gets position 0.
    size_t here = position.size();
    position[&op] = here;
    for (Value operand : op.getOperands()) {
      // `at` throws when the defining operation has not been visited yet, so this also checks that
      // definitions come before uses and keeps the subtraction below from wrapping.
      size_t defined = position.at(operand.getDefiningOp());
      // With a window of 4, the operation at position 10 may use results from position 6 onwards.
      EXPECT_LE(here - defined, 4u);
    }
  }
}

TEST(GeneratorsTest, NestedMixesIsolatedAndOpenRegionsFourDeep) {
  QuorContext context;
  OwningOpRef<> root = gen::generate(Shape::Nested, 20000, context);
  unsigned maxDepth = 0, withSuccessors = 0, blocksWithArguments = 0;
  unsigned byTrait = 0, selfContained = 0, open = 0, multiRegion = 0;
  for (Operation *op : nestedOps(root.get())) {
    maxDepth = std::max(maxDepth, regionDepth(op));
    withSuccessors += op->getNumSuccessors() != 0;
    if (op->getNumRegions() == 0)
      continue;
    multiRegion += op->getNumRegions() > 1;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        blocksWithArguments += block.getNumArguments() != 0;
    // Each operation with regions lands in exactly one of three groups. The trait is tested first,
    // so an operation that declares isolation is not counted again as self-contained.
    if (op->hasTrait<OpTrait::IsIsolatedFromAbove>())
      ++byTrait;
    else if (usesValueFromOutside(op))
      ++open;
    else
      ++selfContained;
  }
  EXPECT_EQ(maxDepth, 4u) << "regions nest four deep, counting the module's";
  EXPECT_GT(withSuccessors, 100u);
  EXPECT_GT(blocksWithArguments, 100u);
  EXPECT_GT(multiRegion, 10u);
  EXPECT_GT(byTrait, 10u);
  EXPECT_GT(selfContained, 10u) << "isolated only by their contents";
  EXPECT_GT(open, 10u);
}

TEST(GeneratorsTest, AttrsHasManyDistinctAttributesAndTypesOfEveryKind) {
  QuorContext context;
  OwningOpRef<> root = gen::generate(Shape::Attrs, 3000, context);
  std::set<const void *> attributes, types;
  std::set<std::string> kinds;
  // An unlisted kind becomes "other", which does not fail the test by itself; only the kinds named
  // at the end are required.
  auto kindOf = [](Attribute attr) -> std::string {
    if (attr.isa<IntegerAttr>())
      return "integer";
    if (attr.isa<FloatAttr>())
      return "float";
    if (attr.isa<StringAttr>())
      return "string";
    if (attr.isa<ArrayAttr>())
      return "array";
    if (attr.isa<DictionaryAttr>())
      return "dictionary";
    if (attr.isa<OpaqueAttr>())
      return "opaque";
    if (attr.isa<SymbolRefAttr>())
      return "symbol";
    if (attr.isa<TypeAttr>())
      return "type";
    return "other";
  };
  for (Operation *op : nestedOps(root.get())) {
    for (const NamedAttribute &entry : op->getAttrs()) {
      attributes.insert(entry.getValue().getAsOpaquePointer());
      kinds.insert(kindOf(entry.getValue()));
    }
    // Needs every nested operation to have at least one result.
    Type type = op->getResult(0).getType();
    types.insert(type.getAsOpaquePointer());
    // Type kinds share the set with attribute kinds. The " type" suffix keeps them apart from
    // "type", which stands for a TypeAttr.
    if (type.isa<OpaqueType>())
      kinds.insert("opaque type");
    if (type.isa<TupleType>())
      kinds.insert("tuple type");
    if (type.isa<FunctionType>())
      kinds.insert("function type");
  }
  // More distinct attributes than operations, so on average an operation brings in more than one
  // new attribute.
  EXPECT_GT(attributes.size(), 3000u);
  EXPECT_GT(types.size(), 1000u);
  for (const char *kind : {"integer", "float", "string", "array", "dictionary", "opaque", "symbol",
                           "type", "opaque type", "tuple type", "function type"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
}

TEST(GeneratorsTest, UseListsAreShuffledOutOfTheirDefaultOrder) {
  QuorContext context;
  GeneratorOptions options;
  options.usesPerValue = 12;
  OwningOpRef<> root = gen::generate(Shape::UseLists, 5000, context, options);

  // The default order of a use list is by descending (owner, operand) in a
  // pre-order numbering of the operations.
  std::map<Operation *, uint64_t> number;
  // The size is read before the insertion, which numbers the operations from 0 in walk order.
  root->walk([&](Operation *op) { number.emplace(op, number.size()); });
  auto isDefaultOrder = [&](Value value) {
    std::vector<uint64_t> keys;
    // The owner's number fills the high 32 bits and the operand number the low ones, so keys
    // compare by owner first. Owner 3, operand 1 gives 12884901889, below any key of owner 4.
    for (OpOperand &use : value.getUses())
      keys.push_back(number.at(use.getOwner()) << 32 | use.getOperandNumber());
    // Reading backwards in ascending order means the list descends. Uses (5,0), (3,1), (3,0) are
    // in the default order; (3,0), (5,0) are not.
    return std::is_sorted(keys.rbegin(), keys.rend());
  };

  unsigned shuffled = 0, inOrder = 0, shuffledArguments = 0;
  // The first operation of the walk after the module holds the block whose arguments and results
  // are shared.
  Block &body = nestedOps(root.get()).front()->getRegion(0).front();
  for (BlockArgument argument : body.getArguments()) {
    EXPECT_EQ(std::distance(argument.use_begin(), argument.use_end()), 12);
    shuffledArguments += !isDefaultOrder(argument);
  }
  for (Operation &op : body) {
    // Other operations, and definitions without uses, are skipped because the exact count of 12
    // below applies only to shared values.
    if (op.getName().getStringRef() != "gen.def" || op.getResult(0).use_empty())
      continue;
    Value value = op.getResult(0);
    EXPECT_EQ(std::distance(value.use_begin(), value.use_end()), 12);
    (isDefaultOrder(value) ? inOrder : shuffled) += 1;
  }
  EXPECT_GT(shuffledArguments, 0u);
  EXPECT_GT(inOrder, 20u);
  // More than two thirds of the shared results must be shuffled: with 30 in order, at least 61 are
  // needed. The check above makes sure that some lists keep the default order too.
  EXPECT_GT(shuffled, 2 * inOrder);
}

TEST(GeneratorsTest, BlobHoldsNFilledBytesAtTheRequestedAlignment) {
  for (uint64_t n : {0u, 1u, 13u, 70000u}) {
    QuorContext context;
    GeneratorOptions options;
    options.blobAlignment = 16;
    OwningOpRef<> root = gen::generate(Shape::Blob, n, context, options);
    ASSERT_TRUE(root);
    std::vector<Operation *> ops = nestedOps(root.get());
    // The blob's size does not change the operation count: even with no bytes there is one
    // operation carrying the attribute.
    ASSERT_EQ(ops.size(), 1u);
    auto attr = ops[0]->getAttrOfType<DenseResourceElementsAttr>("value");
    ASSERT_TRUE(attr);
    auto *builtin = context.getLoadedDialect<BuiltinDialect>();
    std::optional<BuiltinDialect::Blob> blob = builtin->getBlob(attr.getRawHandle());
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->data.size(), n);
    EXPECT_EQ(blob->alignment, 16u);
    // Checks the address of the stored data itself, since the recorded alignment alone would not
    // show where the bytes were placed.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blob->data.data()) % 16, 0u);
    // Runs for 13 and 70000 bytes. An empty blob has no byte to find, and a very short one could
    // hold only zeros.
    if (n > 8) {
      EXPECT_TRUE(std::any_of(blob->data.begin(), blob->data.end(), [](char c) { return c; }));
    }
  }
}

TEST(GeneratorsTest, TheSeedDeterminesTheIR) {
  for (Shape shape : gen::kAllShapes) {
    uint64_t n = shape == Shape::Blob ? 256 : 600;
    // Each call uses its own context, so nothing uniqued or stored by one run can influence the
    // text of the next.
    auto text = [&](uint64_t seed) {
      QuorContext context;
      GeneratorOptions options;
      options.seed = seed;
      OwningOpRef<> root = gen::generate(shape, n, context, options);
      return printed(root.get());
    };
    std::string first = text(7);
    EXPECT_EQ(first, text(7)) << gen::getShapeName(shape).str();
    // A different seed must show in the printed text, which catches a shape that ignores the seed.
    EXPECT_NE(first, text(8)) << gen::getShapeName(shape).str();
  }
}

TEST(GeneratorsTest, WithoutLocationsEveryLocationIsUnknown) {
  for (Shape shape : kIRShapes) {
    QuorContext context;
    GeneratorOptions options;
    options.withLocations = false;
    OwningOpRef<> root = gen::generate(shape, 300, context, options);
    for (Operation *op : nestedOps(root.get()))
      EXPECT_TRUE(op->getLoc().isa<UnknownLoc>()) << gen::getShapeName(shape).str();
  }
}

TEST(GeneratorsTest, OptionsOutOfRangeAreReportedAndGiveNoIR) {
  struct Case {
    const char *name;
    Shape shape;
    GeneratorOptions options;
    const char *message;
  };
  // Each of these changes one option and leaves the rest at their defaults, so a case can fail
  // only for the option it names.
  GeneratorOptions noWindow, oneUse, oddAlignment;
  noWindow.operandWindow = 0;
  oneUse.usesPerValue = 1;
  oddAlignment.blobAlignment = 12;
  const Case cases[] = {
      {"window", Shape::Flat, noWindow, "the operand window must hold at least one value"},
      {"uses", Shape::UseLists, oneUse, "each shared value needs at least two uses, not 1"},
      {"alignment", Shape::Blob, oddAlignment, "the blob alignment must be a power of two, not 12"},
  };
  // The count of 10 is the same throughout, and each bad option is paired with the shape that uses
  // it.
  for (const Case &c : cases) {
    QuorContext context;
    std::vector<std::string> errors;
    context.setDiagnosticHandler([&](Diagnostic &diag) {
      if (diag.getSeverity() == DiagnosticSeverity::Error)
        errors.push_back(diag.str());
    });
    EXPECT_FALSE(gen::generate(c.shape, 10, context, c.options)) << c.name;
    // Comparing the whole list requires exactly one error, so a repeated or an additional message
    // fails as well.
    EXPECT_EQ(errors, std::vector<std::string>{c.message}) << c.name;
  }
}

} // namespace
