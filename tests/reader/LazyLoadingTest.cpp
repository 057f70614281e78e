// Lazy loading: the bodies of isolated operations stay unread until they
// are materialised, explicitly or by a walk, and give the same IR as an
// eager read.

#include "reader/ReaderTestSupport.h"

#include "helpers/DiagnosticCapture.h"

#include "quor/IR/Builders.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace quor;
using namespace quor::test;

namespace {

/// Two levels of isolated operations below the root, with forward uses and
/// a use-list order inside the nested bodies, and one printed attribute
/// that only the innermost body uses.
constexpr const char *kText = R"("builtin.module"() ({
  %0 = "demo.top"() : () -> i32
  "builtin.module"() ({
    %1 = "demo.inner"() : () -> i32
    "builtin.module"() ({
      "demo.deep"(%3) {tag = #vendor<"innermost">} : (i32) -> ()
      %3 = "demo.deeper"() : () -> i32
    }) : () -> ()
    "demo.use"(%1, %1) : (i32, i32) -> ()
  }) : () -> ()
  "builtin.module"() ({
    "demo.sibling"() : () -> ()
  }) : () -> ()
  "demo.after"(%0) : (i32) -> ()
}) : () -> ()
uselists {
  %1 = [1, 0]
}
)";

class LazyLoadingTest : public testing::Test {
protected:
  void SetUp() override {
    QuorContext writeContext;
    OwningOpRef<> original = parseText(writeContext, kText);
    ASSERT_TRUE(original);
    expectedText = printOp(original.get());
    std::optional<std::vector<char>> bytes = writeFile(original.get(), WriteOptions());
    ASSERT_TRUE(bytes);
    file = std::move(*bytes);
    config.setLazyLoading();
  }

  /// The isolated operations directly in the root's body.
  std::vector<Operation *> getNestedModules(Operation *root) {
    std::vector<Operation *> modules;
    for (Operation &op : ModuleOp(root).getBody()->getOperations())
      if (op.getName().getStringRef() == "builtin.module")
        modules.push_back(&op);
    return modules;
  }

  QuorContext context;
  BytecodeReaderConfig config{&context};
  std::vector<char> file;
  std::string expectedText;
};

TEST_F(LazyLoadingTest, MaterializingEverythingGivesTheEagerRead) {
  BytecodeReader reader(file, config);
  OwningOpRef<> root = reader.read();
  ASSERT_TRUE(root);
  // The root's body is read; the two modules in it are not.
  std::vector<Operation *> modules = getNestedModules(root.get());
  ASSERT_EQ(modules.size(), 2u);
  EXPECT_EQ(reader.getNumMaterializable(), 2u);
  for (Operation *module : modules) {
    EXPECT_TRUE(reader.isMaterializable(module));
    EXPECT_TRUE(module->getRegion(0).empty());
  }
  EXPECT_FALSE(reader.isMaterializable(root.get()));

  // Materialising one module exposes the module inside it.
  ASSERT_TRUE(succeeded(reader.materialize(modules[0])));
  EXPECT_FALSE(reader.isMaterializable(modules[0]));
  EXPECT_EQ(reader.getNumMaterializable(), 2u);

  ASSERT_TRUE(succeeded(reader.materializeAll()));
  EXPECT_EQ(reader.getNumMaterializable(), 0u);
  EXPECT_FALSE(context.hasLazyRegions());
  EXPECT_EQ(printOp(root.get()), expectedText);
}

TEST_F(LazyLoadingTest, WalksPrintsAndWritesMaterializeFirst) {
  BytecodeReader reader(file, config);
  OwningOpRef<> root = reader.read();
  ASSERT_TRUE(root);

  // A walk sees every operation, including those of unread bodies.
  std::vector<std::string> names;
  root->walk([&](Operation *op) { names.push_back(op->getName().getStringRef().str()); });
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "demo.deeper"), 1);
  EXPECT_EQ(reader.getNumMaterializable(), 0u);

  // The writer loads unread bodies itself: a lazily read file writes back
  // as it was.
  BytecodeReader lazyReader(file, config);
  OwningOpRef<> lazyRoot = lazyReader.read();
  ASSERT_TRUE(lazyRoot);
  std::optional<std::vector<char>> rewritten = writeFile(lazyRoot.get(), WriteOptions());
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(*rewritten, file);

  BytecodeReader printedReader(file, config);
  OwningOpRef<> printedRoot = printedReader.read();
  ASSERT_TRUE(printedRoot);
  EXPECT_EQ(printOp(printedRoot.get()), expectedText);
}

TEST_F(LazyLoadingTest, ErasingAnUnreadOperationForgetsIt) {
  BytecodeReader reader(file, config);
  OwningOpRef<> root = reader.read();
  ASSERT_TRUE(root);
  std::vector<Operation *> modules = getNestedModules(root.get());
  modules[1]->erase();
  EXPECT_EQ(reader.getNumMaterializable(), 1u);
  ASSERT_TRUE(succeeded(reader.materializeAll()));
  EXPECT_EQ(reader.getNumMaterializable(), 0u);
  // Erasing the whole tree with unread bodies in it leaves nothing behind.
  BytecodeReader other(file, config);
  OwningOpRef<> unread = other.read();
  ASSERT_TRUE(unread);
  unread.reset();
  EXPECT_EQ(other.getNumMaterializable(), 0u);
  EXPECT_FALSE(context.hasLazyRegions());
}

TEST_F(LazyLoadingTest, DestroyingTheReaderFirstLeavesBodiesEmpty) {
  OwningOpRef<> root;
  {
    BytecodeReader reader(file, config);
    root = reader.read();
    ASSERT_TRUE(root);
  }
  EXPECT_FALSE(context.hasLazyRegions());
  for (Operation *module : getNestedModules(root.get()))
    EXPECT_TRUE(module->getRegion(0).empty());
  // The IR stays usable: it walks, prints and writes without its bodies.
  size_t numOps = 0;
  root->walk([&](Operation *) { ++numOps; });
  EXPECT_EQ(numOps, 5u);
  EXPECT_NE(printOp(root.get()).find("\"builtin.module\"() ({}) : () -> ()"), std::string::npos);
  EXPECT_TRUE(writeFile(root.get(), WriteOptions()));
}

TEST_F(LazyLoadingTest, AFaultInAnUnreadBodyShowsWhenItIsRead) {
  // Spoil the printed attribute that only the innermost body uses.
  std::string tag = "#vendor<\"innermost\">";
  auto it = std::search(file.begin(), file.end(), tag.begin(), tag.end());
  ASSERT_NE(it, file.end());
  *(it + 1) = '?';
  uint64_t tagOffset = static_cast<uint64_t>(it - file.begin());

  // An eager read fails as a whole.
  BytecodeReaderConfig eager(&context);
  FailedRead failedRead = readExpectingFailure(file, eager);
  EXPECT_EQ(failedRead.error.offset, tagOffset);

  // A lazy read reports the fault only for the body that holds it, and
  // leaves that body empty.
  DiagnosticCapture capture(context);
  BytecodeReader reader(file, config);
  OwningOpRef<> root = reader.read();
  ASSERT_TRUE(root);
  std::vector<Operation *> modules = getNestedModules(root.get());
  ASSERT_TRUE(succeeded(reader.materialize(modules[0])));
  ASSERT_TRUE(succeeded(reader.materialize(modules[1])));
  ASSERT_EQ(reader.getNumMaterializable(), 1u);
  BytecodeReadError error;
  EXPECT_TRUE(failed(reader.materializeAll(&error)));
  EXPECT_EQ(error.offset, tagOffset);
  EXPECT_NE(error.message.find("attribute #"), std::string::npos) << error.message;
  ASSERT_EQ(capture.getMessages().size(), 1u);
  EXPECT_EQ(capture.getMessages()[0], "offset " + std::to_string(tagOffset) + ": " + error.message);
  EXPECT_EQ(reader.getNumMaterializable(), 0u);
  Operation &inner = modules[0]->getRegion(0).front().front();
  Operation *innermost = inner.getNextNode();
  ASSERT_EQ(innermost->getName().getStringRef(), "builtin.module");
  EXPECT_TRUE(innermost->getRegion(0).empty());
}

/// Many isolated bodies, each using entries of its own: locations and
/// strings in the builtin dialect's encoding, strings long enough for
/// sizes of two bytes, and printed attributes of two dialects, so that the
/// tables hold many blocks of entries with groups starting inside them.
std::string manyBodies(unsigned count) {
  std::string text = "\"builtin.module\"() ({\n";
  for (unsigned i = 0; i != count; ++i) {
    std::string n = std::to_string(i);
    text += "  \"builtin.module\"() ({\n    \"demo.op\"() {long = \"" + std::string(70, 'x') + n +
            "\", short = \"s" + n + "\", v = #vendor<\"v" + n + "\">, w = #other<\"w" + n +
            "\">} : () -> () loc(\"f.q\":" + n + ":1)\n  }) : () -> () loc(\"g.q\":" + n + ":2)\n";
  }
  return text + "}) : () -> ()\n";
}

TEST_F(LazyLoadingTest, BodiesReadInAnyOrderFindTheirEntries) {
  QuorContext writeContext;
  OwningOpRef<> original = parseText(writeContext, manyBodies(150));
  ASSERT_TRUE(original);
  std::optional<std::vector<char>> bytes = writeFile(original.get(), WriteOptions());
  ASSERT_TRUE(bytes);

  // Last body first, then every third one, then the rest.
  BytecodeReader reader(*bytes, config);
  OwningOpRef<> root = reader.read();
  ASSERT_TRUE(root);
  std::vector<Operation *> modules = getNestedModules(root.get());
  ASSERT_EQ(modules.size(), 150u);
  for (size_t i = modules.size(); i-- != 0;) {
    if (i == modules.size() - 1 || i % 3 == 0) {
      ASSERT_TRUE(succeeded(reader.materialize(modules[i]))) << i;
    }
  }
  ASSERT_TRUE(succeeded(reader.materializeAll()));
  EXPECT_EQ(printOp(root.get()), printOp(original.get()));
  std::optional<std::vector<char>> rewritten = writeFile(root.get(), WriteOptions());
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(*rewritten, *bytes);
}

} // namespace
