/*
 * Checks that input the writer cannot represent is rejected with one exact error and no output.
 * The fixture holds a module that each test fills with a faulty operation, or pairs with a faulty
 * config or encoder, before passing it to expectFailure or expectFailureOf. These write through
 * captureWrite and compare the message, the diagnosed operation and the untouched stream. Many
 * tests then write a nearby valid case, to show that only the intended condition is refused. The
 * building helpers share one insertion point, so the order of their calls decides the nesting.
 */
#include "helpers/CapturedWrite.h"
#include "helpers/CreateOperation.h"
#include "helpers/RecordingOstream.h"

#include "dialects/TestDialects.h"

#include "writer/BytecodeWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>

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
    // Without an explicit operation the error is expected on the module itself, as for faults of
    // the config or of an encoder.
    expectFailureOf(root(), config, message, op ? op : root());
  }
  /// The same for writing `written`.
  void expectFailureOf(Operation *written, const BytecodeWriterConfig &config,
                       const std::string &message, Operation *op) {
    CapturedWrite write = captureWrite(written, config);
    EXPECT_FALSE(write.succeeded);
    EXPECT_TRUE(write.bytes.empty());
    EXPECT_EQ(write.streamCalls, 0u);
    // An ASSERT leaves only this helper, which protects the call to front() below; the calling
    // test goes on.
    ASSERT_EQ(write.diagnostics.size(), 1u);
    const CapturedDiagnostic &diag = write.diagnostics.front();
    EXPECT_EQ(diag.severity, DiagnosticSeverity::Error);
    EXPECT_EQ(diag.message, message);
    EXPECT_EQ(diag.op, op);
  }

  Operation *op(StringRef name, ArrayRef<Value> operands = {}, ArrayRef<Type> results = {},
                unsigned numRegions = 0, ArrayRef<Block *> successors = {}) {
    return createOp(builder, builder.getUnknownLoc(), name, operands, results, {}, numRegions,
                    successors);
  }
  /// A `test.isolated` at the insertion point, which then moves into its body.
  Operation *isolated(ArrayRef<Value> operands = {}, ArrayRef<Type> results = {}) {
    Operation *isolatedOp = IsolatedOp::create(builder, builder.getUnknownLoc(), operands, results);
    builder.createBlock(&isolatedOp->getRegion(0));
    return isolatedOp;
  }
  /// An operation with one region at the insertion point, which then moves
  /// into its body.
  Operation *holder(StringRef name = "x.holder") {
    Operation *holderOp = op(name, {}, {}, 1);
    builder.createBlock(&holderOp->getRegion(0));
    return holderOp;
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
  // 7 and -1 are the nearest values outside the range. The smallest int64_t shows that the number
  // is compared and printed as signed, without wrapping.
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
  EXPECT_TRUE(captureWrite(root(), config).succeeded);
}

TEST_F(WriterFailureTest, RejectsAVersionRecordThatRefersToAnUnnumberedAttribute) {
  createOp(builder, builder.getUnknownLoc(), "versioned.op");
  // The attribute is used only by the version record and by no operation, so the numbering has not
  // met it when the record is written.
  getVersionedDialect(context).setVersionRecordAttribute(builder.getStringAttr("not in the IR"));
  BytecodeWriterConfig config;
  expectFailure(config, "attribute '\"not in the IR\"' written by an encoder was not numbered");

  // At version 0 the hook is not called.
  config.setDesiredBytecodeVersion(0);
  EXPECT_TRUE(captureWrite(root(), config).succeeded);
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
    // Counted per case: the first call comes from the numbering and writes nothing, the second
    // from the writing and adds the unexpected reference.
    unsigned calls = 0;
    BytecodeWriterConfig config;
    config.attachAttributeCallback(AttrTypeBytecodeWriter<Attribute>::fromCallable(
        [&](Attribute attr, std::optional<StringRef> &, DialectBytecodeWriter &writer) {
          // Declining all other attributes leaves them to the remaining encoders, so the counter
          // sees only the unknown location, which the operations here share.
          if (!attr.isa<UnknownLoc>())
            return failure();
          if (++calls == 2)
            c.write(writer);
          return success();
        }));
    expectFailure(config, c.message);
    // Exactly two calls: the location is encoded once in each phase, and the failure causes no
    // further attempt.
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
  // This must stay between the constructor and write(). Set earlier, the string would be numbered
  // and the write would have nothing to reject.
  PropsOp::getProperties(op).payload = builder.getStringAttr("changed");
  RecordingOstream os;
  EXPECT_TRUE(failed(writer.write(root(), os)));
  EXPECT_TRUE(os.bytes.empty());
  ASSERT_EQ(capture.getDiagnostics().size(), 1u);
  EXPECT_EQ(capture.getDiagnostics().front().message,
            "attribute '\"changed\"' written by an encoder was not numbered");
}

TEST_F(WriterFailureTest, RejectsARootThatUsesValuesDefinedOutsideIt) {
  Type i32 = builder.getI32Type();
  Value outer = op("x.def", {}, {i32})->getResult(0);
  Operation *user = op("x.use", {outer});
  Operation *outerHolder = holder();
  // Lands in the body of the holder, because holder() moved the insertion point there.
  Operation *innerUser = op("x.use", {outer});

  // As an operand of the root, and as an operand inside the root.
  const char *message = "operand #0 uses a value defined outside the written operation";
  expectFailureOf(user, BytecodeWriterConfig(), message, user);
  // The error names the operation with the bad operand, not the root that was written.
  expectFailureOf(outerHolder, BytecodeWriterConfig(), message, innerUser);
  // The module holds every definition.
  EXPECT_TRUE(captureWrite(root(), BytecodeWriterConfig()).succeeded);
}

TEST_F(WriterFailureTest, RejectsValuesCrossingIntoAnIsolatedOperation) {
  Type i32 = builder.getI32Type();
  // With no insertion point the next operation gets no parent block, so its result belongs to no
  // module. The owning reference has to destroy it, as no block will.
  builder.clearInsertionPoint();
  OwningOpRef<Operation *> detached(op("x.detached", {}, {i32}));
  builder.setInsertionPointToEnd(module->getBody());
  Value moduleValue = op("x.def", {}, {i32})->getResult(0);

  struct Case {
    const char *name;
    /// Builds the IR; returns (operation written, operation diagnosed).
    std::function<std::pair<Operation *, Operation *>()> build;
    std::string message;
  };
  // Two messages for two situations: the definition is not in the written file at all, or it is in
  // the file but on the other side of an isolated region's boundary.
  const std::string outside = "uses a value defined outside the written operation";
  const std::string crossing =
      "uses a value defined outside the isolated region of 'test.isolated'";
  const Case cases[] = {
      {"isolated root using a module value",
       [&] {
         // The isolated operation is itself the root, so the module value is missing from the
         // file, and that message is expected rather than the one about crossing.
         Operation *isolatedRoot = isolated();
         return std::pair(isolatedRoot, op("x.use", {moduleValue}));
       },
       "operand #0 " + outside},
      {"isolated op using a value outside the module",
       [&] {
         isolated();
         return std::pair(root(), op("x.use", {detached->getResult(0)}));
       },
       "operand #0 " + outside},
      {"isolated op using a module value",
       [&] {
         Operation *inner = isolated();
         // The block argument is a legal operand #0, so the error has to name operand #1, which
         // shows that the index is that of the faulty operand.
         Value local = inner->getRegion(0).front().addArgument(i32, builder.getUnknownLoc());
         return std::pair(root(), op("x.use", {local, moduleValue}));
       },
       "operand #1 " + crossing},
      {"use nested below the isolated op",
       [&] {
         isolated();
         // The holder adds a plain region between the use and the isolated one; the boundary still
         // counts for uses further down.
         holder();
         return std::pair(root(), op("x.use", {moduleValue}));
       },
       "operand #0 " + crossing},
      {"isolated root using its own result",
       [&] {
         // The root's result is part of the file but is defined outside the root's own region, so
         // using it inside is a crossing.
         Operation *isolatedRoot = isolated({}, {i32});
         return std::pair(isolatedRoot, op("x.use", {isolatedRoot->getResult(0)}));
       },
       "operand #0 " + crossing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the insertion point inside a nested body.
    builder.setInsertionPointToEnd(module->getBody());
    auto [written, user] = c.build();
    expectFailureOf(written, BytecodeWriterConfig(), c.message, user);
    // At version 1 the isolated regions are not framed, but still renumbered.
    BytecodeWriterConfig v1;
    v1.setDesiredBytecodeVersion(1);
    expectFailureOf(written, v1, c.message, user);
    // Later cases write the same module again and would otherwise still meet this faulty operand.
    // The emptied isolated operation stays behind and is valid.
    user->erase();
  }
}

TEST_F(WriterFailureTest, RejectsValuesOfRegionsThatDoNotEncloseTheUse) {
  Type i32 = builder.getI32Type();
  holder();
  Value first = op("x.def", {}, {i32})->getResult(0);
  builder.setInsertionPointToEnd(module->getBody());
  // The second holder is a sibling of the first. The value is inside the written module, so the
  // error is about enclosing regions and not about a definition outside the root.
  holder();
  // Sibling regions reuse value numbers, so the number would name another value.
  Operation *siblingUser = op("x.use", {first});
  expectFailure(BytecodeWriterConfig(),
                "operand #0 uses a value defined in a region that does not enclose it",
                siblingUser);
  // Removed so that the second half reports only its own error.
  siblingUser->erase();

  // An operation's own regions open only after its operands are written.
  builder.setInsertionPointToEnd(module->getBody());
  // The body argument does not exist until the operation has a block, so the value from the other
  // holder fills the operand slot until setOperand replaces it.
  Operation *selfUser = op("x.self", {first}, {}, 1);
  Block *body = builder.createBlock(&selfUser->getRegion(0), {i32});
  selfUser->setOperand(0, body->getArgument(0));
  expectFailure(BytecodeWriterConfig(),
                "operand #0 uses a value defined in a region that does not enclose it", selfUser);
}

TEST_F(WriterFailureTest, AcceptsTheResultsOfARootThatIsNotIsolated) {
  Type i32 = builder.getI32Type();
  // An operation cannot be created with its own result as an operand, so this value stands in
  // until the result exists. Once replaced, the root uses nothing from outside.
  Value placeholder = op("x.def", {}, {i32})->getResult(0);
  Operation *rootOp = op("x.root", {placeholder}, {i32}, 1);
  Value result = rootOp->getResult(0);
  rootOp->setOperand(0, result);
  builder.createBlock(&rootOp->getRegion(0));
  // Puts the use two regions deep, where the result of a root that is not isolated is still
  // visible. The isolated root above is refused for the same kind of use.
  holder();
  op("x.use", {result});
  EXPECT_TRUE(captureWrite(rootOp, BytecodeWriterConfig()).succeeded);
}

TEST_F(WriterFailureTest, RejectsSuccessorsOutsideTheRegionOfTheOperation) {
  Block *moduleBlock = module->getBody();
  // The target block contains the root, so it is not part of a file that holds only the root.
  Operation *branchingRoot = op("x.br", {}, {}, 0, {moduleBlock});
  expectFailureOf(branchingRoot, BytecodeWriterConfig(),
                  "successor #0 lies outside the written operation", branchingRoot);
  branchingRoot->erase();

  Operation *outerHolder = holder();
  Block *outerBlock = &outerHolder->getRegion(0).front();
  holder();
  // The target is in the file this time, but in the outer holder's region while the branch sits in
  // the inner one. Both successors are wrong, yet one error for #0 is expected.
  Operation *branch = op("x.br", {}, {}, 0, {outerBlock, outerBlock});
  expectFailure(BytecodeWriterConfig(),
                "successor #0 is not a block of the region that holds the operation", branch);
}

TEST_F(WriterFailureTest, RejectsUnregisteredPropertiesBeforeVersion5) {
  Operation *withProperties = createOp(builder, builder.getUnknownLoc(), "x.unreg", {}, {}, {}, 0,
                                       {}, builder.getI32IntegerAttr(7));
  // A second offender of the same name: the single expected error belongs to the first one, so
  // reporting stops there.
  createOp(builder, builder.getUnknownLoc(), "x.unreg", {}, {}, {}, 0, {},
           builder.getI32IntegerAttr(8));
  // Without an attribute, and registered properties, which the attribute
  // dictionary carries, are fine.
  createOp(builder, builder.getUnknownLoc(), "x.none");
  PropsProperties properties;
  properties.value = 3;
  PropsOp::create(builder, builder.getUnknownLoc(), properties);

  // The lowest and the highest version without a properties section.
  for (int64_t version : {0, 4}) {
    SCOPED_TRACE(version);
    BytecodeWriterConfig config;
    config.setDesiredBytecodeVersion(version);
    expectFailure(config,
                  "operation 'x.unreg' has properties, which version " + std::to_string(version) +
                      " cannot hold; write version 5 or later",
                  withProperties);
  }
  BytecodeWriterConfig config;
  config.setDesiredBytecodeVersion(5);
  EXPECT_TRUE(captureWrite(root(), config).succeeded);
}

TEST_F(WriterFailureTest, RejectsANullRootWithoutWriting) {
  RecordingOstream os;
  // Called directly, since there is no operation on which an error could be expected; only the
  // result and the stream are checked.
  EXPECT_TRUE(failed(writeBytecodeToFile(nullptr, os, BytecodeWriterConfig())));
  EXPECT_TRUE(os.bytes.empty());
  // The failure comes before any space is reserved in the stream.
  EXPECT_TRUE(os.reservations.empty());
}

/// Hands one blob with the given alignment to the builder.
class AlignedBlobPrinter final : public AsmResourcePrinter {
public:
  explicit AlignedBlobPrinter(uint32_t alignment)
      : AsmResourcePrinter("blobs"), alignment(alignment) {}
  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    // The bytes are a string literal and outlive the write. The explicit length of 2 leaves out
    // its terminating NUL.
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
  // The same printer and alignment now succeed, so the check belongs to writing the data and not
  // to attaching the printer.
  EXPECT_TRUE(captureWrite(root(), config).succeeded);
}

TEST_F(WriterFailureTest, RejectsAProducerWithANulByte) {
  // The length of 12 counts the inner NUL: 3 + 1 + 8. Without it the text would end at "bad" and
  // be accepted. In the file a NUL ends the producer, so one inside the text would cut it short.
  BytecodeWriterConfig config(StringRef("bad\0producer", 12));
  expectFailure(config, "producer text must not contain a NUL byte");
}

} // namespace
