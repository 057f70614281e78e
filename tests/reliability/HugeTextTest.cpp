#include "helpers/ScratchSpace.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quor;
namespace fs = std::filesystem;

namespace {

/// Writes a module of at least `size` bytes of text without holding it in
/// memory: operations that use recent results, with attributes and
/// locations, and every 64th one holding a region with a block argument.
void writeBigModule(const fs::path &path, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  out << "\"builtin.module\"() ({\n  %v0 = \"big.seed\"() : () -> i32\n";
  std::string line;
  uint64_t written = 0;
  for (uint64_t i = 1; written < size; ++i) {
    std::string v = std::to_string(i), a = std::to_string(i - 1), b = std::to_string(i / 2);
    if (i % 64 == 0) {
      line = "  \"big.region\"(%v" + a + ") ({\n  ^bb0(%a" + v + " : i32):\n    \"big.inner\"(%a" +
             v + ", %v" + b + ") : (i32, i32) -> ()\n  }) : (i32) -> ()\n  %v" + v +
             " = \"big.seed\"() : () -> i32\n";
    } else {
      line = "  %v" + v + " = \"big.op\"(%v" + a + ", %v" + b + ") {k = " + std::to_string(i % 7) +
             " : i32, s = \"text\"} : (i32, i32) -> i32 loc(\"big.quor\":" + v + ":3)\n";
    }
    out << line;
    written += line.size();
  }
  out << "}) : () -> ()\n";
}

uint64_t statusField(const char *name) {
  std::ifstream status("/proc/self/status");
  std::string key;
  uint64_t kib = 0;
  while (status >> key) {
    if (key == name) {
      status >> kib;
      return kib << 10;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

struct ParseMemory {
  uint64_t before = 0;
  /// Resident while the parsed IR is alive.
  uint64_t withIR = 0;
  uint64_t peak = 0;
  uint64_t operations = 0;
};

/// Parses `path` in a child process and reports its memory use there.
ParseMemory measureParse(const fs::path &path) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ParseMemory memory;
    memory.before = statusField("VmRSS:");
    // Restart the peak from here.
    std::ofstream("/proc/self/clear_refs") << "5";
    QuorContext context;
    OwningOpRef<> root = parseSourceFile(path.string(), &context);
    memory.withIR = statusField("VmRSS:");
    memory.peak = statusField("VmHWM:");
    if (root)
      root->walk([&](Operation *) { ++memory.operations; });
    ssize_t sent = ::write(fds[1], &memory, sizeof memory);
    ::_exit(sent == sizeof memory ? 0 : 1);
  }
  ::close(fds[1]);
  ParseMemory memory;
  EXPECT_EQ(::read(fds[0], &memory, sizeof memory), static_cast<ssize_t>(sizeof memory));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return memory;
}

void expectParseInBoundedMemory(uint64_t size) {
  fs::path path = test::scratchPath("big-" + std::to_string(size) + ".quor");
  writeBigModule(path, size);
  uint64_t fileSize = fs::file_size(path);
  ParseMemory memory = measureParse(path);
  fs::remove(path);
  ASSERT_GT(memory.operations, size / 200);
  uint64_t ir = memory.withIR > memory.before ? memory.withIR - memory.before : 0;
  uint64_t peak = memory.peak > memory.before ? memory.peak - memory.before : 0;
  std::printf("text %llu MiB, %llu operations: IR %llu MiB, peak %llu MiB\n",
              static_cast<unsigned long long>(fileSize >> 20),
              static_cast<unsigned long long>(memory.operations),
              static_cast<unsigned long long>(ir >> 20),
              static_cast<unsigned long long>(peak >> 20));
  // Besides the IR it keeps, the parse holds the text and its own tables
  // (value names, pending references), which must not outgrow the IR.
  EXPECT_LE(peak, 2 * ir + fileSize + (64u << 20));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST(HugeTextTest, ParsesA64MiBFileInBoundedMemory) {
  // Sanitized builds parse some thirty times slower; a quarter of the text
  // shows the same proportions there.
  expectParseInBoundedMemory(kSanitized ? 16u << 20 : 64u << 20);
}

TEST(HugeTextTest, DISABLED_ParsesA1GiBFileInBoundedMemory) {
  if (!std::getenv("QUOR_HUGE_TESTS"))
    GTEST_SKIP() << "set QUOR_HUGE_TESTS=1 to parse 1 GiB of text";
  expectParseInBoundedMemory(uint64_t(1) << 30);
}

} // namespace
