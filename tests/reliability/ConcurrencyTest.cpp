#include "RandomIRCase.h"
#include "helpers/CapturedWrite.h"

#include <gtest/gtest.h>

#include <barrier>
#include <random>
#include <thread>

using namespace quor;
using namespace quor::reliability;
using namespace quor::test;

namespace {

constexpr unsigned kThreads = 8;

std::vector<uint8_t> caseBytes(unsigned index) {
  std::mt19937 rng(77 + index);
  std::vector<uint8_t> bytes(2048);
  for (uint8_t &byte : bytes)
    byte = static_cast<uint8_t>(rng());
  return bytes;
}

/// Builds case `index` in a context of its own and writes it with
/// writeBytecodeToFile.
std::vector<uint8_t> buildAndWrite(unsigned index, std::barrier<> *start = nullptr) {
  std::vector<uint8_t> bytes = caseBytes(index);
  ByteSource source(bytes);
  RandomIRCase irCase(source);
  if (start)
    start->arrive_and_wait();
  return captureWrite(irCase.getRoot(), irCase.getConfig()).bytes;
}

TEST(ConcurrencyTest, EightThreadsWriteWhatOneThreadWrites) {
  // The threads run first, so that they also race through the process's
  // first resolution of trait and interface identities.
  for (unsigned round = 0; round < 4; ++round) {
    std::vector<std::vector<uint8_t>> concurrent(kThreads);
    std::barrier<> start(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] { concurrent[t] = buildAndWrite(round * kThreads + t, &start); });
    for (std::thread &thread : threads)
      thread.join();
    for (unsigned t = 0; t < kThreads; ++t) {
      SCOPED_TRACE("round " + std::to_string(round) + ", thread " + std::to_string(t));
      EXPECT_EQ(concurrent[t], buildAndWrite(round * kThreads + t));
    }
  }
}

} // namespace
