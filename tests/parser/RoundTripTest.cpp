/*
 * Checks that printing and parsing undo each other, on the example files and on generated
 * programs. Both go through expectStableRoundTrip, which compares two successive prints and not
 * the print with the source, so the input may be laid out freely. For generated programs the use
 * lists are also compared with the order that RandomProgram expects.
 */
#include "ParserTestSupport.h"
#include "RandomProgram.h"

#include "quor/IR/BuiltinAttributes.h"
#include "yolt/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace quor;
using namespace quor::test;

namespace {

/// Parses `text`, prints it, parses the print and prints again: the two
/// prints must agree.
void expectStableRoundTrip(StringRef text, StringRef name) {
  QuorContext context;
  FallbackAsmResourceMap resources;
  ParseOutcome first = parseText(context, text, &resources, name);
  ASSERT_TRUE(first.op) << first.diagnostics[0];
  std::string printed = printOp(first.op.get(), &resources);

  // A second context keeps the reparse from leaning on resources or other state left by the first.
  QuorContext again;
  FallbackAsmResourceMap againResources;
  ParseOutcome second = parseText(again, printed, &againResources, "printed.quor");
  ASSERT_TRUE(second.op) << second.diagnostics[0] << "in:\n" << printed;
  EXPECT_EQ(printOp(second.op.get(), &againResources), printed);
}

TEST(RoundTripTest, Examples) {
  // Three steps up from this source file, through parser and tests, lead to the directory that
  // holds examples.
  std::filesystem::path examples =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
  unsigned count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".quor")
      continue;
    SCOPED_TRACE(entry.path().string());
    std::string error;
    std::unique_ptr<yolt::MemoryBuffer> buffer =
        yolt::MemoryBuffer::getFile(entry.path().string(), error);
    ASSERT_TRUE(buffer) << error;
    expectStableRoundTrip(buffer->getBuffer(), entry.path().filename().string());
    ++count;
  }
  // Without a lower bound, a directory with no matching files would pass without testing anything.
  EXPECT_GE(count, 3u);
}

/// The uses of a value from the front of its list, as (id, operand number).
std::vector<RandomProgram::Use> usesOf(Value value) {
  std::vector<RandomProgram::Use> uses;
  for (OpOperand &use : value.getUses()) {
    auto id = use.getOwner()->getAttrOfType<IntegerAttr>("id");
    // An operation that uses the value twice gives two entries with the same id; -1 marks a user
    // that has no id.
    uses.emplace_back(id ? static_cast<int>(id.getInt()) : -1, use.getOperandNumber());
  }
  return uses;
}

TEST(RoundTripTest, RandomProgramsKeepTheirUseListsAndPrintStably) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    RandomProgram program(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + program.getText());
    QuorContext context;
    ParseOutcome outcome = parseText(context, program.getText());
    ASSERT_TRUE(outcome.op) << outcome.diagnostics[0];

    std::map<int, Operation *> byId;
    outcome.op->walk([&](Operation *op) {
      if (auto id = op->getAttrOfType<IntegerAttr>("id"))
        byId[static_cast<int>(id.getInt())] = op;
    });
    for (const std::vector<RandomProgram::Use> &expected : program.getExpectedUseLists()) {
      // Values are found by a use, not by name: a front entry of (7, 1) means operand 1 of the
      // operation with id 7. Expected lists must therefore not be empty.
      Value value = byId.at(expected.front().first)->getOperand(expected.front().second);
      EXPECT_EQ(usesOf(value), expected);
    }

    std::string printed = printOp(outcome.op.get());
    // The directive must be printed exactly when some list departs from the default order.
    EXPECT_EQ(printed.find("uselists") != std::string::npos, program.hasNonDefaultOrder());
    expectStableRoundTrip(printed, "printed.quor");
  }
}

} // namespace
