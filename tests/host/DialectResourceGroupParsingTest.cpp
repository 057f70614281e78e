/*
 * Checks the resources section of the text format as dialects see it. One test prints the
 * resources of the `res` dialect and reads them back in another context. The others use a small
 * dialect that records the keys and blobs given to it, which shows when the parser hands over
 * entries: first the keys are declared, then the data follows, and neither happens if the text
 * turns out to be malformed.
 */
#include "dialects/TestDialects.h"
#include "parser/ParserTestSupport.h"

#include "quor/IR/OpAsmDialectInterface.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

/// A dialect whose resources are blobs under keys that start with "ok"; it
/// records the blobs handed to it.
class PickyDialect : public Dialect {
public:
  // Defined after PickyAsmInterface, because addInterfaces() needs that class to be complete.
  explicit PickyDialect(QuorContext *context);
  static StringRef getDialectNamespace() { return "picky"; }

  // Handles point at the strings in here. A deque keeps its elements in place when it grows at the
  // end, whereas a vector could move them and leave earlier handles dangling.
  std::deque<std::string> keys;
  std::vector<std::string> blobs;
};

class PickyAsmInterface final : public OpAsmDialectInterface {
public:
  using OpAsmDialectInterface::OpAsmDialectInterface;

  // The cast relies on the handle coming from declareResource(), which stores the address of a
  // std::string in `keys`.
  std::string getResourceKey(const AsmDialectResourceHandle &handle) const override {
    return *static_cast<const std::string *>(handle.getResource());
  }
  void buildResources(Operation *, const SetVector<AsmDialectResourceHandle> &,
                      AsmResourceBuilder &) const override {}
  // Refuses a key by returning failure without a message; the parser then reports that the dialect
  // has no such resource. An accepted key is stored first, so that the handle can point at the
  // stored copy.
  FailureOr<AsmDialectResourceHandle> declareResource(StringRef key) const override {
    if (!key.starts_with("ok"))
      return failure();
    std::string &stored = getPicky().keys.emplace_back(key.str());
    return AsmDialectResourceHandle(&stored, TypeID::get<PickyDialect>(), getDialect());
  }
  // An entry of another kind, such as a bool, fails in parseAsBlob(). The bytes are copied with
  // their length, so zero bytes and empty blobs are kept as they are.
  LogicalResult parseResource(AsmParsedResourceEntry &entry) const override {
    FailureOr<AsmParsedResourceEntry::Blob> blob = entry.parseAsBlob();
    if (failed(blob))
      return failure();
    getPicky().blobs.emplace_back(blob->data.begin(), blob->data.end());
    return success();
  }

private:
  PickyDialect &getPicky() const { return *static_cast<PickyDialect *>(getDialect()); }
};

PickyDialect::PickyDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<PickyDialect>()) {
  addInterfaces<PickyAsmInterface>();
}

std::string withResources(const std::string &groups) {
  return "\"t.a\"() : () -> ()\nresources {\n" + groups + "}\n";
}

TEST(DialectResourceGroupParsingTest, GroupsOfOtherDialectsPrintTextThatParsesBack) {
  // The `res` dialect prints the data of the resources that the IR refers
  // to, and takes it back from the text.
  QuorContext context;
  loadTestDialects(context);
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  ResourceDialect &res = getResourceDialect(context);
  const char bytes[] = {1, 2, 3, 4, 5};
  std::vector<NamedAttribute> attrs = {
      builder.getNamedAttr("b", ResourceHandleAttr::get(&context, res.setBlob("b", bytes, 16))),
      builder.getNamedAttr("f", ResourceHandleAttr::get(&context, res.setBool("f", true))),
      builder.getNamedAttr("s", ResourceHandleAttr::get(&context, res.setString("s", "x\ty"))),
      builder.getNamedAttr("d", makeResourceHandle(context, "declared"))};
  // "declared" is referred to here but was given no data, so it has no entry in the expected
  // group.
  builder.create(builder.getUnknownLoc(), "t.a", {}, {}, attrs);
  std::string text = printOp(*module);
  EXPECT_THAT(text, HasSubstr("dialect \"res\" {\n"
                              "    \"b\" = blob<16> x\"0102030405\",\n"
                              "    \"f\" = true,\n"
                              "    \"s\" = \"x\\ty\"\n"
                              "  }"));

  // This context has none of the blobs, so an equal second printing shows that the data came from
  // the text.
  QuorContext other;
  loadTestDialects(other);
  ParseOutcome parsed = parseText(other, text);
  ASSERT_TRUE(parsed.op) << parsed.diagnostics[0];
  EXPECT_EQ(printOp(parsed.op.get()), text);
}

TEST(DialectResourceGroupParsingTest, EntriesReachTheDialectOnlyWhenTheWholeParseHolds) {
  QuorContext context;
  auto *picky = context.getOrLoadDialect<PickyDialect>();
  ParseOutcome outcome = parseText(context, withResources("  dialect \"picky\" {\n"
                                                          "    \"ok1\" = blob<8> x\"AB\",\n"
                                                          "    \"ok2\" = blob<1> x\"\"\n"
                                                          "  }\n"));
  ASSERT_TRUE(outcome.op) << outcome.diagnostics[0];
  EXPECT_THAT(picky->keys, ::testing::ElementsAre("ok1", "ok2"));
  EXPECT_THAT(picky->blobs, ::testing::ElementsAre("\xAB", ""));

  // A fault anywhere, even after the group, keeps the dialect's entries,
  // the builtin blobs and the external groups from being taken.
  picky->keys.clear();
  // The dialect outlives the parse and keeps what the first one recorded, so both records are
  // emptied before the failing parse.
  picky->blobs.clear();
  FallbackAsmResourceMap externals;
  ParseOutcome failed =
      parseText(context,
                withResources("  dialect \"picky\" {\n    \"ok1\" = blob<8> x\"AB\"\n  }\n"
                              "  external \"e\" {\n    \"k\" = true\n  }\n"
                              "  dialect \"builtin\" {\n    \"w\" = blob<4> x\"01\"\n  }\n") +
                    "junk",
                &externals);
  // The groups themselves are well formed; the trailing "junk" is what makes the parse fail.
  EXPECT_FALSE(failed.op);
  EXPECT_TRUE(picky->keys.empty());
  EXPECT_TRUE(picky->blobs.empty());
  EXPECT_TRUE(externals.getGroups().empty());
  auto *builtin = context.getLoadedDialect<BuiltinDialect>();
  std::optional<AsmDialectResourceHandle> blob = builtin->lookupResource("w");
  // Either outcome will do: the key was never declared, or it is known but holds no data.
  EXPECT_TRUE(!blob || !builtin->getBlob(*blob));
}

TEST(DialectResourceGroupParsingTest, GroupsThatNoDialectCanTakeAreErrors) {
  struct Case {
    const char *groups;
    unsigned line, column;
    const char *message;
  };
  // Unknown or unfit dialects are reported at their name: two spaces, `dialect` and another space
  // put the quote at column 11. In the third case "ok" is accepted before "bad" is refused, yet
  // its blob must not arrive, so keys are declared before data is handed over.
  const Case cases[] = {
      {"  dialect \"nope\" {}\n", 3, 11, "unknown dialect 'nope' in the resources"},
      {"  dialect \"test\" {}\n", 3, 11, "dialect 'test' has no resources that can be read"},
      {"  dialect \"picky\" {\n    \"ok\" = blob<1> x\"\",\n    \"bad\" = blob<1> x\"\"\n  }\n", 5,
       5, "dialect 'picky' has no resource 'bad'"},
      {"  dialect \"picky\" {\n    \"ok\" = true\n  }\n", 4, 5,
       "resource 'ok' of dialect 'picky': expected a blob, but the entry is a bool"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.groups);
    // A new context for each case keeps the keys and blobs of one case out of the next.
    QuorContext context;
    loadTestDialects(context);
    auto *picky = context.getOrLoadDialect<PickyDialect>();
    ParseOutcome outcome = parseText(context, withResources(c.groups));
    EXPECT_FALSE(outcome.op);
    ASSERT_EQ(outcome.diagnostics.size(), 1u);
    EXPECT_THAT(outcome.diagnostics[0],
                StartsWith("demo.quor:" + std::to_string(c.line) + ":" + std::to_string(c.column) +
                           ": error: " + c.message));
    // A key the dialect refuses stops the parse before any data is handed.
    EXPECT_TRUE(picky->blobs.empty());
  }
}

} // namespace
