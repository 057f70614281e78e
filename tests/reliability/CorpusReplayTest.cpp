/*
 * Replays stored fuzzer inputs as ordinary tests, so they are checked without running a fuzzer.
 * Each test first requires its corpus to hold files, as a loop over none would pass without
 * checking anything. Two of the tests hand the bytes to a round-trip checker and compare the text
 * it returns, while the third drives the decoder directly.
 */
#include "RoundTripChecks.h"

#include "BytecodeDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace quor;
using namespace quor::reliability;
namespace fs = std::filesystem;

namespace {

/// The seeds and regression inputs of one fuzzer, kept in the source tree.
std::vector<fs::path> corpus(const std::string &fuzzer) {
  // Three parents lead from the source path, through tests/reliability and tests, to the root that
  // holds fuzz.
  fs::path dir =
      fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / fuzzer;
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(dir))
    files.push_back(entry.path());
  // Directory iteration has no specified order; sorting makes the order of the runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> contents(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CorpusReplayTest, ParseInputsRoundTrip) {
  std::vector<fs::path> files = corpus("fuzz_parse");
  ASSERT_FALSE(files.empty());
  for (const fs::path &file : files)
    EXPECT_EQ(checkParsedTextWrite(contents(file)), "") << file.filename();
}

TEST(CorpusReplayTest, RandomIRInputsRoundTrip) {
  std::vector<fs::path> files = corpus("fuzz_write");
  ASSERT_FALSE(files.empty());
  for (const fs::path &file : files)
    EXPECT_EQ(checkRandomIRWrite(contents(file)), "") << file.filename();
  // And a spread of fresh inputs of every size.
  std::mt19937 rng(2024);
  // Sizes run from 0 to 2999, and the fixed seed makes each run draw the same inputs.
  for (unsigned i = 0; i < 200; ++i) {
    std::vector<uint8_t> bytes(rng() % 3000);
    for (uint8_t &byte : bytes)
      byte = static_cast<uint8_t>(rng());
    EXPECT_EQ(checkRandomIRWrite(bytes), "") << "input " << i;
  }
}

TEST(CorpusReplayTest, DumpInputsDecodeOrFailCleanly) {
  std::vector<fs::path> files = corpus("fuzz_dump");
  ASSERT_FALSE(files.empty());
  for (const fs::path &file : files) {
    std::vector<uint8_t> bytes = contents(file);
    tool::DecodeResult result = tool::decodeBytecode(bytes);
    if (!result) {
      EXPECT_FALSE(result.error().message.empty()) << file.filename();
      // The offset may equal the size, for an error met at the end of the input.
      EXPECT_LE(result.error().offset, bytes.size()) << file.filename();
      continue;
    }
    // Every prefix of a well-formed file is malformed, and must say so.
    for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
      tool::DecodeResult truncated =
          tool::decodeBytecode(std::span<const uint8_t>(bytes.data(), cut));
      EXPECT_FALSE(truncated) << file.filename() << " cut at " << cut;
    }
  }
}

} // namespace
