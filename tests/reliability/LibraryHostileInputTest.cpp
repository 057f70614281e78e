#include "helpers/CapturedWrite.h"
#include "helpers/DiagnosticCapture.h"

#include "dialects/TestDialects.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/NestingDepth.h"
#include "quor/IR/Operation.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace quor;
using namespace quor::test;
using ::testing::HasSubstr;

namespace {

std::string repeated(const std::string &piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

/// An operation and the start of its resources: 10^5 empty external groups
/// named `prefix` and a number.
std::string externalGroups(const std::string &prefix) {
  std::string text = "\"x.a\"() : () -> ()\nresources {\n";
  for (int i = 0; i < 100000; ++i)
    text += "  external \"" + prefix + std::to_string(i) + "\" {}\n";
  return text;
}

std::string opWithAttribute(const std::string &value) {
  return "\"x.a\"() {v = " + value + "} : () -> ()\n";
}

/// One hostile text input for the library: the parser, the printer and the
/// writer. `error` is what the parse must fail with, or null when the text
/// is valid; valid text must print text that parses back to the same text,
/// and be written, each in output at most a small constant times the input
/// unless the input asks for more (`asksForOutput`).
struct HostileText {
  const char *name;
  std::function<std::string()> text;
  const char *error;
  bool asksForOutput = false;
};

const HostileText kCases[] = {
    {"HexLiteralOfAMillionDigits",
     [] { return opWithAttribute("0x" + repeated("7A3F", 250000) + " : i4000000"); }, nullptr},
    {"DecimalLiteralOfAMillionDigits",
     [] { return opWithAttribute(repeated("9", 1000000) + " : i3400000"); }, nullptr},
    {"HexLiteralTooWideForItsType",
     [] { return opWithAttribute("0x" + repeated("F", 1000000) + " : i64"); }, "does not fit"},
    {"FloatBitPatternOfAMillionDigits",
     [] { return opWithAttribute("0x" + repeated("7", 1000000) + " : f32"); }, "does not fit"},
    {"WidestIntegerTypeOnManyAttributes",
     [] {
       std::string text = "\"x.m\"() ({\n";
       for (int i = 0; i < 20000; ++i)
         text += opWithAttribute(std::to_string(i) + " : i16777215");
       return text + "}) : () -> ()\n";
     },
     nullptr},
    {"IntegerTypeBeyondTheWidestWidth", [] { return opWithAttribute("1 : i16777216"); },
     "integer type width 16777216 is out of range"},
    {"HundredThousandExternalGroups", [] { return externalGroups("g") + "}\n"; }, nullptr},
    {"ExternalGroupRepeatedAfterAHundredThousand",
     [] { return externalGroups("g") + "  external \"g0\" {}\n}\n"; },
     "duplicate resource group 'g0'"},
    {"ExternalGroupRepeatedBeforeASyntaxError",
     [] { return externalGroups("g") + "  external \"g7\" {}\n  external \"late\" { oops }\n}\n"; },
     "duplicate resource group 'g7'"},
    {"DictionaryNameRepeatedAfterAHundredThousand",
     [] {
       std::string entries;
       for (int i = 0; i < 100000; ++i)
         entries += "k" + std::to_string(i) + " = unit, ";
       return opWithAttribute("{" + entries + "k0 = unit}");
     },
     "duplicate name 'k0' in dictionary"},
    {"ArraysOpenedAHundredThousandTimes", [] { return opWithAttribute(repeated("[", 100000)); },
     "nested more than 1024 levels deep"},
    {"CallSitesNestedAHundredThousandTimes",
     [] {
       return "\"x.a\"() : () -> () loc(" + repeated("callsite(unknown at ", 100000) + "unknown" +
              repeated(")", 100001) + "\n";
     },
     "nested more than 1024 levels deep"},
    {"BlobAlignedToTwoGiB",
     [] {
       return "\"x.a\"() : () -> ()\nresources {\n  external \"e\" {\n    \"k\" = "
              "blob<2147483648> x\"00\"\n  }\n}\n";
     },
     "blob alignment 2147483648 is larger than 65536"},
    {"BlobsAlignedToTheLargestAlignment",
     [] {
       std::string text = "\"x.a\"() : () -> ()\nresources {\n  external \"e\" {\n";
       for (int i = 0; i < 16; ++i)
         text += "    \"k" + std::to_string(i) + "\" = blob<65536> x\"00\",\n";
       return text + "    \"last\" = blob<1> x\"\"\n  }\n}\n";
     },
     nullptr, /*asksForOutput=*/true},
};

class LibraryHostileInputTest : public ::testing::TestWithParam<HostileText> {};

/// The text of `root` with its trailers; fails the test when printing
/// reports an error.
std::string print(Operation *root, FallbackAsmResourceMap &externals) {
  AsmState state(root->getContext(), OpPrintingFlags().setFallbackResourceMap(&externals));
  std::string text;
  yolt::raw_string_ostream os(text);
  root->print(os, state);
  EXPECT_FALSE(state.hadError()) << state.getError().str();
  return text;
}

TEST_P(LibraryHostileInputTest, EndsInTimeAndInProportion) {
  const HostileText &hostile = GetParam();
  std::string text = hostile.text();
  QuorContext context;
  DiagnosticCapture capture(context);
  FallbackAsmResourceMap externals;
  OwningOpRef<> root = parseSourceString(text, &context, "hostile.quor", &externals);
  std::vector<std::string> errors = capture.getMessages();
  if (hostile.error) {
    EXPECT_FALSE(root);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(hostile.error));
    return;
  }
  ASSERT_TRUE(root) << (errors.empty() ? "" : errors[0].substr(0, 300));

  // Output in proportion: a few bytes per byte of text, plus a little.
  auto inProportion = [&](size_t outputSize) {
    return hostile.asksForOutput || outputSize <= 4 * text.size() + 4096;
  };
  std::string printed = print(root.get(), externals);
  EXPECT_TRUE(inProportion(printed.size())) << printed.size() << " bytes of text";
  QuorContext reparseContext;
  FallbackAsmResourceMap reparsedExternals;
  OwningOpRef<> reparsed =
      parseSourceString(printed, &reparseContext, "printed.quor", &reparsedExternals);
  ASSERT_TRUE(reparsed);
  EXPECT_TRUE(print(reparsed.get(), reparsedExternals) == printed);

  BytecodeWriterConfig config("hostile");
  config.attachFallbackResourcePrinter(externals);
  CapturedWrite write = captureWrite(root.get(), config);
  ASSERT_TRUE(write.succeeded);
  EXPECT_TRUE(inProportion(write.bytes.size())) << write.bytes.size() << " bytes written";
  EXPECT_TRUE(capture.getDiagnostics().empty());
  EXPECT_TRUE(write.diagnostics.empty());
}

// Groups parsed into a map come after those it held, and each is found by
// its name, also by a later parse, which fails on a name the map holds and
// leaves it as it was. An empty map indexes the groups it takes only when a
// lookup needs them.
TEST(ResourceGroupMapTest, ParsedGroupsAreFoundByName) {
  for (size_t held : {0, 1000}) {
    SCOPED_TRACE(std::to_string(held) + " groups held");
    FallbackAsmResourceMap externals;
    for (size_t i = 0; i < held; ++i)
      externals.getOrCreateGroup("held" + std::to_string(i)).entries.push_back({"k", true});
    QuorContext context;
    DiagnosticCapture capture(context);
    ASSERT_TRUE(
        parseSourceString(externalGroups("g") + "}\n", &context, "groups.quor", &externals));
    const size_t total = held + 100000;
    ASSERT_EQ(externals.getGroups().size(), total);

    EXPECT_FALSE(parseSourceString(externalGroups("n") + "  external \"g500\" {}\n}\n", &context,
                                   "again.quor", &externals));
    std::vector<std::string> errors = capture.getMessages();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("the resource map already holds a group named 'g500'"));
    ASSERT_EQ(externals.getGroups().size(), total);

    for (size_t i = 0; i < total; ++i) {
      const std::string name =
          i < held ? "held" + std::to_string(i) : "g" + std::to_string(i - held);
      ASSERT_EQ(externals.getGroups()[i]->name, name);
      ASSERT_EQ(externals.findGroup(name), externals.getGroups()[i].get());
      ASSERT_EQ(externals.getGroups()[i]->entries.size(), i < held ? 1u : 0u);
    }
    EXPECT_FALSE(externals.findGroup("n0"));
  }
}

void PrintTo(const HostileText &hostile, std::ostream *os) { *os << hostile.name; }

INSTANTIATE_TEST_SUITE_P(, LibraryHostileInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileText> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
