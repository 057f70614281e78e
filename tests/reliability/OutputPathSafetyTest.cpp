/*
 * Runs the tool's write command on many kinds of output path and checks what is left on disk. Each
 * test makes a Scratch, whose constructor writes the module once to learn the expected bytes, then
 * prepares an open descriptor, an existing file, a long name or a link and compares content, mode,
 * owner or folder listing afterwards. Where a write must be refused, the tests also check that no
 * extra file stays behind.
 */
#include "ToolRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quor::reliability;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

const char *const kModule = "\"x.op\"() {value = 7 : i32} : () -> ()\n";

/// A scratch folder with the module as `in.quor`, and the bytes that
/// writing it gives.
struct Scratch {
  // The reference file is removed once its bytes are read, so a later listDir shows in.quor and
  // whatever the test itself leaves there.
  explicit Scratch(const std::string &name) : dir(makeScratchDir(name)), input(dir / "in.quor") {
    writeFile(input, kModule);
    fs::path reference = dir / "reference.qbc";
    ToolRun run = runTool({"write", input.string(), "-o", reference.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    bytes = readFile(reference);
    fs::remove(reference);
  }

  /// Runs `write` into `output`, standard output and error appended to
  /// the files given.
  int write(const std::string &output, const fs::path &stdoutPath, const fs::path &stderrPath,
            ToolOptions options = {}) const {
    // Set whatever the caller passes: the descriptor test puts earlier text in the log and expects
    // it to survive, and a stream opened with truncation would erase it before the tool starts.
    options.appendOutput = true;
    return waitForTool(startTool({"write", input.string(), "-o", output}, stdoutPath.string(),
                                 stderrPath.string(), options));
  }

  fs::path dir;
  fs::path input;
  std::string bytes;
};

mode_t modeOf(const fs::path &path) {
  // lstat reports on a link itself, not on its target. The mask keeps the permission bits with
  // setuid, setgid and sticky, and drops the file type.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(OutputPathSafetyTest, AnOpenDescriptorIsWrittenThroughNotReplaced) {
  Scratch scratch("descriptors");
  const fs::path log = scratch.dir / "app.log";
  const fs::path other = scratch.dir / "other.log";
  struct Case {
    std::string output;
    bool throughStderr;
  };
  // log.string() is the ordinary path of the file standard output is already open on; it too must
  // be appended to, not replaced.
  const Case cases[] = {
      {"/dev/stdout", false}, {"/proc/self/fd/1", false}, {"/dev/fd/1", false},
      {log.string(), false},  {"/dev/stderr", true},      {"/proc/self/fd/2", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.output);
    writeFile(log, "earlier\n");
    writeFile(other, "");
    // The stream not under test goes to the other file, which must stay empty, so a stray message
    // fails the case.
    const fs::path &stdoutPath = c.throughStderr ? other : log;
    const fs::path &stderrPath = c.throughStderr ? log : other;
    EXPECT_EQ(scratch.write(c.output, stdoutPath, stderrPath), 0) << readFile(other);
    EXPECT_EQ(readFile(log), "earlier\n" + scratch.bytes);
    EXPECT_EQ(readFile(other), "");
  }
}

TEST(OutputPathSafetyTest, AReplacedFileKeepsItsModeAndANewFileFollowsTheUmask) {
  Scratch scratch("modes");
  const fs::path out = scratch.dir / "out.qbc";
  // None of these is 0644, which a new file gets under the common umask 022, so a file recreated
  // with default permissions would show.
  for (mode_t mode : {0600, 0640, 0755, 0604}) {
    SCOPED_TRACE(mode);
    writeFile(out, "previous");
    fs::permissions(out, static_cast<fs::perms>(mode));
    EXPECT_EQ(runTool({"write", scratch.input.string(), "-o", out.string()}).status, 0);
    EXPECT_EQ(readFile(out), scratch.bytes);
    EXPECT_EQ(modeOf(out), mode);
  }
  fs::remove(out);
  // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the new file must have 0666 & ~022 = 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(runTool({"write", scratch.input.string(), "-o", out.string()}).status, 0);
  EXPECT_EQ(modeOf(out), 0666 & ~mask);
}

TEST(OutputPathSafetyTest, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  Scratch scratch("owner");
  const fs::path out = scratch.dir / "out.qbc";
  writeFile(out, "previous");
  ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
  // The mode is set after the owner because chown may clear the setuid and setgid bits, and 06750
  // has both.
  ASSERT_EQ(::chmod(out.c_str(), 06750), 0);
  EXPECT_EQ(runTool({"write", scratch.input.string(), "-o", out.string()}).status, 0);
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 06750u);
  EXPECT_EQ(readFile(out), scratch.bytes);
}

TEST(OutputPathSafetyTest, AReadOnlyFileIsRefusedAsTheShellRefusesIt) {
  Scratch scratch("read-only");
  const fs::path out = scratch.dir / "out.qbc";
  writeFile(out, "previous");
  // The file belongs to the user the tool runs as, so the refusal comes from the missing write bit
  // in 0444, not from foreign ownership.
  ASSERT_EQ(::chown(out.c_str(), unprivilegedUser(), unprivilegedGroup()), 0);
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  ToolRun run =
      runTool({"write", scratch.input.string(), "-o", out.string()}, ToolOptions::asUnprivileged());
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write '" + out.string() + "': Permission denied"));
  EXPECT_EQ(readFile(out), "previous");
  EXPECT_EQ(modeOf(out), 0444u);
  EXPECT_EQ(listDir(scratch.dir), (std::vector<std::string>{"in.quor", "out.qbc"}));
}

TEST(OutputPathSafetyTest, ANameAsLongAsTheFileSystemAllowsIsWritten) {
  Scratch scratch("long-name");
  for (size_t length : {245, 255}) {
    SCOPED_TRACE(length);
    // The four bytes of .qbc count towards the length: 251 + 4 makes 255, the usual Linux limit
    // for one name, which leaves no room for a longer temporary name.
    const std::string name = std::string(length - 4, 'n') + ".qbc";
    for (bool existing : {false, true}) {
      if (existing)
        writeFile(scratch.dir / name, "previous");
      ToolRun run = runTool({"write", scratch.input.string(), "-o", (scratch.dir / name).string()});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(readFile(scratch.dir / name), scratch.bytes);
    }
    EXPECT_EQ(listDir(scratch.dir), (std::vector<std::string>{"in.quor", name}));
    fs::remove(scratch.dir / name);
  }
}

TEST(OutputPathSafetyTest, SymbolicLinksAreFollowedAsTheShellFollowsThem) {
  Scratch scratch("links");
  const fs::path dir = scratch.dir;
  fs::create_directories(dir / "sub");

  // A dangling link gets its target created; a relative target counts from
  // the link's folder.
  fs::create_symlink("sub/target.qbc", dir / "dangling");
  EXPECT_EQ(runTool({"write", scratch.input.string(), "-o", (dir / "dangling").string()}).status,
            0);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(readFile(dir / "sub" / "target.qbc"), scratch.bytes);

  // A chain of links to an existing file replaces the file and keeps the links.
  writeFile(dir / "sub" / "target.qbc", "previous");
  // Seen from sub, ../dangling is the link in the parent folder, which leads on to sub/target.qbc,
  // so two links must be resolved, each relative to its own folder.
  fs::create_symlink("../dangling", dir / "sub" / "chain");
  EXPECT_EQ(
      runTool({"write", scratch.input.string(), "-o", (dir / "sub" / "chain").string()}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir / "sub" / "chain"));
  EXPECT_EQ(readFile(dir / "sub" / "target.qbc"), scratch.bytes);

  // A loop is an error, and nothing is created.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  std::vector<std::string> before = listDir(dir);
  ToolRun run = runTool({"write", scratch.input.string(), "-o", (dir / "loop-a").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write '" + (dir / "loop-a").string() +
                                 "': Too many levels of symbolic links"));
  EXPECT_EQ(listDir(dir), before);
  EXPECT_EQ(listDir(dir / "sub"), (std::vector<std::string>{"chain", "target.qbc"}));
}

} // namespace
