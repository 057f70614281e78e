/*
 * Runs the command-line tool on the example sources, writing each to bytecode and dumping that,
 * and checks that the dump shows builtin entries as readable text. The expected texts come from
 * parsing the same source in this process and printing its attributes, locations and types, so
 * dump and printer must agree word for word.
 */
#include "WriteAndFormatRunner.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::tool::testing;

namespace {

template <class T> std::string printed(T entity) {
  std::string text;
  yolt::raw_string_ostream os(text);
  entity.print(os);
  return text;
}

/// The texts that the dump must show for the attributes and types of the IR
/// in `path`: attribute dictionaries, known locations and result types.
std::vector<std::string> expectedTexts(const std::filesystem::path &path) {
  // Declared before root, so it is destroyed after the IR that lives in it.
  QuorContext context;
  FallbackAsmResourceMap externals;
  OwningOpRef<> root = parseSourceFile(path.string(), &context, &externals);
  EXPECT_TRUE(root);
  std::vector<std::string> texts;
  // EXPECT_TRUE does not stop the function, so a failed parse has to leave before the walk.
  if (!root)
    return texts;
  root->walk([&](Operation *op) {
    // Empty dictionaries and unknown locations are left out, so the dump is not required to show
    // them.
    if (!op->getAttrDictionary().empty())
      texts.push_back(printed(Attribute(op->getAttrDictionary())));
    if (!op->getLoc().isa<UnknownLoc>())
      texts.push_back(printed(op->getLoc()));
    for (Type type : op->getResultTypes())
      texts.push_back(printed(type));
  });
  return texts;
}

TEST(BuiltinDumpTest, ShowsTheBuiltinEntriesOfEveryExampleAsText) {
  unsigned examples = 0;
  for (const auto &file : std::filesystem::directory_iterator(examplesDir())) {
    if (file.path().extension() != ".quor")
      continue;
    ++examples;
    SCOPED_TRACE(file.path().filename().string());
    // A folder per example keeps the outputs apart.
    std::filesystem::path dir = makeScratchDir("builtin-dump-" + file.path().stem().string());
    std::string output = (dir / "out.qbc").string();
    ToolResult written = runTool({"write", file.path().string(), "-o", output});
    ASSERT_EQ(written.status, 0) << written.err;
    ToolResult dump = runTool({"dump", output});
    ASSERT_EQ(dump.status, 0) << dump.err;

    // Every builtin entry is custom and decoded.
    std::istringstream lines(dump.out);
    unsigned builtinEntries = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(": dialect builtin, ") == std::string::npos)
        continue;
      ++builtinEntries;
      EXPECT_NE(line.find(", custom: "), std::string::npos) << line;
      EXPECT_NE(line.find(" = "), std::string::npos) << line;
    }
    // Without an entry the loop above would have checked nothing and still passed.
    EXPECT_GT(builtinEntries, 0u);

    // Each shows the text the IR prints for it.
    for (const std::string &text : expectedTexts(file.path()))
      EXPECT_NE(dump.out.find(" = " + text + "\n"), std::string::npos) << text;
  }
  // Guards against a wrong or empty examples folder, where the loop would pass without running.
  EXPECT_GE(examples, 3u);
}

} // namespace
