/*
 * Checks that the printed forms of dialect attributes and types parse back to what was printed,
 * and that malformed forms give the expected messages. The fixture loads the test dialects into
 * one context and builds sample entities in it. The round-trip tests parse the text both there,
 * where the entities exist already, and in a fresh context, where the text is the sole source. The
 * other tests cover the wording and position of errors and the limit on nesting.
 */
#include "dialects/TestDialects.h"
#include "parser/ParserTestSupport.h"

#include "helpers/PrintedText.h"

#include "quor/IR/DialectAsmParser.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

/// A dialect whose attribute parser gives up without saying why.
class SilentDialect : public Dialect {
public:
  explicit SilentDialect(QuorContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<SilentDialect>()) {}
  static StringRef getDialectNamespace() { return "silent"; }
  // Returns a null attribute and emits no error, so the parser that calls it has to supply a
  // message of its own. The `#silent.kind` case below expects that message.
  Attribute parseAttribute(DialectAsmParser &, Type) const override { return {}; }
};

class DialectFormParsingTest : public ::testing::Test {
protected:
  // `context` is declared before `builder`, so it is constructed first and destroyed last, and the
  // builder's pointer to it stays valid.
  DialectFormParsingTest() : builder(&context) { loadTestDialects(context); }

  /// The attributes of every printed form of the test dialects, nested in
  /// one another and in builtin forms.
  std::vector<Attribute> makeAttributes() {
    Attribute str = builder.getStringAttr("a");
    RecursiveType node = RecursiveType::get(&context, "node");
    // The type has to exist before its body is set, because the body refers back to it through the
    // wrap type. makeTypes() gives "node" the same body in the same context. Keep the two equal,
    // since a body that differs from the one already set is refused.
    EXPECT_TRUE(succeeded(node.setBody({builder.getI32Type(), WrapType::get(node)})));
    MutableAttr cycle = MutableAttr::get(&context, "cycle");
    // Closes a cycle: the array that becomes the body holds the attribute itself, so printing and
    // parsing must both stop at the inner mention of "cycle".
    EXPECT_TRUE(succeeded(cycle.setBody(builder.getArrayAttr({cycle, str}))));
    return {
        PairAttr::get(str, builder.getI32IntegerAttr(7)),
        PairAttr::get(PairAttr::get(OptAttr::get(&context, {}), builder.getUnitAttr()),
                      TypeAttr::get(WrapType::get(node))),
        makeBlob(context, "lbl\n", std::string("\x00\x01\xab", 3), ""),
        makeNum(context, 1, -2, APInt(128, 5), APFloat(1.5f), true),
        makeNum(context, std::numeric_limits<uint64_t>::max(), std::numeric_limits<int64_t>::min(),
                APInt(1, 1), APFloat(APFloat::IEEEhalf(), APInt(16, 0x3C00)), false),
        makeRef(context, "k\"ey"),
        makeRef(context, "key1"),
        OptAttr::get(&context, builder.getDictionaryAttr({builder.getNamedAttr(
                                   "x", VersionedValueAttr::get(&context, 3))})),
        PartialAttr::get(FileLineColLoc::get(&context, "f.q", 2, 3)),
        UnencodableAttr::get(&context, "t\t\"x\""),
        MutableAttr::get(&context, "bare"),
        cycle,
        VersionedValueAttr::get(&context, -7),
        VersionedValueAttr::get(&context, std::numeric_limits<int64_t>::max()),
        makeResourceHandle(context, "k\"ey"),
        makeResourceHandle(context, "key1"),
        builder.getArrayAttr({makeResourceHandle(context, "r"), TypeAttr::get(node)}),
    };
  }

  std::vector<Type> makeTypes() {
    RecursiveType node = RecursiveType::get(&context, "node");
    // When makeAttributes() has already run in this context, "node" has its body, and setting an
    // equal one again must succeed.
    EXPECT_TRUE(succeeded(node.setBody({builder.getI32Type(), WrapType::get(node)})));
    RecursiveType empty = RecursiveType::get(&context, "empty");
    // An empty body counts as set, unlike that of "bare" below, which never gets one.
    EXPECT_TRUE(succeeded(empty.setBody({})));
    Type unencodable = UnencodableType::get(&context);
    return {
        WrapType::get(builder.getI32Type()),
        WrapType::get(WrapType::get(unencodable)),
        unencodable,
        RecursiveType::get(&context, "bare"),
        node,
        empty,
        FunctionType::get(&context, {unencodable, node}, {WrapType::get(unencodable)}),
        TupleType::get(&context, {unencodable, builder.getIndexType()}),
    };
  }

  QuorContext context;
  OpBuilder builder;
};

TEST_F(DialectFormParsingTest, EveryPrintedFormParsesBackToTheSameEntity) {
  for (Attribute attr : makeAttributes()) {
    std::string text = textOf(attr);
    SCOPED_TRACE(text);
    std::string error;
    Attribute parsed = parseAttribute(text, &context, &error);
    // Parsing in the context that made the attribute must find that same entity. For forms with a
    // body, this means that reading an equal body again is no conflict.
    EXPECT_EQ(parsed, attr) << error;

    // A fresh context builds the entities, mutable bodies and resources
    // included, from the text alone.
    QuorContext fresh;
    loadTestDialects(fresh);
    Attribute rebuilt = parseAttribute(text, &fresh, &error);
    ASSERT_TRUE(rebuilt) << error;
    // The rebuilt attribute belongs to another context, so it is compared by its text and not with
    // `attr`.
    EXPECT_EQ(textOf(rebuilt), text);
  }
  for (Type type : makeTypes()) {
    std::string text = textOf(type);
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_EQ(parseType(text, &context, &error), type) << error;
    // Made anew for each type, so that no body set by an earlier round is there to help.
    QuorContext fresh;
    loadTestDialects(fresh);
    Type rebuilt = parseType(text, &fresh, &error);
    ASSERT_TRUE(rebuilt) << error;
    EXPECT_EQ(textOf(rebuilt), text);
  }
}

TEST_F(DialectFormParsingTest, OperationsWithDialectFormsPrintStably) {
  const char *text = R"("builtin.module"() ({
  %0 = "test.op"() {a = #test.pair<#test.opt<none>, type(!test.wrap<i1>)>, r = #res.handle<k>} : () -> !test.recursive<"n", (!test.recursive<"n">)>
  "x.op"(%0) <{p = #versioned.value<1>}> : (!test.recursive<"n", (!test.recursive<"n">)>) -> ()
}) : () -> ()
)";
  ParseOutcome first = parseText(context, text);
  // The streamed message is evaluated only when the assertion fails, so `diagnostics[0]` is not
  // touched after a parse that succeeds without diagnostics.
  ASSERT_TRUE(first.op) << first.diagnostics[0];
  std::string printedText = printOp(first.op.get());

  QuorContext fresh;
  loadTestDialects(fresh);
  ParseOutcome second = parseText(fresh, printedText);
  ASSERT_TRUE(second.op) << second.diagnostics[0] << "in:\n" << printedText;
  // Compares the second printing with the first and not with `text`, whose spelling need not be
  // the one the printer uses.
  EXPECT_EQ(printOp(second.op.get()), printedText);
}

// A form to parse by itself, and a piece of text that its error has to contain.
struct ErrorCase {
  const char *text;
  const char *message;
};

TEST_F(DialectFormParsingTest, MalformedFormsAreErrors) {
  // "taken" and "filled" get their bodies up front, so that the cases which offer other bodies
  // conflict with them. The body of "filled" is empty, which shows that even an empty body blocks
  // a later `(i32)`.
  MutableAttr taken = MutableAttr::get(&context, "taken");
  ASSERT_TRUE(succeeded(taken.setBody(builder.getUnitAttr())));
  RecursiveType filled = RecursiveType::get(&context, "filled");
  ASSERT_TRUE(succeeded(filled.setBody({})));
  context.getOrLoadDialect<SilentDialect>();

  // The integer cases lie just outside the range of their field: -1 for 64 unsigned bits, and
  // 9223372036854775808, which is 2^63, for 64 signed bits, where the largest value is 2^63 - 1.
  // With `#test.bogus` inside `#test.pair`, the message has to name the inner form that failed.
  const ErrorCase attributeCases[] = {
      {"#nope.kind<1>",
       "cannot parse dialect attribute '#nope.kind': dialect 'nope' is not loaded"},
      {"#builtin.kind<1>",
       "cannot parse dialect attribute '#builtin.kind': dialect 'builtin' has no attribute parser"},
      {"#silent.kind", "dialect 'silent' could not parse dialect attribute '#silent.kind'"},
      {"#test.bogus<1>", "unknown attribute kind 'bogus' of dialect 'test'"},
      {"#test.<1>", "expected keyword, found '<'"},
      {"#test.pair<1>", "expected ',', found '>'"},
      {"#test.pair<1, 2", "expected '>', found end of file"},
      {"#test.num<-1, 0, 1 : i128, 1.0 : f32, true>",
       "integer -1 does not fit in 64 unsigned bits"},
      {"#test.num<0, 9223372036854775808, 1 : i128, 1.0 : f32, true>",
       "integer 9223372036854775808 does not fit in 64 signed bits"},
      {"#test.num<0, 0, \"s\", 1.0 : f32, true>", "expected an attribute of another kind"},
      {"#test.num<0, 0, 1 : i128, 1.0 : f32, maybe>", "expected 'false', found identifier 'maybe'"},
      {"#test.blob<\"l\", x\"0\", x\"\">", "a hex string needs an even number of digits"},
      {"#test.blob<\"l\", x\"zz\", x\"\">", "a hex string holds only hex digits"},
      {"#test.blob<\"l\", \"00\", x\"\">", "expected 'x', found string"},
      {"#test.mutable<\"taken\", 2 : i32>", "#test.mutable<\"taken\"> already has another body"},
      {"#test.opt<none", "expected '>', found end of file"},
      {"#test.pair<#test.bogus<>, 1>", "unknown attribute kind 'bogus' of dialect 'test'"},
      {"#versioned.value<x>", "expected integer, found identifier 'x'"},
      {"#versioned.other<1>", "expected 'value', found identifier 'other'"},
      {"#res.handle<1>", "expected keyword or string, found integer '1'"},
  };
  for (const ErrorCase &c : attributeCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(parseAttribute(c.text, &context, &error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }

  // In the last case the comma promises another type, so the error is about the `)` found in its
  // place.
  const ErrorCase typeCases[] = {
      {"!nope.t", "cannot parse dialect type '!nope.t': dialect 'nope' is not loaded"},
      {"!builtin.t",
       "cannot parse dialect type '!builtin.t': dialect 'builtin' has no type parser"},
      {"!test.bogus", "unknown type kind 'bogus' of dialect 'test'"},
      {"!test.wrap<7>", "expected type, found integer '7'"},
      {"!test.recursive<\"filled\", (i32)>",
       "!test.recursive<\"filled\"> already has another body"},
      {"!test.recursive<\"r\", (i32,)>", "expected type, found ')'"},
  };
  for (const ErrorCase &c : typeCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(parseType(c.text, &context, &error));
    EXPECT_THAT(error, HasSubstr(c.message));
  }
  // The refused forms ran in this same context, so the bodies set at the start must have survived
  // them.
  EXPECT_EQ(taken.getBody(), builder.getUnitAttr());
  EXPECT_TRUE(filled.getBody().empty());
}

TEST_F(DialectFormParsingTest, AReferenceToResourcesNeedsTheirDialect) {
  QuorContext onlyTest;
  // Loads the test dialect alone instead of calling loadTestDialects(), so that the 'res' dialect
  // is missing and the reference has nothing to resolve its key with.
  onlyTest.getOrLoadDialect<TestDialect>();
  std::string error;
  EXPECT_FALSE(parseAttribute("#test.ref<k>", &onlyTest, &error));
  EXPECT_EQ(error, "#test.ref needs the 'res' dialect loaded");
}

TEST_F(DialectFormParsingTest, ErrorsPointIntoTheForm) {
  ParseOutcome outcome =
      parseText(context, "\"t.a\"() {v = #test.pair<1, #test.num<x>>} : () -> ()");
  // There is one diagnostic although the fault lies two forms deep: the enclosing forms add no
  // errors of their own. Column 38 is the `x` itself, as `#test.num<` fills columns 28 to 37.
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  EXPECT_THAT(outcome.diagnostics[0],
              StartsWith("demo.quor:1:38: error: expected integer, found identifier 'x'"));

  ParseOutcome unloaded = parseText(context, "\"t.a\"() : () -> !other.t<1>");
  // An unloaded dialect is reported at the start of the form: the `!` stands at column 17.
  ASSERT_EQ(unloaded.diagnostics.size(), 1u);
  EXPECT_THAT(unloaded.diagnostics[0],
              StartsWith("demo.quor:1:17: error: cannot parse dialect type '!other.t'"));
}

TEST_F(DialectFormParsingTest, DialectFormsCountTowardsTheNestingLimit) {
  // The operation's attribute dictionary is one level; the pieces alternate
  // between builtin arrays and dialect forms, one level each.
  auto text = [](unsigned pieces) {
    std::string open, close;
    for (unsigned i = 0; i != pieces; ++i) {
      // Even pieces are dialect forms and odd ones arrays. Closers go in at the front so that they
      // mirror the openers: three pieces give `#test.opt<[#test.opt<unit>]>`.
      bool dialectForm = i % 2 == 0;
      open += dialectForm ? "#test.opt<" : "[";
      close.insert(0, dialectForm ? ">" : "]");
    }
    return "\"t.a\"() {v = " + open + "unit" + close + "} : () -> ()";
  };
  // The dictionary takes one level, so this many pieces reach the limit exactly. The innermost
  // `unit` adds no level.
  ParseOutcome deepest = parseText(context, text(kMaxAttrTypeNesting - 1));
  ASSERT_TRUE(deepest.op) << deepest.diagnostics[0];
  EXPECT_FALSE(printOp(deepest.op.get()).empty());

  // One level too many, and then two. The extra piece changes whether the innermost form is an
  // array or a dialect form, so both kinds are seen to enforce the limit.
  for (unsigned pieces : {kMaxAttrTypeNesting, kMaxAttrTypeNesting + 1}) {
    ParseOutcome tooDeep = parseText(context, text(pieces));
    EXPECT_FALSE(tooDeep.op);
    ASSERT_EQ(tooDeep.diagnostics.size(), 1u);
    EXPECT_THAT(tooDeep.diagnostics[0],
                HasSubstr("attributes, types and locations are nested more than " +
                          std::to_string(kMaxAttrTypeNesting) + " levels deep"));
  }

  // Forms nested only in one another are bounded too.
  auto wraps = [](unsigned depth) {
    std::string text;
    for (unsigned i = 0; i != depth; ++i)
      text += "!test.wrap<";
    return text + "i1" + std::string(depth, '>');
  };
  std::string error;
  // No dictionary surrounds this type, so the full limit is available to the wraps, and the `i1`
  // inside them is free.
  EXPECT_TRUE(parseType(wraps(kMaxAttrTypeNesting), &context, &error)) << error;
  EXPECT_FALSE(parseType(wraps(kMaxAttrTypeNesting + 1), &context, &error));
  EXPECT_THAT(error, HasSubstr("levels deep"));
}

} // namespace
