#include "ParserTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

// Names as the printer makes them are found by number; the others, and
// numbers too large for that, by spelling. None may stand for another.
TEST(ValueNameTest, NumberedNamesStayDistinctFromSimilarOnes) {
  QuorContext context;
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

} // namespace
