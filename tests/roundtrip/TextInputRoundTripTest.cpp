// The round trip of textual IR: the examples, the example plugin's among
// them, and the random programs of the parser tests, parsed with the test
// dialects loaded.

#include "RoundTripHarness.h"

#include "parser/RandomProgram.h"

#include "yolt/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quor;
using namespace quor::roundtrip;

namespace {

TEST(TextInputRoundTripTest, Examples) {
  unsigned count = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(QUOR_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".quor")
      continue;
    std::string error;
    std::unique_ptr<yolt::MemoryBuffer> buffer =
        yolt::MemoryBuffer::getFile(entry.path().string(), error);
    ASSERT_TRUE(buffer) << error;
    std::string text = buffer->getBuffer().str();
    std::string name = entry.path().filename().string();
    expectRoundTripAtAllSettings(name, [&] { return parseSubject(text, name); });
    ++count;
  }
  EXPECT_GE(count, 4u);
}

/// The seeds that the parser's own round trip of these programs takes, in
/// ranges that run apart (each takes a while in the sanitizer build).
struct SeedRange {
  unsigned first;
  unsigned last;
};

void PrintTo(const SeedRange &range, std::ostream *os) {
  *os << "seeds " << range.first << " to " << range.last;
}

class RandomProgramRoundTripTest : public ::testing::TestWithParam<SeedRange> {};

TEST_P(RandomProgramRoundTripTest, EverySeedOfTheRange) {
  for (unsigned seed = GetParam().first; seed <= GetParam().last; ++seed) {
    test::RandomProgram program(seed);
    expectRoundTripAtAllSettings("random program " + std::to_string(seed),
                                 [&] { return parseSubject(program.getText(), "random.quor"); });
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomProgramRoundTripTest,
                         ::testing::Values(SeedRange{1, 50}, SeedRange{51, 100},
                                           SeedRange{101, 150}, SeedRange{151, 200}),
                         [](const ::testing::TestParamInfo<SeedRange> &info) {
                           return std::to_string(info.param.first) + "To" +
                                  std::to_string(info.param.last);
                         });

} // namespace
