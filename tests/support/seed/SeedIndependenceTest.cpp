// The bytes the writer produces do not depend on the seed of the host's
// hashes: two processes under different seeds write the same files as this
// one does under its own.

#include "generators/IRGenerators.h"
#include "helpers/CapturedWrite.h"
#include "helpers/ChildTestRun.h"
#include "helpers/ScratchSpace.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/Hashing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quor;

namespace {

/// A module whose names, attributes, dialects and resource groups are many
/// enough to fill hash tables well past their first size.
std::string buildModuleText() {
  std::string text = "\"builtin.module\"() ({\n";
  for (unsigned i = 0; i != 300; ++i) {
    std::string n = std::to_string(i);
    text += "  \"d" + std::to_string(i % 23) + ".op" + std::to_string(i % 41) + "\"() {k" +
            std::to_string(i % 17) + " = \"s" + n + "\", v" + std::to_string(i % 5) + " = " + n +
            " : i" + std::to_string(10 + i % 70) + ", r = dense_resource<blob" +
            std::to_string(i % 13) + "> : i8} : () -> ()\n";
  }
  text += "}) : () -> ()\nresources {\n  dialect \"builtin\" {\n";
  for (unsigned i = 0; i != 13; ++i)
    text += std::string(i ? ",\n" : "") + "    \"blob" + std::to_string(i) + "\" = blob<4> x\"" +
            std::string(8, "0123456789ABCDEF"[i]) + "\"";
  text += "\n  }\n";
  for (unsigned i = 0; i != 40; ++i)
    text += "  external \"group" + std::to_string((i * 7) % 40) + "\" {\n    \"key" +
            std::to_string(i) + "\" = \"value\",\n    \"flag\" = true\n  }\n";
  return text + "}\n";
}

std::string writeToString(Operation *root, const BytecodeWriterConfig &config) {
  test::CapturedWrite write = test::captureWrite(root, config);
  return write.succeeded ? std::string(write.bytes.begin(), write.bytes.end()) : std::string();
}

/// The files this process writes: the module above and every generated shape.
std::vector<std::string> writeAll() {
  std::vector<std::string> files;
  {
    QuorContext context;
    FallbackAsmResourceMap externalResources;
    OwningOpRef<> root =
        parseSourceString(buildModuleText(), &context, "seed.quor", &externalResources);
    EXPECT_TRUE(root);
    if (root)
      files.push_back(writeToString(root.get(), BytecodeWriterConfig(externalResources)));
  }
  for (gen::Shape shape : gen::kAllShapes) {
    QuorContext context;
    OwningOpRef<> root = gen::generate(shape, 400, context);
    EXPECT_TRUE(root) << gen::getShapeName(shape).str();
    if (root)
      files.push_back(writeToString(root.get(), BytecodeWriterConfig()));
  }
  return files;
}

/// Run in a process of its own by the test below: fixes the seed given in
/// QUOR_TEST_HASH_SEED before anything is hashed, then writes the files and
/// one probe hash into the folder QUOR_TEST_OUTPUT_DIR.
TEST(SeedIndependenceTest, DISABLED_WriteUnderTheGivenSeed) {
  const char *seed = std::getenv("QUOR_TEST_HASH_SEED");
  const char *dir = std::getenv("QUOR_TEST_OUTPUT_DIR");
  ASSERT_TRUE(seed && dir);
  ASSERT_TRUE(yolt::seedHashingForTesting(std::strtoull(seed, nullptr, 10)));
  std::vector<std::string> files = writeAll();
  for (size_t i = 0; i != files.size(); ++i)
    std::ofstream(std::filesystem::path(dir) / std::to_string(i), std::ios::binary) << files[i];
  std::ofstream(std::filesystem::path(dir) / "probe") << yolt::hashString("probe");
}

std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs the test above in a new process under `seed`, writing into `dir`.
void writeInChild(uint64_t seed, const std::filesystem::path &dir) {
  std::filesystem::create_directories(dir);
  SCOPED_TRACE("seed " + std::to_string(seed));
  test::runDisabledTestInChild(
      "SeedIndependenceTest.DISABLED_WriteUnderTheGivenSeed",
      {"QUOR_TEST_HASH_SEED=" + std::to_string(seed), "QUOR_TEST_OUTPUT_DIR=" + dir.string()});
}

TEST(SeedIndependenceTest, TwoSeedsWriteTheSameBytes) {
  std::filesystem::path base = test::makeScratchDir("hash-seed");
  ASSERT_NO_FATAL_FAILURE(writeInChild(1, base / "first"));
  ASSERT_NO_FATAL_FAILURE(writeInChild(0x9E3779B97F4A7C15u, base / "second"));
  // The seeds took effect: the same string hashed differently.
  EXPECT_NE(readFile(base / "first" / "probe"), readFile(base / "second" / "probe"));

  std::vector<std::string> mine = writeAll();
  for (size_t i = 0; i != mine.size(); ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    EXPECT_FALSE(mine[i].empty());
    EXPECT_EQ(readFile(base / "first" / std::to_string(i)), mine[i]);
    EXPECT_EQ(readFile(base / "second" / std::to_string(i)), mine[i]);
  }
  std::filesystem::remove_all(base);
}

} // namespace
