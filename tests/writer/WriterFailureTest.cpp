#include "WriterTestSupport.h"

#include "dialects/TestDialects.h"

#include "writer/BytecodeWriter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quor;
using namespace quor::test;

namespace {

class WriterFailureTest : public ::testing::Test {
protected:
  WriterFailureTest() : builder(&context) {
    loadTestDialects(context);
    module = createModule(context, builder);
  }

  Operation *root() { return module->getOperation(); }

  /// Writes the module, expects failure with exactly one error whose message
  /// is `message` on `op`, and checks that the stream saw nothing at all.
  void expectFailure(const BytecodeWriterConfig &config, const std::string &message,
                     Operation *op = nullptr) {
    DiagnosticCapture capture(context);
    RecordingOstream os;
    EXPECT_TRUE(failed(writeBytecodeToFile(root(), os, config)));
    EXPECT_TRUE(os.bytes.empty());
    EXPECT_TRUE(os.reservations.empty());
    EXPECT_EQ(os.numWrites, 0u);
    ASSERT_EQ(capture.getDiagnostics().size(), 1u);
    const CapturedDiagnostic &diag = capture.getDiagnostics().front();
    EXPECT_EQ(diag.severity, DiagnosticSeverity::Error);
    EXPECT_EQ(diag.message, message);
    EXPECT_EQ(diag.op, op ? op : root());
  }

  QuorContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

TEST_F(WriterFailureTest, RejectsUnsupportedVersions) {
  struct Case {
    int64_t version;
    const char *message;
  };
  const Case cases[] = {
      {7, "unsupported version requested 7, must be in range [0, 6]"},
      {-1, "unsupported version requested -1, must be in range [0, 6]"},
      {std::numeric_limits<int64_t>::min(),
       "unsupported version requested -9223372036854775808, must be in range [0, 6]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    BytecodeWriterConfig config;
    config.setDesiredBytecodeVersion(c.version);
    expectFailure(config, c.message);
  }
}

TEST_F(WriterFailureTest, RejectsPropertiesWithoutBytecodeInterfaceFromVersion5) {
  Operation *op = PropsNoInterfaceOp::create(builder, builder.getUnknownLoc(), {7});
  BytecodeWriterConfig config;
  expectFailure(config, "operation has properties but does not implement the bytecode interface",
                op);

  // Below version 5 properties are not written, so nothing needs the interface.
  config.setDesiredBytecodeVersion(4);
  EXPECT_TRUE(writeToBytes(root(), config).succeeded);
}

TEST_F(WriterFailureTest, RejectsAVersionRecordThatRefersToAnUnnumberedAttribute) {
  createOp(builder, builder.getUnknownLoc(), "versioned.op");
  getVersionedDialect(context).setVersionRecordAttribute(builder.getStringAttr("not in the IR"));
  BytecodeWriterConfig config;
  expectFailure(config, "attribute '\"not in the IR\"' written by an encoder was not numbered");

  // At version 0 the hook is not called.
  config.setDesiredBytecodeVersion(0);
  EXPECT_TRUE(writeToBytes(root(), config).succeeded);
}

TEST_F(WriterFailureTest, RejectsAnEncoderThatWritesSomethingElseWhenWriting) {
  // The callback encodes the unknown location; on its second run (while
  // writing) it also writes a type and a resource handle that the numbering
  // never met.
  struct Case {
    const char *name;
    std::function<void(DialectBytecodeWriter &)> write;
    const char *message;
  };
  const Case cases[] = {
      {"type", [&](DialectBytecodeWriter &writer) { writer.writeType(builder.getIntegerType(7)); },
       "type 'i7' written by an encoder was not numbered"},
      {"resource",
       [&](DialectBytecodeWriter &writer) {
         writer.writeResourceHandle(getResourceDialect(context).getOrCreateHandle("late"));
       },
       "resource handle of dialect 'res' written by an encoder was not numbered"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unsigned calls = 0;
    BytecodeWriterConfig config;
    config.attachAttributeCallback(AttrTypeBytecodeWriter<Attribute>::fromCallable(
        [&](Attribute attr, std::optional<StringRef> &, DialectBytecodeWriter &writer) {
          if (!attr.isa<UnknownLoc>())
            return failure();
          if (++calls == 2)
            c.write(writer);
          return success();
        }));
    expectFailure(config, c.message);
    EXPECT_EQ(calls, 2u);
  }
}

TEST_F(WriterFailureTest, RejectsPropertiesThatChangedAfterNumbering) {
  PropsProperties properties;
  properties.value = 1;
  Operation *op = PropsOp::create(builder, builder.getUnknownLoc(), properties);

  // The writer numbers in its constructor; a properties encoding that then
  // refers to something else stands for an encoder that is not repeatable.
  DiagnosticCapture capture(context);
  BytecodeWriterConfig config;
  bytecode::detail::BytecodeWriter writer(root(), config);
  PropsOp::getProperties(op).payload = builder.getStringAttr("changed");
  RecordingOstream os;
  EXPECT_TRUE(failed(writer.write(root(), os)));
  EXPECT_TRUE(os.bytes.empty());
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message,
            "attribute '\"changed\"' written by an encoder was not numbered");
}

TEST_F(WriterFailureTest, RejectsARootThatUsesValuesDefinedOutsideIt) {
  Value outer =
      createOp(builder, builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})->getResult(0);
  Operation *user = createOp(builder, builder.getUnknownLoc(), "x.use", {outer});
  Operation *holder = createOp(builder, builder.getUnknownLoc(), "x.holder", {}, {}, {}, 1);
  builder.createBlock(&holder->getRegion(0));
  createOp(builder, builder.getUnknownLoc(), "x.use", {outer});

  // As an operand of the root, and as an operand inside the root.
  for (Operation *op : {user, holder}) {
    DiagnosticCapture capture(context);
    RecordingOstream os;
    EXPECT_TRUE(failed(writeBytecodeToFile(op, os, BytecodeWriterConfig())));
    EXPECT_TRUE(os.bytes.empty());
    ASSERT_EQ(capture.getDiagnostics().size(), 1u);
    EXPECT_EQ(capture.getDiagnostics().front().message,
              "cannot write an operation that uses values defined outside it");
    EXPECT_EQ(capture.getDiagnostics().front().op, op);
  }
  // The module holds every definition.
  EXPECT_TRUE(writeToBytes(root(), BytecodeWriterConfig()).succeeded);
}

/// Hands one blob with the given alignment to the builder.
class AlignedBlobPrinter final : public AsmResourcePrinter {
public:
  explicit AlignedBlobPrinter(uint32_t alignment)
      : AsmResourcePrinter("blobs"), alignment(alignment) {}
  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    builder.buildBlob("odd", {"\x01\x02", 2}, alignment);
  }

private:
  uint32_t alignment;
};

TEST_F(WriterFailureTest, RejectsABlobAlignmentThatIsNotAPowerOfTwo) {
  BytecodeWriterConfig config;
  config.attachResourcePrinter(std::make_unique<AlignedBlobPrinter>(3));
  expectFailure(config, "resource 'odd' has alignment 3, which is not a power of two");

  // Without data the alignment is not written, so nothing is wrong.
  config.setElideResourceDataFlag(true);
  EXPECT_TRUE(writeToBytes(root(), config).succeeded);
}

TEST_F(WriterFailureTest, RejectsAProducerWithANulByte) {
  BytecodeWriterConfig config(StringRef("bad\0producer", 12));
  expectFailure(config, "producer text must not contain a NUL byte");
}

} // namespace
