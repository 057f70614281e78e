// The round trip of the random IR that fuzz_write builds from bytes: its
// corpus and further random byte strings. Each case is written at every
// setting with the rest of its own configuration.

#include "RoundTripHarness.h"

#include "reliability/ByteSource.h"
#include "reliability/RandomIRCase.h"

#include "writer/BytecodeWriterConfigImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace quor;
using namespace quor::roundtrip;

namespace {

SubjectFactory caseSubject(const std::vector<uint8_t> &bytes) {
  return [&bytes] {
    struct Case {
      explicit Case(const std::vector<uint8_t> &bytes) : source(bytes), irCase(source) {}
      reliability::ByteSource source;
      reliability::RandomIRCase irCase;
    };
    auto built = std::make_shared<Case>(bytes);
    reliability::RandomIRCase &irCase = built->irCase;
    const BytecodeWriterConfig::Impl &impl = irCase.getConfig().getImpl();
    Subject subject;
    subject.root = irCase.getRoot();
    subject.ownConfig = &irCase.getConfig();
    subject.ownSettings =
        WriteSettings{impl.desiredVersion, impl.elideLocations, impl.elideResourceData};
    // The `res` dialect and the `versioned` dialect of a case are set up in
    // ways a fresh reading context is not, so their resources and version
    // records may read back otherwise; callbacks write entries in a form of
    // their own, which no reader knows.
    subject.fidelity =
        irCase.getWrittenAs().knownBuiltinEncodings ? Fidelity::IRText : Fidelity::ReadOrFail;
    subject.owner = std::move(built);
    return subject;
  };
}

std::vector<std::vector<uint8_t>> caseInputs() {
  std::vector<std::vector<uint8_t>> inputs;
  std::filesystem::path corpus =
      std::filesystem::path(QUOR_EXAMPLES_DIR).parent_path() / "fuzz" / "corpus" / "fuzz_write";
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::mt19937 rng(0x5EED);
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> bytes(64 + 24 * i);
    for (uint8_t &byte : bytes)
      byte = static_cast<uint8_t>(rng());
    inputs.push_back(std::move(bytes));
  }
  return inputs;
}

TEST(RandomIRCaseRoundTripTest, CorpusAndRandomCases) {
  unsigned checked = 0;
  for (const std::vector<uint8_t> &bytes : caseInputs()) {
    {
      reliability::ByteSource source(bytes);
      reliability::RandomIRCase irCase(source);
      if (irCase.mustFail())
        continue;
    }
    expectRoundTripAtAllSettings("a random case of " + std::to_string(bytes.size()) + " bytes",
                                 caseSubject(bytes));
    ++checked;
  }
  EXPECT_GT(checked, 20u);
}

} // namespace
