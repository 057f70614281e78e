// Caller-supplied entry readers and dialect version records.

#include "reader/ReaderTestSupport.h"

#include "dialects/TestDialects.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/DialectBytecodeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;

namespace {

constexpr uint64_t kMarker = 77;

constexpr const char *kText = R"("builtin.module"() ({
  "demo.op"() {a = "first", b = "second", n = 3 : i32} : () -> ()
}) : () -> ()
)";

/// Writes every string attribute as the marker and its string, filed under
/// the dialect group "strings", which no context loads.
std::optional<std::vector<char>> writeWithStringCallback(Operation *op) {
  BytecodeWriterConfig config("callbacks");
  config.attachAttributeCallback(AttrTypeBytecodeWriter<Attribute>::fromCallable(
      [](Attribute attr, std::optional<StringRef> &group, DialectBytecodeWriter &writer) {
        auto str = attr.dyn_cast<StringAttr>();
        if (!str)
          return failure();
        group = "strings";
        writer.writeVarInt(kMarker);
        writer.writeOwnedString(str.getValue());
        return success();
      }));
  return writeFile(op, config);
}

TEST(EntryCallbackTest, CallbacksReadEntriesBeforeTheDialect) {
  QuorContext writeContext;
  OwningOpRef<> original = parseText(writeContext, kText);
  ASSERT_TRUE(original);
  std::optional<std::vector<char>> file = writeWithStringCallback(original.get());
  ASSERT_TRUE(file);

  // Without a callback the entries of the unloaded group cannot be read.
  QuorContext plainContext;
  BytecodeReaderConfig plain(&plainContext);
  FailedRead refused = readExpectingFailure(*file, plain);
  EXPECT_NE(refused.error.message.find("dialect 'strings', which is not loaded"), std::string::npos)
      << refused.error.message;

  // Both callbacks are asked, in order, about every custom entry. The first
  // reads a byte and passes; the second and, for builtin entries, the
  // dialect start again at the entry's first byte.
  QuorContext context;
  BytecodeReaderConfig config(&context);
  std::vector<std::string> calls;
  config.attachAttributeCallback(AttrTypeBytecodeReader<Attribute>::fromCallable(
      [&](DialectBytecodeReader &reader, StringRef dialect, Attribute &) {
        calls.push_back("pass:" + dialect.str());
        uint64_t ignored;
        return reader.readVarInt(ignored);
      }));
  config.attachAttributeCallback(AttrTypeBytecodeReader<Attribute>::fromCallable(
      [&](DialectBytecodeReader &reader, StringRef dialect, Attribute &result) {
        calls.push_back("read:" + dialect.str());
        if (dialect != "strings")
          return success();
        uint64_t marker;
        StringRef value;
        if (failed(reader.readVarInt(marker)) || failed(reader.readString(value)))
          return failure();
        if (marker != kMarker)
          return reader.emitError("unexpected marker");
        result = StringAttr::get(&context, value);
        return success();
      }));
  BytecodeReadError error;
  OwningOpRef<> read = BytecodeReader(*file, config).read(&error);
  ASSERT_TRUE(read) << error.message;
  EXPECT_EQ(printOp(read.get()), printOp(original.get()));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read:strings"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pass:strings"), 2);
}

TEST(EntryCallbackTest, AFailingCallbackFailsTheRead) {
  QuorContext writeContext;
  OwningOpRef<> original = parseText(writeContext, kText);
  ASSERT_TRUE(original);
  std::optional<std::vector<char>> file = writeWithStringCallback(original.get());
  ASSERT_TRUE(file);
  QuorContext context;
  BytecodeReaderConfig config(&context);
  config.attachAttributeCallback(AttrTypeBytecodeReader<Attribute>::fromCallable(
      [](DialectBytecodeReader &reader, StringRef dialect, Attribute &) {
        if (dialect == "strings")
          return reader.emitError("refused by the test");
        return success();
      }));
  FailedRead refused = readExpectingFailure(*file, config);
  EXPECT_NE(refused.error.message.find("(dialect 'strings'): refused by the test"),
            std::string::npos)
      << refused.error.message;
}

TEST(EntryCallbackTest, VersionRecordsOfUnloadedDialectsStayUnread) {
  // The versioned dialect writes a record for a file that uses it; a context
  // without the dialect reads its operation as unregistered and ignores the
  // record.
  QuorContext writeContext;
  loadTestDialects(writeContext);
  OwningOpRef<> original = parseText(writeContext, R"("builtin.module"() ({
  "versioned.op"() : () -> ()
}) : () -> ()
)");
  ASSERT_TRUE(original);
  std::optional<std::vector<char>> file = writeFile(original.get(), WriteOptions());
  ASSERT_TRUE(file);

  QuorContext bare;
  BytecodeReaderConfig config(&bare);
  BytecodeReadError error;
  OwningOpRef<> read = BytecodeReader(*file, config).read(&error);
  ASSERT_TRUE(read) << error.message;
  EXPECT_EQ(printOp(read.get()), printOp(original.get()));
}

} // namespace
