/*
 * Checks that dump --json prints what docs/json.md describes and loses no byte of a string. The
 * first two tests take the schema and examples from that document with readJsonDoc and hold the
 * tool's output against them through JsonSchemaCheck. The last two turn the strings in the JSON
 * back into bytes with rebuildText and compare them with those that decodeBytecode finds in the
 * same file. One run over several files yields one text, which parseDocuments splits into
 * documents in the order of the arguments.
 */
#include "JsonSchemaCheck.h"
#include "MarkdownBlocks.h"
#include "WriteAndFormatRunner.h"

#include "BytecodeDecoder.h"
#include "reliability/ByteSource.h"
#include "reliability/RandomIRCase.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

using namespace quor;
using namespace quor::tool::testing;

namespace {

using Json = nlohmann::json;

/// The documents of a `dump --json` run, one after another.
std::vector<Json> parseDocuments(const std::string &text) {
  std::vector<Json> documents;
  std::istringstream in(text);
  // Skipping white space before looking for the end matters because the text may end in a newline:
  // reading a document from what is left would then throw. Each extraction stops after one
  // complete value, leaving the next for the following round.
  while ((in >> std::ws).peek() != std::char_traits<char>::eof()) {
    Json document;
    in >> document;
    documents.push_back(std::move(document));
  }
  return documents;
}

/// The bytes that a text member stands for: a string's UTF-8, or the hex
/// pairs of {"hex": ...}.
std::string rebuildText(const Json &text) {
  if (text.is_string())
    return text.get<std::string>();
  std::string bytes;
  // The pairs are separated by white space, so "C3 A9" gives the two bytes 0xC3 and 0xA9.
  std::istringstream hex(text.at("hex").get<std::string>());
  for (std::string pair; hex >> pair;)
    bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
  return bytes;
}

struct JsonDoc {
  // Stays null when the document has no block marked "json schema", which the first test checks
  // for.
  Json schema;
  std::vector<Json> examples;
  /// The textual IR that the first example dumps.
  std::string exampleInput;
};

JsonDoc readJsonDoc() {
  JsonDoc doc;
  for (const FencedBlock &block : fencedBlocks(readFile(sourceRoot() / "docs" / "json.md"))) {
    // A block's info string decides its use. Of the blocks without one, the first with any text
    // becomes the input, so a new unmarked block placed above it would take its place.
    if (block.info == "json schema")
      doc.schema = Json::parse(block.body);
    else if (block.info == "json")
      doc.examples.push_back(Json::parse(block.body));
    else if (block.info.empty() && doc.exampleInput.empty())
      doc.exampleInput = block.body;
  }
  return doc;
}

TEST(JsonDumpTest, TheDocumentedExamplesMatchTheSchemaAndTheTool) {
  JsonDoc doc = readJsonDoc();
  ASSERT_FALSE(doc.schema.is_null());
  ASSERT_EQ(doc.examples.size(), 2u);
  JsonSchemaCheck schema(doc.schema);
  for (const Json &example : doc.examples)
    EXPECT_EQ(schema.check(example), "") << example.dump(2);

  // The first example is what the tool prints for the input above it.
  std::filesystem::path dir = makeScratchDir("json-doc");
  writeFile(dir / "in.quor", doc.exampleInput);
  std::string file = (dir / "in.qbc").string();
  // The producer is fixed because it is part of the dump and must equal the one in the documented
  // example.
  ASSERT_EQ(runTool({"write", (dir / "in.quor").string(), "-o", file, "--producer", "doc"}).status,
            0);
  ToolResult dumped = runTool({"dump", "--json", file});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  Json output = Json::parse(dumped.out);
  EXPECT_EQ(output["file"], file);
  // The scratch path cannot appear in the document, so it is checked on its own and then replaced
  // by the documented name.
  output["file"] = "in.qbc";
  EXPECT_EQ(output, doc.examples[0]);
}

TEST(JsonDumpTest, TheOutputForEveryExampleMatchesTheSchema) {
  JsonSchemaCheck schema(readJsonDoc().schema);
  std::filesystem::path dir = makeScratchDir("json-schema");
  std::vector<std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(examplesDir())) {
    if (entry.path().extension() != ".quor")
      continue;
    for (const char *version : {"0", "6"}) {
      std::string file = (dir / (entry.path().stem().string() + version + ".qbc")).string();
      // A file that the tool does not write in the given version is left out. The count of at
      // least 5 below keeps this from emptying the test unnoticed.
      if (runTool({"write", entry.path().string(), "-o", file, "--emit-version", version}).status ==
          0)
        files.push_back(file);
    }
  }
  ASSERT_GE(files.size(), 5u);
  for (const char *mode : {"--json", "--sections"}) {
    std::vector<std::string> args = {"dump", "--json"};
    // --json is in the arguments already, so the first mode adds nothing and means a full dump;
    // the second limits the dump to the section table.
    if (std::string(mode) == "--sections")
      args.push_back(mode);
    args.insert(args.end(), files.begin(), files.end());
    ToolResult result = runTool(args);
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<Json> documents = parseDocuments(result.out);
    ASSERT_EQ(documents.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(documents[i]["file"], files[i]);
      EXPECT_EQ(schema.check(documents[i]), "") << mode << ' ' << files[i];
      EXPECT_EQ(documents[i].contains("strings"), std::string(mode) == "--json");
    }
  }
}

TEST(JsonDumpTest, EveryStringOfGeneratedIRIsRebuiltExactly) {
  std::filesystem::path dir = makeScratchDir("json-strings");
  // A fixed seed makes the cases the same on each run, as the standard defines this engine's
  // sequence. The loop's seed variable merely counts attempts and names the files.
  std::mt19937_64 random(20260101);
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> expectedStrings;
  std::vector<std::string> expectedProducers;
  for (int seed = 0; files.size() < 40 && seed < 400; ++seed) {
    std::vector<uint8_t> choices(2048);
    for (uint8_t &byte : choices)
      byte = static_cast<uint8_t>(random());
    reliability::ByteSource source(choices);
    reliability::RandomIRCase irCase(source);
    if (irCase.mustFail())
      continue;
    std::vector<char> bytes;
    yolt::raw_vector_ostream os(bytes);
    // The writer's own tests say which IR it must refuse; here only the
    // strings of what it wrote count.
    if (failed(writeBytecodeToFile(irCase.getRoot(), os, irCase.getConfig())))
      continue;
    tool::DecodeResult decoded = tool::decodeBytecode(std::string_view(bytes.data(), bytes.size()));
    ASSERT_TRUE(decoded) << decoded.error().message;
    // The decoder hands out views, and bytes ends with this round of the loop, so the strings are
    // copied for the comparison after it.
    std::vector<std::string> strings;
    for (size_t i = 0; i < decoded->strings.size(); ++i)
      strings.emplace_back(decoded->string(i));
    expectedStrings.push_back(std::move(strings));
    expectedProducers.emplace_back(decoded->text(decoded->producer));
    files.push_back((dir / ("case" + std::to_string(seed) + ".qbc")).string());
    writeFile(files.back(), std::string(bytes.data(), bytes.size()));
  }
  ASSERT_EQ(files.size(), 40u);

  std::vector<std::string> args = {"dump", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  ToolResult result = runTool(args);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<Json> documents = parseDocuments(result.out);
  ASSERT_EQ(documents.size(), files.size());
  size_t hexStrings = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const Json &strings = documents[i]["strings"];
    ASSERT_EQ(strings.size(), expectedStrings[i].size());
    for (size_t k = 0; k < strings.size(); ++k) {
      EXPECT_EQ(rebuildText(strings[k]), expectedStrings[i][k]) << "string " << k;
      // Adds 1 for each string given in the {"hex": ...} form.
      hexStrings += strings[k].is_object();
    }
    EXPECT_EQ(rebuildText(documents[i]["header"]["producer"]), expectedProducers[i]);
  }
  // The generated strings include bytes that are not UTF-8.
  EXPECT_GT(hexStrings, 0u);
}

TEST(JsonDumpTest, TextIsAStringExactlyWhenItIsValidUtf8) {
  // Each string starts with "caseN " and then holds the bytes under test,
  // as escaped in textual IR.
  struct Case {
    const char *bytes;
    bool valid;
  };
  // The invalid cases cover a byte that UTF-8 never uses, a lone continuation byte, two overlong
  // forms, the surrogate U+D800, U+110000 just past the limit, and a sequence cut short. F4 8F BF
  // BF is U+10FFFF, the last valid code point, and control characters, zero included, are valid
  // too.
  const Case cases[] = {
      {"plain", true},         {"\\00\\7F", true},          {"\\C3\\A9", true},
      {"\\E2\\82\\AC", true},  {"\\F4\\8F\\BF\\BF", true},  {"\\FF", false},
      {"\\80", false},         {"\\C0\\80", false},         {"\\E0\\80\\80", false},
      {"\\ED\\A0\\80", false}, {"\\F4\\90\\80\\80", false}, {"\\E2\\82", false},
  };
  std::string text = "\"builtin.module\"() ({\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    text +=
        "  \"t.op\"() {s = \"case" + std::to_string(i) + " " + cases[i].bytes + "\"} : () -> ()\n";
  text += "}) : () -> ()\n";
  std::filesystem::path dir = makeScratchDir("json-utf8");
  writeFile(dir / "in.quor", text);
  std::string file = (dir / "in.qbc").string();
  ToolResult written = runTool({"write", (dir / "in.quor").string(), "-o", file});
  ASSERT_EQ(written.status, 0) << written.err;
  ToolResult dumped = runTool({"dump", "--json", file});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  Json document = Json::parse(dumped.out);
  tool::DecodeResult decoded = tool::decodeBytecode(readFile(file));
  ASSERT_TRUE(decoded);
  for (size_t c = 0; c < std::size(cases); ++c) {
    // The space at the end is needed: without it, "case1" would also match the strings of cases 10
    // and 11.
    std::string prefix = "case" + std::to_string(c) + " ";
    size_t found = 0;
    for (size_t i = 0; i < decoded->strings.size(); ++i) {
      std::string_view string = decoded->string(i);
      if (!string.starts_with(prefix))
        continue;
      ++found;
      EXPECT_EQ(document["strings"][i].is_string(), cases[c].valid) << cases[c].bytes;
      EXPECT_EQ(rebuildText(document["strings"][i]), string) << cases[c].bytes;
    }
    // The table holds other strings as well, so a case whose string was missing would otherwise
    // pass without a comparison.
    EXPECT_EQ(found, 1u) << cases[c].bytes;
  }
}

} // namespace
