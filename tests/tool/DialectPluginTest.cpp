/*
 * Runs the command-line tool with and without the geo dialect plugin and checks exit status,
 * output and error text. Most inputs come from the geo example, which the tool converts between
 * text and bytecode in a scratch folder per test. Where a test needs mesh data of its own
 * choosing, writeWithMeshData builds the file in this process, with the dialect linked in rather
 * than loaded as a plugin. The dump command reads such files without the plugin, so it serves as
 * an independent view of what was encoded.
 */
#include "WriteAndFormatRunner.h"

#include "GeoDialect.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

using namespace quor::tool::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::string kPlugin = QUOR_GEO_PLUGIN_PATH;

std::string geoExample() { return (examplesDir() / "dialect-plugin" / "geo.quor").string(); }

/// The geo example parsed with the dialect loaded, the mesh "triangle"
/// given `meshData`, written as bytecode to `file`; returns its text.
std::string writeWithMeshData(const std::string &file, const std::string &meshData) {
  // The mesh is changed after parsing and before both writing and printing, so the file and the
  // returned text hold the same data. Setting `data` directly skips the check that the dialect
  // makes on reading and parsing, which lets a caller produce data it refuses. `hasData` is set
  // even for an empty string.
  quor::QuorContext context;
  auto *geo = context.getOrLoadDialect<geo::GeoDialect>();
  quor::OwningOpRef<> root = quor::parseSourceFile(geoExample(), &context);
  EXPECT_TRUE(root);
  // EXPECT_TRUE does not leave the function, so this return keeps a failed parse from being
  // dereferenced below.
  if (!root)
    return "";
  geo::Mesh &mesh = geo->getMesh(geo->getOrCreateMesh("triangle"));
  mesh.data.assign(meshData.begin(), meshData.end());
  mesh.hasData = true;
  std::vector<char> bytes;
  yolt::raw_vector_ostream os(bytes);
  EXPECT_TRUE(
      quor::succeeded(quor::writeBytecodeToFile(root.get(), os, quor::BytecodeWriterConfig())));
  writeFile(file, std::string(bytes.data(), bytes.size()));
  std::string text;
  yolt::raw_string_ostream textStream(text);
  root->print(textStream);
  textStream.flush();
  return text;
}

TEST(DialectPluginTest, WritesPrintsVerifiesAndDumpsTheDialectsOwnEncodings) {
  std::filesystem::path dir = makeScratchDir("plugin");
  std::string file = (dir / "geo.qbc").string();
  // Loading a plugin twice loads its dialects once.
  ToolResult written = runTool({"write", "--load-dialect-plugin", kPlugin, geoExample(), "-o", file,
                                "--load-dialect-plugin", kPlugin});
  ASSERT_EQ(written.status, 0) << written.err;

  ToolResult formatted = runTool({"format", "--load-dialect-plugin", kPlugin, geoExample()});
  ASSERT_EQ(formatted.status, 0) << formatted.err;
  EXPECT_THAT(formatted.out, HasSubstr("<{label = \"triangle\", sides = 3 : i64}>"));
  ToolResult printed = runTool({"print", "--load-dialect-plugin", kPlugin, file});
  ASSERT_EQ(printed.status, 0) << printed.err;
  // The text printed from bytecode must equal the text formatted straight from the source, so the
  // round trip loses nothing that the text shows.
  EXPECT_EQ(printed.out, formatted.out);
  // Versions 0 to 4 hold the properties as attributes, and read back the same.
  for (const char *version : {"0", "4"}) {
    std::string old = (dir / ("geo-v" + std::string(version) + ".qbc")).string();
    ToolResult writtenOld = runTool({"write", "--load-dialect-plugin", kPlugin, geoExample(), "-o",
                                     old, "--emit-version", version});
    ASSERT_EQ(writtenOld.status, 0) << writtenOld.err;
    ToolResult printedOld = runTool({"print", "--load-dialect-plugin", kPlugin, old});
    EXPECT_EQ(printedOld.out, formatted.out) << "version " << version << printedOld.err;
  }
  ToolResult verified = runTool({"verify", "--load-dialect-plugin", kPlugin, file});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.err, "");

  // The dump, which knows nothing of the dialect, shows that its points,
  // meshes and vectors went through its own encodings, and its properties
  // and resource keys through its interfaces.
  ToolResult dumped = runTool({"dump", "--json", file});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  nlohmann::json document = nlohmann::json::parse(dumped.out);
  size_t geoIndex = 0;
  // The dump refers to dialects by index and to their names by string index, so the index of geo
  // is looked up instead of assumed. The loop relies on geo being in the table.
  while (document["strings"][document["dialects"][geoIndex]["nameIndex"].get<size_t>()] != "geo")
    ++geoIndex;
  auto geoEntries = [&](const char *table) {
    // A set makes the comparison independent of table order and merges equal encodings. Every geo
    // entry must also be marked custom, that is, not stored as printed text.
    std::set<std::string> bytes;
    for (const nlohmann::json &entry : document[table])
      if (entry["dialect"] == geoIndex) {
        EXPECT_EQ(entry["custom"], true);
        bytes.insert(entry["bytes"].get<std::string>());
      }
    return bytes;
  };
  EXPECT_EQ(
      geoEntries("attributes"),
      (std::set<std::string>{"01 01 01", "01 0F 00 FE FF FF FF FF FF FF FF", "03 01", "03 03"}));
  EXPECT_EQ(geoEntries("types"), std::set<std::string>{"01 05"});
  EXPECT_EQ(document["properties"].size(), 2u);
  ASSERT_EQ(document["resourceGroups"].size(), 1u);
  EXPECT_EQ(document["resourceGroups"][0]["dialect"], geoIndex);
  // The mesh that the text gives data comes with it; the other is only
  // declared.
  std::map<std::string, uint64_t> lengths;
  // A resource that is only declared may have no "length" in the dump; it then counts as 0, as
  // "not loaded" does below, next to 16 for "triangle".
  for (const nlohmann::json &resource : document["resources"])
    lengths[document["strings"][resource["keyIndex"].get<size_t>()].get<std::string>()] =
        resource.value("length", 0);
  EXPECT_EQ(lengths, (std::map<std::string, uint64_t>{{"triangle", 16}, {"not loaded", 0}}));
}

TEST(DialectPluginTest, TheDialectChecksItsResourceData) {
  std::filesystem::path dir = makeScratchDir("plugin-data");
  std::string file = (dir / "geo.qbc").string();
  // The explicit length 8 is needed because the data contains zero bytes, at which a plain C
  // string would end. '?' is 0x3F and '@' is 0x40, which gives the hex digits expected in the
  // text.
  std::string text = writeWithMeshData(file, std::string("\0\0\x80?\0\0\0@", 8));
  ASSERT_THAT(text,
              HasSubstr("dialect \"geo\" {\n    \"triangle\" = blob<4> x\"0000803F00000040\""));
  ToolResult printed = runTool({"print", "--load-dialect-plugin", kPlugin, file});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, text);
  ToolResult dumped = runTool({"dump", file});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  // The 12 bytes are the 8 of the blob plus one each for alignment and length and two of fill.
  EXPECT_THAT(dumped.out, HasSubstr("\"triangle\": blob, 12 bytes of data, alignment 4, length 8: "
                                    "00 00 80 3F 00 00 00 40\n"));

  // Data that the dialect refuses fails the read with the file offset, and
  // the parse with the line and column.
  std::string odd = (dir / "odd.qbc").string();
  // Five bytes are not a multiple of 4. Writing them still succeeds; the refusal comes when the
  // file or the text is read back.
  std::string oddText = writeWithMeshData(odd, "12345");
  const std::string refusal = "a mesh holds 4-byte coordinates, but 'triangle' has 5 bytes";
  ToolResult refused = runTool({"verify", "--load-dialect-plugin", kPlugin, odd});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, StartsWith(odd + ": offset "));
  EXPECT_THAT(refused.err, HasSubstr(refusal));
  // The argument "-" makes the tool read standard input, here `oddText`, and errors then name
  // "<stdin>" as the file.
  ToolResult parsed = runTool({"format", "--load-dialect-plugin", kPlugin, "-"}, oddText);
  EXPECT_EQ(parsed.status, 1);
  EXPECT_THAT(parsed.err, StartsWith("<stdin>:"));
  EXPECT_THAT(parsed.err, HasSubstr(refusal));
}

TEST(DialectPluginTest, WithoutThePluginTheDialectIsNotLoaded) {
  std::filesystem::path dir = makeScratchDir("plugin-missing");
  ToolResult written = runTool({"write", geoExample(), "-o", (dir / "geo.qbc").string()});
  EXPECT_EQ(written.status, 1);
  EXPECT_THAT(written.err,
              StartsWith(geoExample() + ":5:35: error: cannot parse dialect attribute "
                                        "'#geo.point': dialect 'geo' is not loaded\n"));

  // Without the plugin the tool cannot write this file, so it is made in this process. It gives
  // the read path, which reports a file offset, its own check beside the parse error above.
  std::string file = (dir / "data.qbc").string();
  writeWithMeshData(file, "");
  ToolResult printed = runTool({"print", file});
  EXPECT_EQ(printed.status, 1);
  EXPECT_THAT(printed.err, StartsWith(file + ": offset "));
  EXPECT_THAT(printed.err, HasSubstr("dialect 'geo', which is not loaded"));
}

TEST(DialectPluginTest, APluginThatCannotBeLoadedIsAnErrorOfEveryCommand) {
  struct Case {
    std::string plugin;
    std::string reason;
  };
  // Three stages of loading fail in turn: the file is missing, it is not a shared library, or it
  // loads but lacks the entry function. The first two reasons are the Linux loader's own wording.
  const Case cases[] = {
      {"/nonexistent/libgeo.so", "cannot open shared object file: No such file or directory"},
      {geoExample(), "invalid ELF header"},
      {QUOR_IR_LIBRARY_PATH, "it defines no function 'quorRegisterDialects'"},
  };
  std::filesystem::path dir = makeScratchDir("plugin-bad");
  // A valid file that needs no plugin, so the commands that read bytecode have no other cause to
  // fail.
  std::string bytecode = (dir / "any.qbc").string();
  ASSERT_EQ(runTool({"write", (examplesDir() / "attributes.quor").string(), "-o", bytecode}).status,
            0);
  const std::vector<std::vector<std::string>> commands = {
      {"write", geoExample(), "-o", (dir / "out.qbc").string()},
      {"format", geoExample()},
      {"dump", bytecode},
      {"print", bytecode},
      {"verify", bytecode},
  };
  for (const Case &c : cases)
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(args[0] + " " + c.plugin);
      // The options go right after the command name. `args` is a copy, so the next case starts
      // from the unchanged command.
      args.insert(args.begin() + 1, {"--load-dialect-plugin", c.plugin});
      ToolResult result = runTool(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      // The plugin error must come first on stderr, even for inputs that would fail by themselves
      // without the dialect, such as the geo example.
      EXPECT_THAT(result.err,
                  StartsWith("quor-bytecode " + args[0] + ": error: cannot load dialect plugin '" +
                             c.plugin + "': "));
      EXPECT_THAT(result.err, HasSubstr(c.reason));
    }
  // The failed write commands must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.qbc"));
}

} // namespace
