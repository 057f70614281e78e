/*
 * Checks how value names map to definitions, for names that look alike and for thousands of names
 * in one parse. Successful parses are checked through operand types or defining operations.
 * Failing ones must give a single diagnostic with an exact line and column, so the texts' layout
 * is part of the tests.
 */
#include "ParserTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

// Names as the printer makes them are found by number; the others, and
// numbers too large for that, by spelling. None may stand for another.
TEST(ValueNameTest, NumberedNamesStayDistinctFromSimilarOnes) {
  QuorContext context;
  // Each definition has its own type, i1 to i6, so a name resolved to the wrong value would clash
  // with the type written at its use. %7 and %arg7 are used before they are defined, which covers
  // forward references too.
  ParseOutcome outcome = parseText(context, "\"builtin.module\"() ({\n"
                                            "  \"t.use\"(%7, %arg7) : (i5, i6) -> ()\n"
                                            "  %5 = \"t.a\"() : () -> i1\n"
                                            "  %05 = \"t.a\"() : () -> i2\n"
                                            "  %arg5 = \"t.a\"() : () -> i3\n"
                                            "  %99999999 = \"t.a\"() : () -> i4\n"
                                            "  %7 = \"t.a\"() : () -> i5\n"
                                            "  %arg7 = \"t.a\"() : () -> i6\n"
                                            "  \"t.use\"(%5, %05, %arg5, %99999999) : "
                                            "(i1, i2, i3, i4) -> ()\n"
                                            "}) : () -> ()\n");
  ASSERT_TRUE(outcome.op) << outcome.diagnostics.front();

  struct Case {
    const char *text;
    const char *error;
  };
  // In turn: a number defined twice, %3 used where only %arg3 exists, and a nine-digit name whose
  // definition must be found for its type to be reported.
  const Case cases[] = {
      {"\"t.r\"() ({\n  %3 = \"t.a\"() : () -> i1\n  %3 = \"t.a\"() : () -> i1\n}) : () -> ()\n",
       "demo.quor:3:3: error: redefinition of value '%3'"},
      {"\"t.r\"() ({\n  %arg3 = \"t.a\"() : () -> i1\n  \"t.b\"(%3) : (i1) -> ()\n}) : () -> ()\n",
       "demo.quor:3:9: error: use of undefined value '%3'"},
      {"\"t.r\"() ({\n  %123456789 = \"t.a\"() : () -> i1\n  \"t.b\"(%123456789) : (i2) -> ()\n"
       "}) : () -> ()\n",
       "demo.quor:3:9: error: use of value '%123456789' as type 'i2', but it has type 'i1'"},
  };
  for (const Case &c : cases) {
    ParseOutcome failed = parseText(context, c.text);
    EXPECT_FALSE(failed.op) << c.text;
    ASSERT_EQ(failed.diagnostics.size(), 1u) << c.text;
    EXPECT_THAT(failed.diagnostics[0], HasSubstr(c.error));
  }
}

// Thousands of values, with regions closing among them: definitions made
// early stay found and in scope, and those of closed regions stay out of it.
TEST(ValueNameTest, ManyValuesKeepTheirDefinitionsAndScopes) {
  constexpr unsigned kValues = 10000;
  std::string body;
  for (unsigned i = 0; i != kValues; ++i) {
    body += "  %" + std::to_string(i) + " = \"t.a\"() : () -> i32\n";
    // After every thousandth value comes a three-line operation whose region defines one more,
    // such as %n4999 after %4999.
    if (i % 1000 == 999)
      body += "  \"t.s\"() ({\n    %n" + std::to_string(i) +
              " = \"t.a\"() : () -> i32\n  }) : () -> ()\n";
  }
  auto wrap = [&](const std::string &tail) {
    return "\"builtin.module\"() ({\n" + body + tail + "}) : () -> ()\n";
  };
  // The line of the definition of %i.
  auto lineOf = [](unsigned i) { return std::to_string(2 + i + 3 * (i / 1000)); };
  // The first line of the tail: 2 + 10000 + 30 = 10032.
  const unsigned lastLine = 2 + kValues + 3 * (kValues / 1000);

  QuorContext context;
  ParseOutcome outcome = parseText(
      context, wrap("  \"t.use\"(%0, %4095, %4096, %9999) : (i32, i32, i32, i32) -> ()\n"));
  ASSERT_TRUE(outcome.op) << outcome.diagnostics.front();
  Block &block = outcome.op->getRegion(0).front();
  Operation *use = &block.back();
  std::vector<Operation *> producers;
  // The region operations and the final use have no results, and nested values are not visited, so
  // producers[i] is the operation that defines %i.
  for (Operation &op : block)
    if (op.getNumResults() == 1)
      producers.push_back(&op);
  ASSERT_EQ(producers.size(), kValues);
  const unsigned used[] = {0, 4095, 4096, 9999};
  for (unsigned i = 0; i != 4; ++i)
    EXPECT_EQ(use->getOperand(i).getDefiningOp(), producers[used[i]]) << used[i];

  struct Case {
    std::string tail;
    std::string error;
    std::string note;
  };
  const Case cases[] = {
      {"  %4100 = \"t.a\"() : () -> i32\n",
       "demo.quor:" + std::to_string(lastLine) + ":3: error: redefinition of value '%4100'",
       "demo.quor:" + lineOf(4100) + ":3: note: first defined here"},
      {"  \"t.use\"(%n4999) : (i32) -> ()\n",
       "demo.quor:" + std::to_string(lastLine) +
           ":11: error: use of value '%n4999' outside the region that defines it",
       "demo.quor:" + std::to_string(std::stoul(lineOf(4999)) + 2) + ":5: note: defined here"},
  };
  for (const Case &c : cases) {
    ParseOutcome failed = parseText(context, wrap(c.tail));
    EXPECT_FALSE(failed.op);
    // The note is part of the same diagnostic string as its error, so one entry must contain both.
    ASSERT_EQ(failed.diagnostics.size(), 1u);
    EXPECT_THAT(failed.diagnostics[0], HasSubstr(c.error));
    EXPECT_THAT(failed.diagnostics[0], HasSubstr(c.note));
  }
}

} // namespace
