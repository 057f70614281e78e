/*
 * Checks that the parser builds the structure its input text spells: operand and successor links,
 * block order, locations, properties, operation names and literal values. A test hands its text to
 * the fixture's parse(), which stores the result in outcome, and then walks the operations from
 * there. Just one test loads the dialect defined here; the others that use its names see them as
 * unregistered. A rejected input goes through parseText directly, because parse() expects no
 * diagnostics.
 */
#include "ParserTestSupport.h"

#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/OpTraits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

// Empty tags whose only role is to give the two definitions distinct TypeIDs.
struct CounterOp {};
struct SealedOp {};

/// `ptest.counter` keeps an i64 in its properties, set from an integer
/// attribute; `ptest.sealed` is isolated from above.
class ParserTestDialect : public Dialect {
public:
  explicit ParserTestDialect(QuorContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<ParserTestDialect>()) {
    OperationDefinition counter;
    counter.name = "ptest.counter";
    counter.typeID = TypeID::get<CounterOp>();
    // Must match the int64_t that both hooks below read and write through getPropertiesStorageAs.
    counter.propertiesStorageSize = sizeof(int64_t);
    counter.setPropertiesFromAttr = [](Operation *op, Attribute attr,
                                       InFlightDiagnostic *diag) -> LogicalResult {
      auto value = attr.dyn_cast<IntegerAttr>();
      if (!value) {
        // The diagnostic is optional, so it is the returned failure that rejects the attribute,
        // with or without a message. The storage is written only after this check and stays as it
        // was on a mismatch.
        if (diag)
          *diag << "the counter needs an integer";
        return failure();
      }
      op->getPropertiesStorageAs<int64_t>() = value.getInt();
      return success();
    };
    counter.getPropertiesAsAttr = [](Operation *op) -> Attribute {
      // The width is fixed at 64 bits whatever type the input attribute had, which is why `<42>`
      // is printed back as `<42 : i64>`.
      return IntegerAttr::get(IntegerType::get(op->getContext(), 64),
                              op->getPropertiesStorageAs<int64_t>());
    };
    addOperation(std::move(counter));

    OperationDefinition sealed;
    sealed.name = "ptest.sealed";
    sealed.typeID = TypeID::get<SealedOp>();
    sealed.addTrait<OpTrait::IsIsolatedFromAbove>();
    addOperation(std::move(sealed));
  }
  static StringRef getDialectNamespace() { return "ptest"; }
};

class ParsedStructureTest : public ::testing::Test {
protected:
  // Returns a borrowed pointer, since outcome keeps ownership and is overwritten by the next call.
  // A diagnostic marks the test as failed but does not stop it, so callers wrap the call in
  // ASSERT_TRUE to stop on a null result.
  Operation *parse(StringRef text) {
    outcome = parseText(context, text);
    EXPECT_TRUE(outcome.diagnostics.empty())
        << (outcome.diagnostics.empty() ? "" : outcome.diagnostics[0]);
    return outcome.op.get();
  }
  /// The operations of the first block of the root's first region.
  std::vector<Operation *> topOps() {
    // Needs a successful parse whose root has a region with at least one block, as nothing here
    // checks for either. The pointers lead into the tree that outcome owns.
    std::vector<Operation *> ops;
    for (Operation &op : outcome.op->getRegion(0).front())
      ops.push_back(&op);
    return ops;
  }

  // Declared before outcome because members are destroyed in reverse order: the parsed operation
  // has to go before the context it was parsed in.
  QuorContext context;
  ParseOutcome outcome;
};

TEST_F(ParsedStructureTest, ResultGroupsNameConsecutiveResults) {
  // `%x:3` covers results 0 to 2, so `%y` starts at result 3. A bare `%x` means the same as
  // `%x#0`.
  ASSERT_TRUE(parse(R"("t.r"() ({
  %x:3, %y = "t.def"() : () -> (i32, i64, f32, index)
  "t.use"(%x#2, %x, %x#0, %y#0, %x#1) : (f32, i32, i32, index, i64) -> ()
}) : () -> ())"));
  std::vector<Operation *> ops = topOps();
  ASSERT_EQ(ops.size(), 2u);
  Operation *def = ops[0];
  EXPECT_EQ(def->getNumResults(), 4u);
  // In operand order: `%x#2` is result 2, `%x` and `%x#0` are both result 0, `%y#0` is result 3
  // and `%x#1` is result 1.
  std::vector<Value> expected = {def->getResult(2), def->getResult(0), def->getResult(0),
                                 def->getResult(3), def->getResult(1)};
  std::vector<Value> operands(ops[1]->getOperands().begin(), ops[1]->getOperands().end());
  EXPECT_EQ(operands, expected);
}

TEST_F(ParsedStructureTest, BlocksKeepDefinitionOrderAndSuccessorsResolve) {
  // The first operation mentions `^b` before `^a`, while the text defines `^a` first. Blocks
  // placed by first mention would therefore come out in the wrong order.
  ASSERT_TRUE(parse(R"("t.r"() ({
  "t.first"() [^b, ^a] : () -> ()
^a(%v : i32 loc("x.q":4:5), %w : f32):
  "t.br"(%v) [^b] : (i32) -> ()
^b:
}, {
}, {
^only:
}) : () -> () loc("x.q":1:1))"));
  Operation *root = outcome.op.get();
  ASSERT_EQ(root->getNumRegions(), 3u);
  Region &body = root->getRegion(0);
  ASSERT_EQ(body.size(), 3u);
  // The unlabeled entry block comes first, then `^a` and `^b` as defined.
  auto it = body.begin();
  Block *entry = &*it++;
  Block *a = &*it++;
  Block *b = &*it++;
  EXPECT_EQ(entry->getNumArguments(), 0u);
  EXPECT_EQ(entry->front().getSuccessor(0), b);
  EXPECT_EQ(entry->front().getSuccessor(1), a);
  EXPECT_EQ(a->front().getSuccessor(0), b);
  EXPECT_EQ(a->front().getOperand(0), Value(a->getArgument(0)));
  EXPECT_TRUE(b->empty());

  ASSERT_EQ(a->getNumArguments(), 2u);
  // `%v` spells out its location and `%w` has none. The latter gets UnknownLoc and not its
  // position in the parsed buffer; the same holds for operations, as checked below.
  auto argLoc = a->getArgument(0).getLoc().dyn_cast<FileLineColLoc>();
  ASSERT_TRUE(argLoc);
  EXPECT_EQ(argLoc.getLine(), 4u);
  EXPECT_TRUE(a->getArgument(1).getLoc().isa<UnknownLoc>());
  EXPECT_TRUE(a->getArgument(1).getType().isa<FloatType>());
  EXPECT_TRUE(root->getLoc().isa<FileLineColLoc>());
  EXPECT_TRUE(entry->front().getLoc().isa<UnknownLoc>());

  // Empty braces give a region without blocks, whereas a lone label gives a region with one empty
  // block.
  EXPECT_TRUE(root->getRegion(1).empty());
  ASSERT_EQ(root->getRegion(2).size(), 1u);
  EXPECT_TRUE(root->getRegion(2).front().empty());
}

TEST_F(ParsedStructureTest, UsesMayPrecedeDefinitionsAnywhereInScope) {
  // `%later` and `%self` are used two regions deep before the line that defines them, `%self` is
  // also an operand of its own definition, and `%inner` is used ahead of its definition within a
  // single block.
  ASSERT_TRUE(parse(R"("t.r"() ({
  "t.outer"() ({
    "t.deep"() ({
      "t.use"(%later, %self) : (i32, i64) -> ()
    }) : () -> ()
  }) : () -> ()
  %later = "t.def"() : () -> i32
  %self = "t.loop"(%self) ({
    "t.use"(%self) : (i64) -> ()
  }) : (i64) -> i64
  "ptest.sealed"() ({
    "t.use"(%inner) : (i32) -> ()
    %inner = "t.def"() : () -> i32
  }) : () -> ()
}) : () -> ())"));
  std::vector<Operation *> ops = topOps();
  // Descends from `t.outer` through `t.deep` to its `t.use`.
  Operation *deepUse = &ops[0]->getRegion(0).front().front().getRegion(0).front().front();
  EXPECT_EQ(deepUse->getOperand(0), Value(ops[1]->getResult(0)));
  EXPECT_EQ(deepUse->getOperand(1), Value(ops[2]->getResult(0)));
  EXPECT_EQ(ops[2]->getOperand(0), Value(ops[2]->getResult(0)));
  Block &sealedBody = ops[3]->getRegion(0).front();
  EXPECT_EQ(sealedBody.front().getOperand(0), Value(sealedBody.back().getResult(0)));
}

TEST_F(ParsedStructureTest, UnregisteredPropertiesStayApartFromTheDictionary) {
  // The angle brackets hold the properties and the braces the attributes. A dictionary size of 1
  // below shows that `mode` was not merged into the latter.
  ASSERT_TRUE(parse(R"("t.op"() <{mode = "fast"}> {note = 1 : i8} : () -> ())"));
  Operation *op = outcome.op.get();
  auto props = op->getPropertiesAsAttribute().dyn_cast_or_null<DictionaryAttr>();
  ASSERT_TRUE(props);
  EXPECT_EQ(props.get("mode").cast<StringAttr>().getValue(), "fast");
  EXPECT_EQ(op->getAttrDictionary().size(), 1u);
  EXPECT_TRUE(op->getAttrDictionary().contains("note"));
  EXPECT_EQ(op->getDiscardableAttrDictionary(), op->getAttrDictionary());
}

TEST_F(ParsedStructureTest, RegisteredPropertiesGoThroughTheDefinition) {
  // Has to come before the parse, since the name is only tied to its definition when the dialect
  // is loaded.
  context.getOrLoadDialect<ParserTestDialect>();
  ASSERT_TRUE(parse(R"("ptest.counter"() <42> : () -> ())"));
  EXPECT_TRUE(outcome.op->isRegistered());
  EXPECT_EQ(outcome.op->getPropertiesStorageAs<int64_t>(), 42);
  // The number makes a round trip: setPropertiesFromAttr stores it and getPropertiesAsAttr
  // rebuilds it for the printer.
  EXPECT_EQ(printOp(outcome.op.get()), "\"ptest.counter\"() <42 : i64> : () -> ()\n");

  ParseOutcome rejected = parseText(context, R"("ptest.counter"() <"many"> : () -> ())");
  EXPECT_FALSE(rejected.op);
  ASSERT_EQ(rejected.diagnostics.size(), 1u);
  // Column 20 is the opening quote of `"many"`: the quoted name fills columns 1 to 15, `()` 16 and
  // 17, a space 18 and `<` 19. The hook's own message follows the parser's prefix.
  EXPECT_THAT(rejected.diagnostics[0],
              HasSubstr("demo.quor:1:20: error: invalid properties: the counter needs an integer"));
}

// Names alike in their length and first bytes, and one name spelled with
// an escape, each name the operation they spell.
TEST_F(ParsedStructureTest, OperationNamesFollowTheirSpelling) {
  // `\2E` is the escape for a dot and takes exactly two hex digits, so the `a` after it belongs to
  // the name. The fourth name is thus two characters longer in the text but equal to the second
  // once decoded. The others differ in their last byte alone.
  ASSERT_TRUE(parse(R"("t.r"() ({
  "t.aaaaaaaa1"() : () -> ()
  "t.aaaaaaaa2"() : () -> ()
  "t.aaaaaaaa1"() : () -> ()
  "t\2Eaaaaaaaa2"() : () -> ()
  "t.aaaaaaaa2"() : () -> ()
}) : () -> ())"));
  std::vector<std::string> names;
  for (Operation *op : topOps())
    names.push_back(op->getName().getStringRef().str());
  EXPECT_EQ(names, (std::vector<std::string>{"t.aaaaaaaa1", "t.aaaaaaaa2", "t.aaaaaaaa1",
                                             "t.aaaaaaaa2", "t.aaaaaaaa2"}));
}

TEST_F(ParsedStructureTest, NamesRegisterOnlyWithALoadedDialect) {
  // Each test gets a fresh fixture and so a fresh context, in which the dialect is not loaded. The
  // property then stays the attribute that was written instead of becoming a stored int64_t.
  ASSERT_TRUE(parse(R"("ptest.counter"() <1> : () -> ())"));
  EXPECT_FALSE(outcome.op->isRegistered());
  EXPECT_TRUE(outcome.op->getPropertiesAsAttribute().isa<IntegerAttr>());
}

TEST_F(ParsedStructureTest, LiteralsTakeTheirTypesValues) {
  ASSERT_TRUE(parse(R"("t.op"() {a = -1 : si8, b = 0xFF : i8, c = 7, d = 2.5, e = 1 : f32,
    f = 0x3C00 : f16, g = true, h = "\41\n\\", i = @"a b"::@c, j = 18446744073709551615 : ui64,
    k = -9223372036854775808 : index, l = dense_resource<blob> : i32} : () -> ())"));
  DictionaryAttr attrs = outcome.op->getAttrDictionary();
  auto integer = [&](StringRef name) { return attrs.get(name).cast<IntegerAttr>(); };
  // -1 in 8 bits has the pattern 0xFF, so both spellings give equal values; the sign lives in the
  // type.
  EXPECT_EQ(integer("a").getValue(), APInt(8, 0xFF));
  EXPECT_EQ(integer("b").getValue(), APInt(8, 0xFF));
  EXPECT_TRUE(integer("a").getType().cast<IntegerType>().isSigned());
  // Without a written type, an integer literal becomes i64 and a decimal one f64.
  EXPECT_EQ(integer("c").getType(), IntegerType::get(&context, 64));
  EXPECT_EQ(integer("c").getInt(), 7);
  EXPECT_EQ(attrs.get("d").cast<FloatAttr>().getType(), FloatType::getF64(&context));
  EXPECT_EQ(attrs.get("d").cast<FloatAttr>().getValueAsDouble(), 2.5);
  EXPECT_EQ(attrs.get("e").cast<FloatAttr>().getValueAsDouble(), 1.0);
  // With a float type, a hex literal gives the bits and not the number: 0x3C00 is 1.0 in half
  // precision, not 15360.
  EXPECT_EQ(attrs.get("f").cast<FloatAttr>().getValue().bitcastToAPInt(), APInt(16, 0x3C00));
  EXPECT_EQ(attrs.get("g"), BoolAttr::get(&context, true));
  // The raw string leaves the escapes to the parser: `\41` is the letter A, followed by a newline
  // and one backslash.
  EXPECT_EQ(attrs.get("h").cast<StringAttr>().getValue(), "A\n\\");
  auto symbol = attrs.get("i").cast<SymbolRefAttr>();
  EXPECT_EQ(symbol.getRootReference().getValue(), "a b");
  EXPECT_EQ(symbol.getLeafReference().getValue(), "c");
  // These are the extremes of 64 bits. The magnitude of the negative one, 2^63, does not fit a
  // signed 64-bit integer until the minus sign is applied.
  EXPECT_EQ(integer("j").getUInt(), UINT64_MAX);
  EXPECT_EQ(integer("k").getInt(), INT64_MIN);
  auto resource = attrs.get("l").cast<DenseResourceElementsAttr>();
  // The attribute carries a handle, so the name `blob` is looked up through the dialect.
  EXPECT_EQ(context.getLoadedDialect<BuiltinDialect>()->getResourceKey(resource.getRawHandle()),
            "blob");
}

} // namespace
