/*
 * Makes the tool's `write` command fail or be interrupted and checks that the output folder keeps
 * its listing and any earlier output its contents. expectFailedWrite handles failures that happen
 * on every run, such as bad input, a missing folder or a full file system. writeAndSignal handles
 * signals, which have to land while the temporary file exists, so its caller retries when the tool
 * finishes first. Blob sizes matter throughout: they make the output outgrow a limit or the write
 * last long enough to interrupt.
 */
#include "ToolRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>

using namespace quor::reliability;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

const char *const kPrevious = "previous contents";

/// A valid module whose file holds a blob of `blobBytes` bytes.
std::string moduleWithBlob(size_t blobBytes) {
  // The attribute and the resource entry have to use the same name, "big". The blob is spelled in
  // hex, two digits a byte, so 16 bytes append 32 characters.
  std::string text = "\"x.op\"() {a = dense_resource<big> : i8} : () -> ()\n"
                     "resources {\n  dialect \"builtin\" {\n    \"big\" = blob<1> x\"";
  text.append(blobBytes * 2, '5');
  return text + "\"\n  }\n}\n";
}

/// Runs `write` into `out`, once with no file there and once over an existing
/// one, and expects the failure to leave the folder as it was.
void expectFailedWrite(const fs::path &input, const fs::path &out, const std::string &message,
                       std::vector<std::string> extraArgs = {}, ToolOptions options = {}) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "to a new file");
    fs::path dir = out.parent_path();
    bool dirExists = fs::is_directory(dir);
    if (dirExists && existing)
      writeFile(out, kPrevious);
    // Taken after the earlier file is in place and before the tool runs, so that a leftover
    // temporary file shows up as an extra entry.
    std::vector<std::string> before = dirExists ? listDir(dir) : std::vector<std::string>();
    std::vector<std::string> args = {"write", input.string(), "-o", out.string()};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    ToolRun run = runTool(args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(message));
    // The tool must not create a missing folder. There is then nothing to list or remove either.
    if (!dirExists) {
      EXPECT_FALSE(fs::exists(dir));
      continue;
    }
    EXPECT_EQ(listDir(dir), before);
    if (existing) {
      EXPECT_EQ(readFile(out), kPrevious);
    }
    // Clears the way for the next call, which may use the same folder and starts with the case of
    // no file. Removing a file that is not there is not an error.
    fs::remove(out);
  }
}

TEST(ToolFailureAtomicityTest, BadInputLeavesTheOutputAlone) {
  fs::path dir = makeScratchDir("bad-input");
  fs::create_directories(dir / "out");
  writeFile(dir / "parse-error.quor", "\"x.op\"(%undefined) : (i32) -> ()\n");
  writeFile(dir / "good.quor", moduleWithBlob(16));
  writeFile(dir / "properties.quor", "\"x.op\"() <{level = 3 : i32}> : () -> ()\n");
  expectFailedWrite(dir / "parse-error.quor", dir / "out" / "o.qbc", "use of undefined value");
  expectFailedWrite(dir / "good.quor", dir / "out" / "o.qbc", "unsupported version requested 7",
                    {"--emit-version", "7"});
  expectFailedWrite(dir / "properties.quor", dir / "out" / "o.qbc",
                    "has properties, which version 4 cannot hold", {"--emit-version", "4"});
  expectFailedWrite(dir / "missing.quor", dir / "out" / "o.qbc", "missing.quor");
}

TEST(ToolFailureAtomicityTest, UnusableDestinationsLeaveNothingBehind) {
  fs::path dir = makeScratchDir("destinations");
  writeFile(dir / "in.quor", moduleWithBlob(64 << 10));
  expectFailedWrite(dir / "in.quor", dir / "missing" / "o.qbc", "cannot create a temporary file");

  // As root the tool runs as `nobody`, so that the folder's mode applies.
  fs::path readOnly = dir / "read-only";
  fs::create_directories(readOnly);
  // Reading and searching stay allowed for everyone, so that the refusal comes from creating a
  // file in the folder and not from reaching it.
  const fs::perms readAndSearch = fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "to a new file");
    // The round before left the folder read-only, and removing or adding an entry needs write
    // permission on the folder.
    fs::permissions(readOnly, fs::perms::all);
    fs::remove(readOnly / "o.qbc");
    if (existing)
      writeFile(readOnly / "o.qbc", kPrevious);
    fs::permissions(readOnly, readAndSearch);
    ToolRun run =
        runTool({"write", (dir / "in.quor").string(), "-o", (readOnly / "o.qbc").string()},
                ToolOptions::asUnprivileged());
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("Permission denied"));
    EXPECT_EQ(listDir(readOnly),
              existing ? std::vector<std::string>{"o.qbc"} : std::vector<std::string>{});
    if (existing) {
      EXPECT_EQ(readFile(readOnly / "o.qbc"), kPrevious);
    }
  }
  fs::permissions(readOnly, fs::perms::all);

  // Every write to this device fails as if the disk were full. It is not a regular file, so only
  // the status and the message are checked.
  ToolRun run = runTool({"write", (dir / "in.quor").string(), "-o", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("No space left on device"));

  // A file-size limit is a write error like any other.
  ToolOptions limited;
  // 16 KiB against a blob of 64 KiB, so the limit is reached partway through the output.
  limited.fileSizeLimit = 16 << 10;
  fs::create_directories(dir / "out");
  expectFailedWrite(dir / "in.quor", dir / "out" / "o.qbc", "File too large", {}, limited);
}

/// Moves this process into a mount namespace of its own, with a user
/// namespace when it lacks the privilege, so that it may mount a small file
/// system that no other process sees.
bool enterPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    // Read before entering the user namespace, where the ids stay unmapped until the maps below
    // are written.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return false;
    // Without privilege the kernel accepts a gid_map only after setgroups has been denied, so this
    // comes first.
    std::ofstream("/proc/self/setgroups") << "deny";
    // For uid 1000 the line is "0 1000 1": root inside stands for user 1000 outside, for a single
    // id.
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Keeps later mounts from propagating to other namespaces where "/" is a shared mount. The
  // process stays in the new namespace afterwards, and the tool it starts inherits it.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

TEST(ToolFailureAtomicityTest, AFullFileSystemLeavesTheExistingFile) {
  fs::path dir = makeScratchDir("full-fs");
  writeFile(dir / "in.quor", moduleWithBlob(256 << 10));
  fs::create_directories(dir / "small");
  if (!enterPrivateMountNamespace() || ::mount("tmpfs", (dir / "small").c_str(), "tmpfs",
                                               MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0)
    GTEST_SKIP() << "cannot mount a file system here";
  expectFailedWrite(dir / "in.quor", dir / "small" / "o.qbc", "No space left on device");
  ::umount2((dir / "small").c_str(), MNT_DETACH);
}

/// Starts `write` into `out` and sends `signo` the moment the temporary file
/// appears in the output's folder (watched with inotify); returns the exit
/// status, or minus the signal that ended the tool.
int writeAndSignal(const fs::path &input, const fs::path &out, int signo,
                   const ToolOptions &options = {}) {
  int watch = ::inotify_init1(IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(::inotify_add_watch(watch, out.parent_path().c_str(), IN_CREATE), 0);
  // The logs go one level above the watched folder, since creating them inside would trigger the
  // watch and change the listing.
  fs::path base = out.parent_path().parent_path();
  pid_t pid = startTool({"write", input.string(), "-o", out.string()}, (base / "stdout").string(),
                        (base / "stderr").string(), options);
  alignas(inotify_event) char buffer[4096];
  // Blocks until an entry is created; the watch was set up before the tool started, so the event
  // cannot be missed. An earlier output file does not count, as it was there before the watch.
  bool created = ::read(watch, buffer, sizeof buffer) > 0;
  ::kill(pid, signo);
  ::close(watch);
  EXPECT_TRUE(created);
  return waitForTool(pid);
}

TEST(ToolFailureAtomicityTest, ASignalWhileWritingRemovesTheTemporaryFile) {
  fs::path dir = makeScratchDir("signal");
  fs::path input = dir / "in.quor";
  writeFile(input, moduleWithBlob(8 << 20));
  fs::path outDir = dir / "out";
  fs::create_directories(outDir);
  fs::path out = outDir / "o.qbc";
  fs::path reference = dir / "reference.qbc";
  ASSERT_EQ(runTool({"write", input.string(), "-o", reference.string()}).status, 0);
  // Tells a finished write from an interrupted one when the signal arrives late, which relies on
  // equal input giving equal bytes.
  const std::string complete = readFile(reference);
  // Every signal whose default action ends the process and that can be
  // caught; SIGQUIT and SIGXCPU would also dump core.
  const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,
                         SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGRTMIN + 1};
  for (int signo : signals) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signo)) +
                   (existing ? " over an existing file" : " to a new file"));
      bool interrupted = false;
      for (int attempt = 0; attempt < 10 && !interrupted; ++attempt) {
        fs::remove(out);
        if (existing)
          writeFile(out, kPrevious);
        int status = writeAndSignal(input, out, signo);
        if (status == 0)
          continue;
        // The tool has to die of the signal itself, so SIGTERM (15) must give -15 and not an
        // ordinary exit code.
        EXPECT_EQ(status, -signo);
        // A signal that lands after the rename ends a write already done.
        if (fs::exists(out) && readFile(out) == complete)
          continue;
        interrupted = true;
        EXPECT_EQ(listDir(outDir),
                  existing ? std::vector<std::string>{"o.qbc"} : std::vector<std::string>{});
        if (existing) {
          EXPECT_EQ(readFile(out), kPrevious);
        }
      }
      // Without this the test would pass without having interrupted a single write.
      EXPECT_TRUE(interrupted) << "the write always finished before the signal";
    }
  }
}

TEST(ToolFailureAtomicityTest, AnIgnoredSignalStaysIgnoredWhileWriting) {
  fs::path dir = makeScratchDir("ignored-signal");
  fs::path input = dir / "in.quor";
  writeFile(input, moduleWithBlob(1 << 20));
  fs::create_directories(dir / "out");
  fs::path out = dir / "out" / "o.qbc";
  ToolOptions nohup;
  // An ignored signal stays ignored across exec, so a tool that installed its own handler
  // regardless would be ended by SIGHUP here.
  nohup.ignoredSignals = {SIGHUP};
  EXPECT_EQ(writeAndSignal(input, out, SIGHUP, nohup), 0);
  EXPECT_EQ(runTool({"write", input.string(), "-o", (dir / "again.qbc").string()}).status, 0);
  EXPECT_EQ(readFile(out), readFile(dir / "again.qbc"));
  EXPECT_EQ(listDir(dir / "out"), std::vector<std::string>{"o.qbc"});
}

} // namespace
