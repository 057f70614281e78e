/*
 * Parses operations whose pieces recur and checks what comes back. The first test prints the
 * parsed module and compares it with its input, so a span taken for a similar earlier one shows up
 * as changed text. The second makes a repeated span end wrongly and checks where the error lands.
 */
#include "ParserTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

// Text that repeats is parsed once and recognized after; text that only
// begins like an earlier span must still parse as written.
TEST(RepeatedTextTest, NearRepeatsOfEarlierSpansParseAsWritten) {
  // The near repeats differ late: i3 is a prefix of i32, the third list only adds an element, and
  // the last two strings part at the escape after x.
  const std::string text =
      "\"builtin.module\"() ({\n"
      "  %0 = \"t.a\"() {k = [1 : i64, 2 : i64]} : () -> i3\n"
      "  %1 = \"t.a\"() {k = [1 : i64, 2 : i64]} : () -> i32\n"
      "  %2 = \"t.a\"() {k = [1 : i64, 2 : i64, 3 : i64]} : () -> i3\n"
      "  %3 = \"t.b\"(%0, %1) {k = [1 : i64, 2 : i64]} : (i3, i32) -> i3\n"
      "  %4 = \"t.b\"(%2, %1) {k = [1 : i64, 2 : i64], n = \"x\"} : (i3, i32) -> i3\n"
      "  %5 = \"t.b\"(%2, %1) {k = [1 : i64, 2 : i64], n = \"x\\n\"} : (i3, i32) -> i3\n"
      "}) : () -> ()\n";
  QuorContext context;
  ParseOutcome outcome = parseText(context, text);
  ASSERT_TRUE(outcome.op) << outcome.diagnostics.front();
  EXPECT_EQ(printOp(outcome.op.get()), text);
}

TEST(RepeatedTextTest, ARepeatedSpanIsStillCheckedWhereItStands) {
  QuorContext context;
  ParseOutcome outcome = parseText(context, "\"builtin.module\"() ({\n"
                                            "  %0 = \"t.a\"() : () -> i32\n"
                                            "  %1 = \"t.a\"() : () -> i32\n"
                                            "  \"t.b\"(%0, %1) : (i32, i32) -> ()\n"
                                            "  \"t.b\"(%0, %1) : (i32, i32) -> () -> ()\n"
                                            "}) : () -> ()\n");
  EXPECT_FALSE(outcome.op);
  ASSERT_EQ(outcome.diagnostics.size(), 1u);
  EXPECT_THAT(outcome.diagnostics[0], HasSubstr("demo.quor:5:36: error:"));
}

} // namespace
