/*
 * Checks that diagnostics raised on operations or on bare locations reach the handler of their
 * context. The fixture's handler turns each one into text and appends it to `reported`, so a test
 * raises diagnostics and then compares the entries in order.
 */
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Builders.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quor;

namespace {

struct Reported {
  DiagnosticSeverity severity;
  std::string text;
  Operation *op;
  Location loc;
};

class DiagnosticsTest : public ::testing::Test {
protected:
  DiagnosticsTest() {
    context.setDiagnosticHandler([this](Diagnostic &diag) {
      std::string text;
      yolt::raw_string_ostream os(text);
      diag.print(os);
      reported.push_back({diag.getSeverity(), text, diag.getOperation(), diag.getLocation()});
    });
  }

  QuorContext context;
  OpBuilder b{&context};
  std::vector<Reported> reported;
};

TEST_F(DiagnosticsTest, OperationDiagnosticsReachTheHandlerWithTheOperation) {
  OwningOpRef<Operation *> op(b.create(b.getFileLineColLoc("a.q", 3, 4), "t.op"));
  // The temporary diagnostic converts to a failed LogicalResult and is delivered by the end of
  // this statement, so `reported` can be read right after it.
  LogicalResult result = op.get()->emitError("bad value ") << 42 << ' ' << b.getI32Type();
  EXPECT_TRUE(failed(result));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].severity, DiagnosticSeverity::Error);
  EXPECT_EQ(reported[0].op, op.get());
  EXPECT_EQ(reported[0].loc, op.get()->getLoc());
  EXPECT_EQ(reported[0].text, "a.q:3:4: error: bad value 42 i32\n");

  op.get()->emitWarning() << "careful";
  op.get()->emitRemark("fyi");
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_EQ(reported[1].text, "a.q:3:4: warning: careful\n");
  EXPECT_EQ(reported[2].severity, DiagnosticSeverity::Remark);
}

TEST_F(DiagnosticsTest, ReportAbandonAndNotes) {
  {
    InFlightDiagnostic diag = emitError(b.getNameLoc("n"), "first");
    diag.attachNote(b.getFileLineColLoc("b.q", 1, 1)) << "see here";
    diag.report();
    EXPECT_FALSE(diag.isActive());
    // Streaming after report() changes nothing, and leaving the scope does not deliver the
    // diagnostic again, so the count below is one.
    diag << "ignored once reported";
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].text, "loc(\"n\"): error: first\nb.q:1:1: note: see here\n");
  EXPECT_EQ(reported[0].op, nullptr);

  {
    InFlightDiagnostic diag = emitError(b.getUnknownLoc(), "dropped");
    diag.abandon();
  }
  EXPECT_EQ(reported.size(), 1u);

  // The diagnostic converts into the FailureOr that the lambda returns. It must still be delivered
  // exactly once, taking the count from 1 to 2.
  auto failing = [&]() -> FailureOr<int> { return emitError(b.getUnknownLoc(), "moved"); };
  EXPECT_TRUE(failed(failing()));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1].text, "loc(unknown): error: moved\n");
}

} // namespace
