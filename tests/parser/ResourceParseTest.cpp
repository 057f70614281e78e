/*
 * Parses text with a resources section and checks where its entries end up. Blobs under the
 * builtin dialect go to the context's BuiltinDialect and are reached through attribute handles or
 * by key, while external groups go to the caller's FallbackAsmResourceMap. The context outlives a
 * single parse, so several tests look at what a second or a failed parse leaves behind in either
 * place.
 */
#include "ParserTestSupport.h"

#include "quor/IR/BuiltinDialect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

// In a raw literal \t reaches the parser as a backslash and a t, so the escape is the parser's to
// decode. The key w has both a reference and a blob, "de clared" only a reference, and "unused"
// only a blob.
constexpr const char *kWithResources =
    R"("t.op"() {a = dense_resource<w> : i32, b = dense_resource<"de clared"> : i8} : () -> ()
resources {
  external "first" {
    "flag" = false,
    "text" = "a\tb",
    "bytes" = blob<16> x"00ff10"
  }
  dialect "builtin" {
    "w" = blob<4> x"01020304",
    "unused" = blob<1> x""
  }
  external "second" {
  }
})";

TEST(ResourceParseTest, BuiltinBlobsBecomeResourceData) {
  QuorContext context;
  FallbackAsmResourceMap map;
  ParseOutcome outcome = parseText(context, kWithResources, &map);
  ASSERT_TRUE(outcome.op) << outcome.diagnostics[0];
  auto *builtin = context.getLoadedDialect<BuiltinDialect>();
  auto handleOf = [&](StringRef name) {
    return outcome.op->getAttrOfType<DenseResourceElementsAttr>(name).getRawHandle();
  };
  std::optional<BuiltinDialect::Blob> blob = builtin->getBlob(handleOf("a"));
  ASSERT_TRUE(blob);
  EXPECT_EQ(std::string(blob->data.begin(), blob->data.end()), "\x01\x02\x03\x04");
  EXPECT_EQ(blob->alignment, 4u);
  // A reference alone creates a handle with a key but no data, and the key comes back without its
  // quotes.
  EXPECT_FALSE(builtin->getBlob(handleOf("b")));
  EXPECT_EQ(builtin->getResourceKey(handleOf("b")), "de clared");
}

TEST(ResourceParseTest, ExternalGroupsKeepFileOrder) {
  QuorContext context;
  FallbackAsmResourceMap map;
  ParseOutcome outcome = parseText(context, kWithResources, &map);
  ASSERT_TRUE(outcome.op);
  ASSERT_EQ(map.getGroups().size(), 2u);
  const FallbackAsmResourceMap::Group &first = *map.getGroups()[0];
  EXPECT_EQ(first.name, "first");
  ASSERT_EQ(first.entries.size(), 3u);
  EXPECT_EQ(first.entries[0].key, "flag");
  EXPECT_EQ(std::get<bool>(first.entries[0].value), false);
  EXPECT_EQ(std::get<std::string>(first.entries[1].value), "a\tb");
  const auto &blob = std::get<FallbackAsmResourceMap::Blob>(first.entries[2].value);
  // The explicit length is needed because the first byte is zero: built from the pointer alone,
  // the expected string would be empty.
  EXPECT_EQ(std::string(blob.data.begin(), blob.data.end()), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(blob.alignment, 16u);
  EXPECT_EQ(map.getGroups()[1]->name, "second");
  EXPECT_TRUE(map.getGroups()[1]->entries.empty());
}

TEST(ResourceParseTest, ReparsingInOneContextKeepsOrRejectsData) {
  QuorContext context;
  FallbackAsmResourceMap map;
  ASSERT_TRUE(parseText(context, kWithResources, &map).op);
  // Each parse gets a fresh map, since a group name already in the map is itself an error and
  // would hide what is tested here.
  FallbackAsmResourceMap sameMap;
  EXPECT_TRUE(parseText(context, kWithResources, &sameMap).op);

  std::string changed = kWithResources;
  // Eight hex digits replace eight, so only the four bytes of w change; key, alignment and length
  // stay the same.
  changed.replace(changed.find("01020304"), 8, "05060708");
  FallbackAsmResourceMap otherMap;
  ParseOutcome outcome = parseText(context, changed, &otherMap);
  EXPECT_FALSE(outcome.op);
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  EXPECT_THAT(outcome.diagnostics[0],
              HasSubstr("resource 'w' already holds different data in this context"));
  // The group "first" stands before the conflicting blob in the text, yet the failed parse leaves
  // nothing of it in the map.
  EXPECT_TRUE(otherMap.getGroups().empty());
  auto *builtin = context.getLoadedDialect<BuiltinDialect>();
  std::optional<BuiltinDialect::Blob> blob = builtin->getBlob(*builtin->lookupResource("w"));
  EXPECT_EQ(std::string(blob->data.begin(), blob->data.end()), "\x01\x02\x03\x04");
}

TEST(ResourceParseTest, AFailedParseSetsNoBlob) {
  QuorContext context;
  FallbackAsmResourceMap map;
  // The operation has no results, so %nothing names no value. The resources come after that
  // directive, and the reference to w before it.
  ParseOutcome outcome = parseText(context, R"("t.op"() {a = dense_resource<w> : i32} : () -> ()
uselists {
  %nothing = [0]
}
resources {
  dialect "builtin" {
    "w" = blob<4> x"01020304"
  }
})",
                                   &map);
  EXPECT_FALSE(outcome.op);
  auto *builtin = context.getLoadedDialect<BuiltinDialect>();
  std::optional<AsmDialectResourceHandle> handle = builtin->lookupResource("w");
  // The reference may already have registered the key, so a handle is accepted as long as it has
  // no blob.
  EXPECT_TRUE(!handle || !builtin->getBlob(*handle));
}

TEST(ResourceParseTest, BlobsAreAlignedUpToTheTextLimit) {
  QuorContext context;
  FallbackAsmResourceMap map;
  std::string text = "\"t.op\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = blob<" +
                     std::to_string(kMaxTextBlobAlignment) + "> x\"01\"\n  }\n}\n";
  ParseOutcome outcome = parseText(context, text, &map);
  ASSERT_TRUE(outcome.op) << outcome.diagnostics[0];
  // The input is written exactly as the printer lays it out, so equality also shows that the
  // alignment survived. The map must be passed, as it holds the external group.
  EXPECT_EQ(printOp(outcome.op.get(), &map), text);
}

TEST(ResourceParseTest, AnExistingGroupOfTheMapIsNotMerged) {
  QuorContext context;
  FallbackAsmResourceMap map;
  map.getOrCreateGroup("first").entries.push_back({"flag", true});
  ParseOutcome outcome = parseText(context, kWithResources, &map);
  EXPECT_FALSE(outcome.op);
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  EXPECT_THAT(outcome.diagnostics[0],
              HasSubstr("the resource map already holds a group named 'first'"));
  // The refused parse adds neither "second" nor the file's three entries for "first"; the one
  // entry put in beforehand remains.
  ASSERT_EQ(map.getGroups().size(), 1u);
  EXPECT_EQ(map.getGroups()[0]->entries.size(), 1u);
}

} // namespace
