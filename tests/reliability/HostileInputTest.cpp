#include "ToolRunner.h"
#include "tool/BytecodeAssembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace quor::reliability;
using namespace quor::tool::testing;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The sanitizers reserve more address space than any limit on it allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUOR_SANITIZED 1
#endif
#endif

namespace {

/// Sizes that prove linear time and memory in a release build, and that a
/// sanitized build, which neither limits memory nor runs at full speed,
/// takes a tenth of.
#ifdef QUOR_SANITIZED
constexpr int kHostileScale = 1;
#else
constexpr int kHostileScale = 10;
#endif

const char *const kModule = "\"x.op\"() {value = 7 : i32} : () -> ()\n";
const char *const kNotBytecode =
    "0: error: not a bytecode file: the magic number is not 51 55 EF 52";

/// The arguments that make `command` read `path`.
std::vector<std::string> readingArgs(const std::string &command, const std::string &path,
                                     const fs::path &dir) {
  if (command == "write")
    return {"write", path, "-o", (dir / "out.qbc").string()};
  return {command, path};
}

const char *const kTextCommands[] = {"write", "format"};
const char *const kBytecodeCommands[] = {"dump", "print", "verify"};

TEST(HostileInputTest, AnInputThatCannotBeReadIsNamedWithTheReason) {
  fs::path dir = makeScratchDir("unreadable");
  fs::path unreadable = dir / "unreadable";
  writeFile(unreadable, kModule);
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  // As root the tool runs as `nobody`, to whom the mode applies.
  const bool permissionsApply = ::geteuid() == 0 || ::access(unreadable.c_str(), R_OK) != 0;
  struct Input {
    fs::path path;
    const char *reason;
  };
  std::vector<Input> inputs = {{dir / "missing", "No such file or directory"},
                               {dir, "Is a directory"}};
  if (permissionsApply)
    inputs.push_back({unreadable, "Permission denied"});
  for (const char *command : {"write", "format", "dump", "print", "verify"}) {
    for (const Input &input : inputs) {
      SCOPED_TRACE(std::string(command) + " " + input.path.string());
      ToolRun run =
          runTool(readingArgs(command, input.path.string(), dir), ToolOptions::asUnprivileged());
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err,
                  HasSubstr(std::string("quor-bytecode ") + command + ": error: cannot read '" +
                            input.path.string() + "': " + input.reason));
      EXPECT_FALSE(fs::exists(dir / "out.qbc"));
    }
  }
}

/// Writes white space, which may begin a text, into the FIFO `path` until
/// its reader goes away.
std::thread feedEndlessWhiteSpace(const fs::path &path) {
  return std::thread([path] {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return;
    const std::string spaces(1 << 16, ' ');
    while (::write(fd, spaces.data(), spaces.size()) > 0) {
    }
    ::close(fd);
  });
}

TEST(HostileInputTest, AnEndlessStreamEndsAtTheInputLimit) {
  // The feeder learns that the tool is gone from a failed write.
  ::signal(SIGPIPE, SIG_IGN);
  fs::path dir = makeScratchDir("endless");
  const std::string limitError = "the input is larger than the limit of 1048576 bytes (raise it "
                                 "with --max-input-size)";
  for (bool fromStdin : {false, true}) {
    ToolOptions options;
#ifndef QUOR_SANITIZED
    // A tool that reads on regardless fails here rather than exhausting
    // the machine.
    options.addressSpaceLimit = rlim_t(1) << 30;
#endif
    std::string path = fromStdin ? "-" : (dir / "stream").string();
    std::string name = fromStdin ? "<stdin>" : path;
    for (const char *command : kTextCommands) {
      SCOPED_TRACE(std::string(command) + " " + path);
      fs::remove(dir / "stream");
      ASSERT_EQ(::mkfifo((dir / "stream").c_str(), 0600), 0);
      if (fromStdin)
        options.input = (dir / "stream").string();
      std::thread feeder = feedEndlessWhiteSpace(dir / "stream");
      std::vector<std::string> args = readingArgs(command, path, dir);
      args.insert(args.end(), {"--max-input-size", "1m"});
      ToolRun run = runTool(args, options);
      feeder.join();
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, HasSubstr(std::string("quor-bytecode ") + command +
                                     ": error: cannot read '" + name + "': " + limitError));
    }
  }
  EXPECT_FALSE(fs::exists(dir / "out.qbc"));
}

// Text whose first significant byte cannot begin an operation, and bytecode
// without the magic number, are refused from their first bytes, whatever
// the input limit and however long the stream.
TEST(HostileInputTest, AStreamOfZerosIsRefusedFromItsFirstBytes) {
  fs::path dir = makeScratchDir("zeros");
  for (bool fromStdin : {false, true}) {
    ToolOptions options;
#ifndef QUOR_SANITIZED
    options.addressSpaceLimit = rlim_t(1) << 30;
#endif
    if (fromStdin)
      options.input = "/dev/zero";
    std::string path = fromStdin ? "-" : "/dev/zero";
    std::string name = fromStdin ? "<stdin>" : "/dev/zero";
    for (const char *command : kTextCommands) {
      SCOPED_TRACE(std::string(command) + " " + path);
      ToolRun run = runTool(readingArgs(command, path, dir), options);
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, HasSubstr(name + ":1:1: error: unexpected byte 0x00"));
    }
    for (const char *command : kBytecodeCommands) {
      SCOPED_TRACE(std::string(command) + " " + path);
      ToolRun run = runTool(readingArgs(command, path, dir), options);
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.err, HasSubstr(name + ": offset " + kNotBytecode));
    }
  }
  EXPECT_FALSE(fs::exists(dir / "out.qbc"));
}

// Only the first significant byte decides: white space and comments of any
// length may come first, and a head of nothing else is read on.
TEST(HostileInputTest, TextIsJudgedByItsFirstSignificantByte) {
  fs::path dir = makeScratchDir("text-head");
  const std::string padding = std::string(5000, ' ') + "// " + std::string(5000, 'x') + "\n";
  struct Case {
    std::string text;
    const char *expected;
  };
  const Case cases[] = {
      {padding + kModule, nullptr},
      {"// a comment\n%0 = \"x.op\"() : () -> i32\n", nullptr},
      {"\t\r\n x", "2:2: error: expected operation name string, found identifier 'x'"},
      {"/* no */", "1:1: error: unexpected '/'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    writeFile(dir / "in.quor", c.text);
    ToolRun run = runTool({"format", (dir / "in.quor").string()});
    EXPECT_EQ(run.status, c.expected ? 1 : 0) << run.err;
    if (c.expected) {
      EXPECT_THAT(run.err, HasSubstr(c.expected));
    }
  }
}

// A million external resource groups (a tenth under the sanitizers) are formatted in linear time:
// the parse looks each group name up once, in constant time.
TEST(HostileInputTest, AMillionExternalResourceGroupsAreFormatted) {
  fs::path dir = makeScratchDir("groups");
  std::string text = "\"x.a\"() : () -> ()\nresources {\n";
  for (int i = 0; i < 100000 * kHostileScale; ++i)
    text += "  external \"g" + std::to_string(i) + "\" {}\n";
  text += "}\n";
  writeFile(dir / "in.quor", text);
  ToolRun format = runTool({"format", (dir / "in.quor").string()});
  ASSERT_EQ(format.status, 0) << format.err;
  EXPECT_TRUE(format.out == text);
}

// The densest files are dumped in memory that follows the depth of their IR,
// not its size: each of their bytes is an empty block, or a third of an
// empty operation, which a record of the IR would take 28 or 68 bytes for.
TEST(HostileInputTest, TheDensestFilesAreDumpedWithoutARecordPerOperation) {
  fs::path dir = makeScratchDir("dense");
  // The root, with one region that is not isolated.
  const Bytes root = {0x05, 0x01, 0x10, 0x01, 0x05};
  const int numBlocks = 400000 * kHostileScale, numOperations = 200000 * kHostileScale;
  const Bytes emptyBlocks =
      root + varint(numBlocks) + Bytes{0x01} + Bytes(static_cast<size_t>(numBlocks), 0x01);
  Bytes emptyOperations = root + Bytes{0x03, 0x01} + varint(numOperations, false);
  for (int i = 0; i < numOperations; ++i)
    emptyOperations.insert(emptyOperations.end(), {0x01, 0x00, 0x01});
  ToolOptions limited;
#ifndef QUOR_SANITIZED
  // A few times what the tool maps for a file of a hundred bytes, far
  // below a record per operation or block.
  limited.addressSpaceLimit = rlim_t(128) << 20;
#endif
  // The full dump prints the records that the decoding behind --sections
  // checks; one file is printed in full, to /dev/null.
  struct Dense {
    const char *name;
    const Bytes &ir;
    const char *mode;
  };
  for (const Dense &dense : {Dense{"blocks", emptyBlocks, "--sections"},
                             Dense{"operations", emptyOperations, "--sections"},
                             Dense{"operations", emptyOperations, "--hex-offsets"}}) {
    SCOPED_TRACE(std::string(dense.name) + " " + dense.mode);
    FileParts parts;
    parts.ir = dense.ir;
    Bytes bytes = assemble(parts).bytes;
    fs::path path = dir / (std::string(dense.name) + ".qbc");
    writeFile(path, std::string(bytes.begin(), bytes.end()));
    int status = waitForTool(startTool({"dump", dense.mode, path.string()}, "/dev/null",
                                       (dir / "err").string(), limited));
    EXPECT_EQ(status, 0) << readFile(dir / "err");
  }
}

TEST(HostileInputTest, ABytecodeStreamThatNeverEndsIsRefusedFromItsFirstBytes) {
  for (const char *command : kBytecodeCommands) {
    SCOPED_TRACE(command);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipe[1], "ABCDEFGH", 8), 8);
    fs::path dir = makeScratchDir("open-stream");
    ToolOptions options;
    options.input = "/proc/self/fd/" + std::to_string(pipe[0]);
    // The write end stays open: a tool that waits for the end never ends.
    pid_t pid = startTool({command, "-"}, (dir / "out").string(), (dir / "err").string(), options);
    ::close(pipe[0]);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 600 && !ended; ++waited) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(pipe[1]);
    if (!ended) {
      ::kill(pid, SIGKILL);
      waitForTool(pid);
      ADD_FAILURE() << "the tool waited for the end of the stream";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_THAT(readFile(dir / "err"), HasSubstr(std::string("<stdin>: offset ") + kNotBytecode));
  }
}

TEST(HostileInputTest, TheInputLimitHoldsToTheByte) {
  fs::path dir = makeScratchDir("limit");
  writeFile(dir / "in.quor", kModule);
  ASSERT_EQ(runTool({"write", (dir / "in.quor").string(), "-o", (dir / "in.qbc").string()}).status,
            0);
  for (const char *name : {"in.quor", "in.qbc"}) {
    const fs::path input = dir / name;
    const uintmax_t size = fs::file_size(input);
    const std::string command = input.extension() == ".quor" ? "format" : "dump";
    for (uintmax_t limit : {size, size - 1}) {
      SCOPED_TRACE(std::string(name) + " under " + std::to_string(limit));
      ToolRun run = runTool({command, input.string(), "--max-input-size", std::to_string(limit)});
      EXPECT_EQ(run.status, limit >= size ? 0 : 1) << run.err;
      if (limit < size) {
        EXPECT_THAT(run.err, HasSubstr("cannot read '" + input.string() +
                                       "': the input is larger than the limit of " +
                                       std::to_string(limit) + " bytes"));
      }
    }
  }
}

TEST(HostileInputTest, AFullStandardOutputIsAWriteError) {
  fs::path dir = makeScratchDir("full-output");
  writeFile(dir / "in.quor", kModule);
  ASSERT_EQ(runTool({"write", (dir / "in.quor").string(), "-o", (dir / "in.qbc").string()}).status,
            0);
  const std::vector<std::vector<std::string>> commands = {
      {"dump", (dir / "in.qbc").string()},
      {"dump", "--json", (dir / "in.qbc").string()},
      {"format", (dir / "in.quor").string()},
      {"print", (dir / "in.qbc").string()},
      {"write", (dir / "in.quor").string(), "-o", "-"},
  };
  for (const std::vector<std::string> &args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    int status = waitForTool(startTool(args, "/dev/full", (dir / "err").string()));
    EXPECT_EQ(status, 1);
    EXPECT_THAT(readFile(dir / "err"),
                HasSubstr("quor-bytecode " + args[0] +
                          ": error: cannot write to standard output: No space left on device"));
  }
}

TEST(HostileInputTest, RunningOutOfMemoryIsAnErrorNotACrash) {
#ifdef QUOR_SANITIZED
  GTEST_SKIP() << "the address space cannot be limited under the sanitizers";
#endif
  fs::path dir = makeScratchDir("out-of-memory");
  // About 40 MiB of text that makes a million operations: far more IR than
  // the 192 MiB the tool may map.
  std::string text = "\"builtin.module\"() ({\n";
  for (int i = 0; i < 1000000; ++i)
    text += "%v" + std::to_string(i) + " = \"x.op\"() : () -> i32\n";
  writeFile(dir / "in.quor", text + "}) : () -> ()\n");
  ToolOptions limited;
  limited.addressSpaceLimit = 192 << 20;
  for (const char *command : kTextCommands) {
    SCOPED_TRACE(command);
    ToolRun run = runTool(readingArgs(command, (dir / "in.quor").string(), dir), limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err,
                HasSubstr(std::string("quor-bytecode ") + command + ": error: out of memory"));
  }
  EXPECT_FALSE(fs::exists(dir / "out.qbc"));
}

} // namespace
