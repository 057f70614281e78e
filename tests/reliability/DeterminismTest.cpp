#include "RandomIRCase.h"
#include "helpers/CapturedWrite.h"
#include "helpers/ChildTestRun.h"
#include "helpers/ScratchSpace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace quor;
using namespace quor::reliability;
using namespace quor::test;

namespace {

constexpr unsigned kCases = 48;

/// The input bytes of case `index`: every case takes another path through
/// the builder.
std::vector<uint8_t> caseBytes(unsigned index) {
  std::mt19937 rng(1000 + index);
  std::vector<uint8_t> bytes(96 + 24 * index);
  for (uint8_t &byte : bytes)
    byte = static_cast<uint8_t>(rng());
  return bytes;
}

/// Builds case `index` and writes it; empty when it must fail.
std::vector<uint8_t> writeCase(unsigned index, bool scramble) {
  std::vector<uint8_t> bytes = caseBytes(index);
  ByteSource source(bytes);
  RandomIRCase::Options options;
  options.scrambleAllocations = scramble;
  RandomIRCase irCase(source, options);
  CapturedWrite write = captureWrite(irCase.getRoot(), irCase.getConfig());
  EXPECT_EQ(write.succeeded, !irCase.mustFail())
      << "case " << index << ": "
      << (write.getErrors().empty() ? irCase.getFailureReason() : write.getErrors()[0]);
  return write.bytes;
}

TEST(DeterminismTest, AllocationOrderAndContextsDoNotChangeTheBytes) {
  unsigned written = 0;
  for (unsigned index = 0; index < kCases; ++index) {
    SCOPED_TRACE("case " + std::to_string(index));
    std::vector<uint8_t> plain = writeCase(index, /*scramble=*/false);
    EXPECT_EQ(writeCase(index, /*scramble=*/true), plain);
    EXPECT_EQ(writeCase(index, /*scramble=*/false), plain);
    written += !plain.empty();
  }
  // Most cases are writable; the others check that failures agree too.
  EXPECT_GT(written, kCases / 2);
}

TEST(DeterminismTest, TwoLiveContextsGiveTheSameBytes) {
  for (unsigned index = 0; index < 8; ++index) {
    std::vector<uint8_t> bytes = caseBytes(index);
    ByteSource first(bytes), second(bytes);
    RandomIRCase a(first), b(second);
    CapturedWrite writeA = captureWrite(a.getRoot(), a.getConfig());
    CapturedWrite writeB = captureWrite(b.getRoot(), b.getConfig());
    EXPECT_EQ(writeA.bytes, writeB.bytes) << "case " << index;
  }
}

/// Run in a process of its own by the test below: writes every case to the
/// folder named by QUOR_DETERMINISM_DIR.
TEST(DeterminismTest, DISABLED_WriteCasesInAChildProcess) {
  const char *dir = std::getenv("QUOR_DETERMINISM_DIR");
  ASSERT_NE(dir, nullptr);
  for (unsigned index = 0; index < kCases; ++index) {
    std::vector<uint8_t> bytes = writeCase(index, /*scramble=*/false);
    std::ofstream(std::filesystem::path(dir) / std::to_string(index), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  }
}

TEST(DeterminismTest, AnotherProcessGivesTheSameBytes) {
  // A new process image has its own address-space layout, so pointers and
  // the layout of every hash table differ from this process's.
  std::filesystem::path dir = test::makeScratchDir("determinism");
  ASSERT_NO_FATAL_FAILURE(
      test::runDisabledTestInChild("DeterminismTest.DISABLED_WriteCasesInAChildProcess",
                                   {"QUOR_DETERMINISM_DIR=" + dir.string()}));

  for (unsigned index = 0; index < kCases; ++index) {
    std::ifstream in(dir / std::to_string(index), std::ios::binary);
    std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(writeCase(index, /*scramble=*/false), theirs) << "case " << index;
  }
  std::filesystem::remove_all(dir);
}

} // namespace
