#include "AllocationFailure.h"

#include "helpers/DiagnosticCapture.h"

#include "dialects/TestDialects.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmState.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

/// Something of everything that parsing, writing and printing handle:
/// nesting, regions, locations, use-list orders, properties and resources
/// of the builtin dialect, of another dialect and of an external group.
constexpr const char *kModule = R"("builtin.module"() ({
  %c = "x.const"() {v = [1 : i32, "s", {k = 2.5 : f32}], r = dense_resource<blob1> : i8, h = #res.handle<k>, t = type(tuple<i1, !test.wrap<f64>>)} : () -> i32 loc("a.q":1:1)
  "x.loop"(%c) <{mode = @f::@g}> ({
  ^bb0(%i : i32 loc(callsite("f" at fused["a.q":2:1, "b"]))):
    "x.use"(%i, %c) : (i32, i32) -> ()
  }) : (i32) -> ()
  "x.use"(%c) : (i32) -> ()
}) : () -> ()
uselists {
  %c = [2, 0, 1]
}
resources {
  dialect "builtin" {
    "blob1" = blob<8> x"0102030405060708"
  }
  dialect "res" {
    "k" = "text"
  }
  external "config" {
    "verbose" = true
  }
}
)";

/// Calls `run(n)` for n = 0, 1, 2, ... until a run in which allocation n
/// never came: `run` prepares, makes allocation n of the operation under
/// test fail (failAllocation(n) right before it), checks the outcome and
/// returns whether the failure came. Returns how many allocations the
/// whole operation makes.
uint64_t failEachAllocation(const std::function<bool(uint64_t n)> &run) {
  for (uint64_t n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    if (!run(n) || ::testing::Test::HasFailure())
      return n;
  }
}

/// Whether allocation `n` came since failAllocation(n); disarms.
bool failureCame(uint64_t n) { return stopFailingAllocations() > n; }

TEST(OutOfMemoryTest, ParsingThatRunsOutOfMemoryFailsWithAnErrorAndKeepsNothing) {
  uint64_t allocations = failEachAllocation([](uint64_t n) {
    QuorContext context;
    loadTestDialects(context);
    DiagnosticCapture capture(context);
    FallbackAsmResourceMap externals;
    failAllocation(n);
    OwningOpRef<> root = parseSourceString(kModule, &context, "m.quor", &externals);
    bool came = failureCame(n);
    if (root) {
      // Only an allocation that the parse can do without may fail here.
      EXPECT_TRUE(capture.getDiagnostics().empty());
      return came;
    }
    EXPECT_TRUE(came);
    EXPECT_THAT(capture.getMessages(),
                ::testing::ElementsAre("out of memory while parsing 'm.quor'"));
    EXPECT_TRUE(externals.getGroups().empty());
    auto *builtin = context.getLoadedDialect<BuiltinDialect>();
    std::optional<AsmDialectResourceHandle> blob = builtin->lookupResource("blob1");
    EXPECT_TRUE(!blob || !builtin->getBlob(*blob));
    return came;
  });
  EXPECT_GT(allocations, 100u);
}

TEST(OutOfMemoryTest, WritingThatRunsOutOfMemoryFailsWithAnErrorAndWritesNothing) {
  QuorContext context;
  loadTestDialects(context);
  FallbackAsmResourceMap externals;
  OwningOpRef<> root = parseSourceString(kModule, &context, "m.quor", &externals);
  ASSERT_TRUE(root);
  std::vector<char> expected;
  {
    yolt::raw_vector_ostream os(expected);
    BytecodeWriterConfig config("oom");
    config.attachFallbackResourcePrinter(externals);
    ASSERT_TRUE(succeeded(writeBytecodeToFile(root.get(), os, config)));
  }

  uint64_t allocations = failEachAllocation([&](uint64_t n) {
    DiagnosticCapture capture(context);
    BytecodeWriterConfig config("oom");
    config.attachFallbackResourcePrinter(externals);
    std::vector<char> bytes;
    yolt::raw_vector_ostream os(bytes);
    failAllocation(n);
    LogicalResult written = writeBytecodeToFile(root.get(), os, config);
    bool came = failureCame(n);
    if (succeeded(written)) {
      EXPECT_EQ(bytes, expected);
      EXPECT_TRUE(capture.getDiagnostics().empty());
      return came;
    }
    EXPECT_TRUE(came);
    EXPECT_TRUE(bytes.empty());
    EXPECT_THAT(capture.getMessages(), ::testing::ElementsAre(HasSubstr("out of memory")));
    return came;
  });
  EXPECT_GT(allocations, 100u);
}

TEST(OutOfMemoryTest, PrintingThatRunsOutOfMemoryReportsAnError) {
  QuorContext context;
  loadTestDialects(context);
  FallbackAsmResourceMap externals;
  OwningOpRef<> root = parseSourceString(kModule, &context, "m.quor", &externals);
  ASSERT_TRUE(root);
  std::string expected;
  {
    yolt::raw_string_ostream os(expected);
    root->print(os, OpPrintingFlags().setFallbackResourceMap(&externals));
  }

  uint64_t allocations = failEachAllocation([&](uint64_t n) {
    DiagnosticCapture capture(context);
    AsmState state(&context, OpPrintingFlags().setFallbackResourceMap(&externals));
    std::string text;
    yolt::raw_string_ostream os(text);
    failAllocation(n);
    root->print(os, state);
    bool came = failureCame(n);
    if (!state.hadError()) {
      EXPECT_EQ(text, expected);
      EXPECT_TRUE(capture.getDiagnostics().empty());
      return came;
    }
    EXPECT_TRUE(came);
    EXPECT_THAT(capture.getMessages(), ::testing::ElementsAre(HasSubstr("out of memory")));
    return came;
  });
  EXPECT_GT(allocations, 10u);
}

} // namespace
