#include "RoundTrip.h"

#include "helpers/DiagnosticCapture.h"

#include "dialects/TestDialects.h"

#include "quor/IR/NestingDepth.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

using namespace quor;
using namespace quor::reliability;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

constexpr unsigned kHuge = 100000;

/// A chain of kHuge operations, each holding the next in the one block of its
/// one region. With `useOuterValue` the innermost operation uses a value of
/// the module's body, so that no operation of the chain is isolated and the
/// value numbers run on through every level.
OwningOpRef<ModuleOp> buildChain(QuorContext &context, bool useOuterValue) {
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Value outer =
      builder.create(builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})->getResult(0);
  for (unsigned i = 0; i < kHuge; ++i) {
    Operation *op = builder.create(builder.getFileLineColLoc("deep.quor", i, 1), "x.nest", {},
                                   {builder.getIndexType()}, {}, 1);
    builder.createBlock(&op->getRegion(0), {builder.getI1Type()});
  }
  if (useOuterValue)
    builder.create(builder.getUnknownLoc(), "x.use", {outer});
  return module;
}

TEST(DeepIRTest, ChainsOfNestedRegionsAreWrittenAtEveryFraming) {
  // Isolated levels are framed as nested sections from version 2 on, and
  // follow in place below; non-isolated levels are always in place.
  const std::pair<bool, int64_t> cases[] = {{false, 1}, {false, 6}, {true, 6}};
  for (auto [useOuterValue, version] : cases) {
    SCOPED_TRACE(std::string(useOuterValue ? "non-isolated" : "isolated") + ", version " +
                 std::to_string(version));
    QuorContext context;
    OwningOpRef<ModuleOp> module = buildChain(context, useOuterValue);
    EXPECT_EQ(writeDecodeAndMatch(*module, {version}), "");
  }
}

TEST(DeepIRTest, OneBlockOfManyOperations) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Value previous =
      builder.create(builder.getUnknownLoc(), "x.seed", {}, {builder.getI64Type()})->getResult(0);
  for (unsigned i = 0; i < kHuge; ++i)
    previous = builder
                   .create(builder.getNameLoc("op" + std::to_string(i % 97)), "x.step", {previous},
                           {builder.getI64Type()},
                           {builder.getNamedAttr("i", builder.getI32IntegerAttr(i % 1000))})
                   ->getResult(0);
  EXPECT_EQ(writeDecodeAndMatch(*module), "");
}

TEST(DeepIRTest, AValueWithManyShuffledUses) {
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Value shared =
      builder.create(builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})->getResult(0);
  for (unsigned i = 0; i < kHuge; ++i)
    builder.create(builder.getUnknownLoc(), "x.use", {shared});
  std::vector<unsigned> order(kHuge);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  shared.shuffleUseList(order);
  EXPECT_EQ(writeDecodeAndMatch(*module), "");

  // Moving only a few uses is recorded as pairs, the order still exact.
  std::iota(order.begin(), order.end(), 0u);
  std::swap(order[10], order[kHuge - 10]);
  std::swap(order[500], order[501]);
  shared.shuffleUseList(order);
  EXPECT_EQ(writeDecodeAndMatch(*module), "");
}

/// One way of nesting built through the API: `build(depth)` gives an
/// operation holding an attribute, type or location of nesting depth
/// `depth`, in an attribute, as its result type or as its location.
struct NestingForm {
  const char *name;
  std::function<Operation *(OpBuilder &, unsigned depth)> build;
};

Operation *withAttribute(OpBuilder &builder, Attribute value) {
  return builder.create(builder.getUnknownLoc(), "x.a", {}, {}, {builder.getNamedAttr("v", value)});
}
Operation *withResultType(OpBuilder &builder, Type type) {
  return builder.create(builder.getUnknownLoc(), "x.a", {}, {type});
}
Operation *withLocation(OpBuilder &builder, Location loc) {
  return builder.create(loc, "x.a", {}, {});
}

/// Every form, each one level per step of `depth`; the attribute
/// dictionary of `withAttribute` is one more level around the attribute.
std::vector<NestingForm> nestingForms() {
  auto arrays = [](OpBuilder &b, unsigned depth) {
    Attribute attr = b.getUnitAttr();
    for (unsigned i = 0; i < depth; ++i)
      attr = b.getArrayAttr({attr});
    return attr;
  };
  auto tuples = [](OpBuilder &b, unsigned depth) {
    Type type = b.getI1Type();
    for (unsigned i = 0; i < depth; ++i)
      type = TupleType::get(b.getContext(), {type});
    return type;
  };
  return {
      {"arrays",
       [=](OpBuilder &b, unsigned depth) { return withAttribute(b, arrays(b, depth - 1)); }},
      {"dictionaries",
       [](OpBuilder &b, unsigned depth) {
         Attribute attr = b.getI32IntegerAttr(7);
         for (unsigned i = 2; i < depth; ++i)
           attr = b.getDictionaryAttr({b.getNamedAttr("k", attr)});
         return withAttribute(b, attr);
       }},
      {"call-site locations",
       [](OpBuilder &b, unsigned depth) {
         Location loc = b.getUnknownLoc();
         for (unsigned i = 0; i < depth; ++i)
           loc = CallSiteLoc::get(loc, b.getUnknownLoc());
         return withLocation(b, loc);
       }},
      {"fused locations",
       [](OpBuilder &b, unsigned depth) {
         Location loc = b.getUnknownLoc();
         for (unsigned i = 0; i < depth; ++i)
           loc = FusedLoc::get(b.getContext(), {loc, b.getUnknownLoc()});
         return withLocation(b, loc);
       }},
      {"tuples", [=](OpBuilder &b, unsigned depth) { return withResultType(b, tuples(b, depth)); }},
      {"function types",
       [](OpBuilder &b, unsigned depth) {
         Type type = b.getI1Type();
         for (unsigned i = 0; i < depth; ++i)
           type = FunctionType::get(b.getContext(), {type}, {});
         return withResultType(b, type);
       }},
      {"a type attribute of tuples",
       [=](OpBuilder &b, unsigned depth) {
         return withAttribute(b, TypeAttr::get(tuples(b, depth - 2)));
       }},
      {"dialect attributes around builtin ones",
       [](OpBuilder &b, unsigned depth) {
         Attribute attr = b.getUnitAttr();
         for (unsigned i = 1; i < depth; ++i)
           attr = i % 2 ? Attribute(test::OptAttr::get(b.getContext(), attr))
                        : Attribute(b.getArrayAttr({attr}));
         return withAttribute(b, attr);
       }},
      {"dialect types around builtin ones",
       [](OpBuilder &b, unsigned depth) {
         Type type = b.getIndexType();
         for (unsigned i = 0; i < depth; ++i)
           type = i % 2 ? Type(test::WrapType::get(type))
                        : Type(FunctionType::get(b.getContext(), {}, {type}));
         return withResultType(b, type);
       }},
  };
}

/// A module holding one operation built by `form` at `depth`.
OwningOpRef<ModuleOp> buildNested(QuorContext &context, const NestingForm &form, unsigned depth) {
  loadTestDialects(context);
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  form.build(builder, depth);
  return module;
}

/// The text of `module` and the errors that printing it reported.
std::pair<std::string, std::vector<std::string>> printWithErrors(Operation *root) {
  DiagnosticCapture capture(*root->getContext());
  std::string text;
  {
    yolt::raw_string_ostream os(text);
    root->print(os);
  }
  return {text, capture.getMessages()};
}

const std::string kTooDeep =
    "nested more than " + std::to_string(kMaxNestingDepth) + " levels deep";

TEST(DeepIRTest, IRNestedFarBeyondTheBoundIsRefusedByTheWriterAndMarkedByThePrinter) {
  for (const NestingForm &form : nestingForms()) {
    SCOPED_TRACE(form.name);
    QuorContext context;
    OwningOpRef<ModuleOp> module = buildNested(context, form, kHuge);
    CapturedWrite write = captureWrite(*module, BytecodeWriterConfig("deep"));
    EXPECT_FALSE(write.succeeded);
    EXPECT_TRUE(write.bytes.empty());
    ASSERT_EQ(write.getErrors().size(), 1u);
    EXPECT_THAT(write.getErrors()[0], HasSubstr("cannot write"));
    EXPECT_THAT(write.getErrors()[0], HasSubstr(kTooDeep));

    auto [text, errors] = printWithErrors(*module);
    EXPECT_THAT(text, HasSubstr("<<" + kTooDeep + ">>"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("cannot print"));
    EXPECT_THAT(errors[0], HasSubstr(kTooDeep + " in operation 'x.a'"));
  }
}

TEST(DeepIRTest, IRNestedToTheBoundIsWrittenAndPrintsTextThatParsesBack) {
  for (const NestingForm &form : nestingForms()) {
    SCOPED_TRACE(form.name);
    QuorContext context;
    OwningOpRef<ModuleOp> module = buildNested(context, form, kMaxNestingDepth);
    EXPECT_EQ(writeDecodeAndMatch(*module), "");
    auto [text, errors] = printWithErrors(*module);
    EXPECT_TRUE(errors.empty()) << errors[0];
    OwningOpRef<> reparsed = parseSourceString(text, &context);
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(printWithErrors(reparsed.get()).first, text);

    // One level more is one too many, for the writer and the printer alike.
    QuorContext deeper;
    OwningOpRef<ModuleOp> tooDeep = buildNested(deeper, form, kMaxNestingDepth + 1);
    EXPECT_FALSE(captureWrite(*tooDeep, BytecodeWriterConfig("deep")).succeeded);
    EXPECT_EQ(printWithErrors(*tooDeep).second.size(), 1u);
  }
}

TEST(DeepIRTest, TheBoundHoldsForAnEntryWhosePartsWereWrittenBefore) {
  // The inner half of a chain is met first, through another operation, so
  // that numbering the whole chain later descends only the outer half.
  QuorContext context;
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  Attribute inner = builder.getUnitAttr();
  for (unsigned i = 0; i < kMaxNestingDepth - 10; ++i)
    inner = builder.getArrayAttr({inner});
  Attribute outer = inner;
  for (unsigned i = 0; i < 20; ++i)
    outer = builder.getArrayAttr({outer});
  withAttribute(builder, inner);
  withAttribute(builder, outer);
  CapturedWrite write = captureWrite(*module, BytecodeWriterConfig("deep"));
  EXPECT_FALSE(write.succeeded);
  EXPECT_TRUE(write.bytes.empty());
}

TEST(DeepIRTest, MutableStorageThatComesToHoldDeepNestingIsRefused) {
  // The operation and the array around the attribute are built while it is
  // still empty, and keep the depth they had then.
  QuorContext context;
  loadTestDialects(context);
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  auto mutableAttr = test::MutableAttr::get(&context, "deep");
  withAttribute(builder, builder.getArrayAttr({mutableAttr}));
  Attribute body = builder.getUnitAttr();
  for (unsigned i = 0; i < kHuge; ++i)
    body = test::OptAttr::get(&context, body);
  ASSERT_TRUE(succeeded(mutableAttr.setBody(body)));

  CapturedWrite write = captureWrite(*module, BytecodeWriterConfig("deep"));
  EXPECT_FALSE(write.succeeded);
  EXPECT_TRUE(write.bytes.empty());
  ASSERT_FALSE(write.getErrors().empty());
  EXPECT_THAT(write.getErrors()[0], HasSubstr(kTooDeep));
  auto [text, errors] = printWithErrors(*module);
  EXPECT_THAT(text, HasSubstr("<<" + kTooDeep + ">>"));
  EXPECT_EQ(errors.size(), 1u);
}

/// The one error of a parse that fails.
std::string parseError(const std::string &text) {
  QuorContext context;
  DiagnosticCapture capture(context);
  OwningOpRef<> root = parseSourceString(text, &context);
  if (root)
    return "parsed";
  std::vector<std::string> errors = capture.getMessages();
  return errors.size() == 1 ? errors[0] : std::to_string(errors.size()) + " errors";
}

std::string repeated(const std::string &piece, unsigned times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (unsigned i = 0; i < times; ++i)
    text += piece;
  return text;
}

TEST(DeepIRTest, TheParserRefusesNestingFarBeyondItsLimitWithAnError) {
  // Unclosed and closed nestings alike end in one error, not in a
  // recursion that exhausts the stack.
  const std::string regions = repeated("\"x.r\"() ({\n", kHuge);
  const std::string closedRegions = regions + repeated("}) : () -> ()\n", kHuge);
  const std::string arrays =
      "\"x.a\"() {v = " + repeated("[", kHuge) + "unit" + repeated("]", kHuge) + "} : () -> ()";
  const std::string types = "\"x.a\"() {v = type(" + repeated("tuple<", kHuge) + "i1" +
                            repeated(">", kHuge) + ")} : () -> ()";
  const std::string locations = "\"x.a\"() : () -> () loc(" +
                                repeated("callsite(unknown at ", kHuge) + "unknown" +
                                repeated(")", kHuge + 1);
  const std::string regionLimit =
      "regions are nested more than " + std::to_string(kMaxRegionNesting) + " levels deep";
  const std::string attrLimit = "attributes, types and locations are nested more than " +
                                std::to_string(kMaxAttrTypeNesting) + " levels deep";
  EXPECT_THAT(parseError(regions), HasSubstr(regionLimit));
  EXPECT_THAT(parseError(closedRegions), HasSubstr(regionLimit));
  for (const std::string *text : {&arrays, &types, &locations})
    EXPECT_THAT(parseError(*text), HasSubstr(attrLimit));
}

TEST(DeepIRTest, TextNestedToTheParserLimitIsWrittenFaithfully) {
  // The innermost operation uses a value of the outermost region, so that
  // no level in between is isolated and value numbers run through all.
  std::string text = "\"x.r\"() ({\n%top = \"x.leaf\"() : () -> i32\n" +
                     repeated("\"x.r\"() ({\n", kMaxRegionNesting - 1) +
                     "\"x.use\"(%top) : (i32) -> ()\n" +
                     repeated("}) : () -> ()\n", kMaxRegionNesting);
  QuorContext context;
  OwningOpRef<> root = parseSourceString(text, &context);
  ASSERT_TRUE(root);
  EXPECT_EQ(writeDecodeAndMatch(root.get()), "");
}

} // namespace
