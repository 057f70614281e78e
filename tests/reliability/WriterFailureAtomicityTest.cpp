/*
 * Checks that a write the bytecode writer refuses reports exactly one error and sends nothing to
 * its stream. Each row of a table changes the IR, the configuration or the producer string, and
 * one parameterized test runs them all: it writes a good module, makes the failing write, and
 * compares the outcome. Where the row left the IR alone, it writes the module again with the good
 * configuration and expects the first bytes, which shows that the failure left nothing behind in
 * the shared context.
 */
#include "helpers/CapturedWrite.h"

#include "dialects/TestDialects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

/// Hands one blob with the given alignment to the builder.
class AlignedBlobPrinter final : public AsmResourcePrinter {
public:
  explicit AlignedBlobPrinter(uint32_t alignment)
      : AsmResourcePrinter("blobs"), alignment(alignment) {}
  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    // The length is explicit, so the blob is the two bytes 1 and 2 without the literal's
    // terminator.
    builder.buildBlob("odd", ArrayRef<char>("\x01\x02", 2), alignment);
  }

private:
  uint32_t alignment;
};

/// One way to make the writer refuse: what it does to a module whose body
/// the builder appends to, and to the configuration.
struct FailureCase {
  const char *name;
  // Returns the operation to write, which need not be the module. When null, the module is written
  // as it stands.
  std::function<Operation *(QuorContext &, OpBuilder &, Operation *module)> buildIR;
  std::function<void(BytecodeWriterConfig &, QuorContext &)> configure;
  // A part of the expected error, not its whole text.
  const char *message;
  // A StringRef carries its length, so a row can hold a producer with a NUL inside, which a plain
  // C string would cut short.
  StringRef producer = "atomicity";
};

const FailureCase kFailures[] = {
    {"VersionTooHigh", nullptr,
     [](BytecodeWriterConfig &config, QuorContext &) { config.setDesiredBytecodeVersion(7); },
     "unsupported version requested 7"},
    {"NegativeVersion", nullptr,
     [](BytecodeWriterConfig &config, QuorContext &) {
       config.setDesiredBytecodeVersion(std::numeric_limits<int64_t>::min());
     },
     "unsupported version requested -9223372036854775808"},
    {"PropertiesWithoutInterface",
     [](QuorContext &, OpBuilder &builder, Operation *module) {
       PropsNoInterfaceOp::create(builder, builder.getUnknownLoc(), {3});
       return module;
     },
     nullptr, "does not implement the bytecode interface"},
    {"VersionRecordWithUnnumberedAttribute",
     [](QuorContext &context, OpBuilder &builder, Operation *module) {
       builder.create(builder.getUnknownLoc(), "versioned.op");
       // The string attribute is used nowhere in the module's IR, so only the version record
       // refers to it.
       getVersionedDialect(context).setVersionRecordAttribute(builder.getStringAttr("elsewhere"));
       return module;
     },
     nullptr, "was not numbered"},
    {"EncoderThatWritesSomethingElseTheSecondTime", nullptr,
     [](BytecodeWriterConfig &config, QuorContext &context) {
       // Shared by the copies of the callback, so that the count runs on across calls. The first
       // unknown location gets an empty encoding and the second call adds the type i7, which the
       // first pass had no chance to see.
       auto calls = std::make_shared<unsigned>(0);
       config.attachAttributeCallback(AttrTypeBytecodeWriter<Attribute>::fromCallable(
           [calls, &context](Attribute attr, std::optional<StringRef> &,
                             DialectBytecodeWriter &writer) {
             if (!attr.isa<UnknownLoc>())
               return failure();
             if (++*calls == 2)
               writer.writeType(IntegerType::get(&context, 7));
             return success();
           }));
     },
     "was not numbered"},
    {"BlobAlignmentNotAPowerOfTwo", nullptr,
     [](BytecodeWriterConfig &config, QuorContext &) {
       // 12 is 8 + 4, two bits set, so it is no power of two.
       config.attachResourcePrinter(std::make_unique<AlignedBlobPrinter>(12));
     },
     "not a power of two"},
    {"DiscardableAttributeShadowedBelowVersion5",
     [](QuorContext &, OpBuilder &builder, Operation *module) {
       PropsProperties properties;
       // The property and the discardable attribute below are both called `value`; the clash
       // matters only because the configuration asks for version 4.
       properties.value = 1;
       PropsOp::create(builder, builder.getUnknownLoc(), properties, {}, {},
                       {builder.getNamedAttr("value", builder.getUnitAttr())});
       return module;
     },
     [](BytecodeWriterConfig &config, QuorContext &) { config.setDesiredBytecodeVersion(4); },
     "has a discardable attribute 'value' named like one its properties hold, which version 4 "
     "cannot hold"},
    {"ProducerWithANulByte", nullptr, nullptr, "must not contain a NUL byte",
     StringRef("nul\0byte", 8)},
    {"RootUsesAValueFromOutside",
     [](QuorContext &, OpBuilder &builder, Operation *) {
       Value outer = builder.create(builder.getUnknownLoc(), "x.def", {}, {builder.getI32Type()})
                         ->getResult(0);
       // The holder becomes the root of the write. `outer` is made before it as a sibling, so the
       // use inside the holder refers to a value that the written IR does not contain.
       Operation *holder = builder.create(builder.getUnknownLoc(), "x.holder", {}, {}, {}, 1);
       builder.createBlock(&holder->getRegion(0));
       builder.create(builder.getUnknownLoc(), "x.use", {outer});
       return holder;
     },
     nullptr, "defined outside"},
};

// GoogleTest finds this by overload and prints the case by name instead of dumping the bytes of
// the struct.
void PrintTo(const FailureCase &failure, std::ostream *os) { *os << failure.name; }

class WriterFailureAtomicityTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriterFailureAtomicityTest, ReportsOneErrorAndTouchesNothing) {
  const FailureCase &failure = GetParam();
  QuorContext context;
  loadTestDialects(context);
  OpBuilder builder(&context);
  OwningOpRef<ModuleOp> module = createModule(context, builder);
  builder.create(builder.getFileLineColLoc("atomic.quor", 1, 1), "x.op", {},
                 {builder.getI64Type()});

  // A write before and after the failing one gives the same bytes: the
  // failure leaves no state behind.
  BytecodeWriterConfig good("atomicity");
  CapturedWrite before = captureWrite(*module, good);
  ASSERT_TRUE(before.succeeded);

  Operation *root = *module;
  if (failure.buildIR)
    root = failure.buildIR(context, builder, *module);
  BytecodeWriterConfig config(failure.producer);
  if (failure.configure)
    failure.configure(config, context);
  CapturedWrite failed = captureWrite(root, config);
  EXPECT_FALSE(failed.succeeded);
  // Counts calls and not only bytes: the writer has to find the error before it touches the stream
  // at all.
  EXPECT_EQ(failed.streamCalls, 0u);
  EXPECT_TRUE(failed.bytes.empty());
  ASSERT_EQ(failed.getErrors().size(), 1u);
  EXPECT_THAT(failed.getErrors()[0], HasSubstr(failure.message));

  // A row with buildIR has changed the module or added to it, so its bytes could no longer be
  // compared with those from before.
  if (!failure.buildIR) {
    CapturedWrite after = captureWrite(*module, good);
    EXPECT_TRUE(after.succeeded);
    EXPECT_EQ(after.bytes, before.bytes);
  }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryWriterDiagnostic, WriterFailureAtomicityTest,
                         ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
