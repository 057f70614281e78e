#include "OutputFile.h"

#include "TemporaryFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <linux/magic.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace quor::tool {

namespace {

/// Links followed before a path counts as a loop, as the kernel counts.
constexpr int kMaxLinkHops = 40;

void reportError(std::string_view command, const std::string &message) {
  std::cerr << "quor-bytecode" << (command.empty() ? "" : " ") << command << ": error: " << message
            << "\n";
}

std::string describeErrno(int error) { return std::strerror(error); }

/// Writes all of `bytes` to `fd`, retrying interrupted and partial writes;
/// returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  const char *data = bytes.data();
  size_t left = bytes.size();
  while (left) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  return 0;
}

/// Ignores SIGXFSZ for its lifetime, so that a write past a file-size limit
/// fails with EFBIG, an ordinary write error, instead of ending the process.
class FileSizeSignalIgnored {
public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previous);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous, nullptr); }

private:
  struct sigaction previous {};
};

std::string folderOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isWritableDescriptor(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

/// Standard output, error or input, when open for writing on the file that
/// `info` describes; -1 otherwise.
int standardDescriptorOn(const struct stat &info) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
    struct stat open {};
    if (isWritableDescriptor(fd) && ::fstat(fd, &open) == 0 && sameFile(open, info))
      return fd;
  }
  return -1;
}

/// Whether `folder` is this process's own descriptor folder (/proc/self/fd,
/// also reached as /dev/fd or /proc/PID/fd).
bool isOwnDescriptorFolder(const std::string &folder) {
  struct stat own {};
  struct stat info {};
  return ::stat("/proc/self/fd", &own) == 0 && ::stat(folder.c_str(), &info) == 0 &&
         sameFile(own, info);
}

/// The descriptor that an entry of this process's descriptor folder names.
int descriptorNamedBy(const std::string &path) {
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos)
    return -1;
  return std::stoi(name);
}

/// Where the bytes for an output go.
struct Destination {
  enum Kind {
    /// An open descriptor of the process, written as it stands.
    Descriptor,
    /// Opened and written in place.
    Stream,
    /// A regular file, replaced through a temporary file.
    Replace,
    /// A new regular file, created through a temporary file.
    Create,
  };
  Kind kind = Create;
  int fd = -1;
  /// The file to open, replace or create, links followed.
  std::string path;
  /// The file being replaced.
  struct stat existing {};
};

/// Follows `output` as opening it would; returns 0 or an errno.
int resolveOutput(const std::string &output, Destination &destination) {
  std::string current = output;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT)
        return errno;
      if (isOwnDescriptorFolder(folderOf(current)))
        return EBADF;
      destination.kind = Destination::Create;
      destination.path = current;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      if (S_ISDIR(info.st_mode))
        return EISDIR;
      destination.path = current;
      if (int fd = standardDescriptorOn(info); fd >= 0) {
        destination.kind = Destination::Descriptor;
        destination.fd = fd;
      } else if (S_ISREG(info.st_mode)) {
        destination.kind = Destination::Replace;
        destination.existing = info;
      } else {
        destination.kind = Destination::Stream;
      }
      return 0;
    }
    if (hops == kMaxLinkHops)
      return ELOOP;
    // The links of /proc lead to open files, which may have no name (pipes,
    // sockets, deleted files) or a name that is not how they are reached.
    std::string folder = folderOf(current);
    struct statfs fileSystem {};
    if (::statfs(folder.empty() ? "." : folder.c_str(), &fileSystem) == 0 &&
        fileSystem.f_type == PROC_SUPER_MAGIC) {
      destination.path = current;
      destination.kind = Destination::Stream;
      int fd = isOwnDescriptorFolder(folder) ? descriptorNamedBy(current) : -1;
      struct stat target {};
      if (fd < 0 && ::stat(current.c_str(), &target) == 0)
        fd = standardDescriptorOn(target);
      if (fd >= 0 && isWritableDescriptor(fd)) {
        destination.kind = Destination::Descriptor;
        destination.fd = fd;
      }
      return 0;
    }
    std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    ssize_t length = ::readlink(current.c_str(), text.data(), text.size());
    if (length < 0)
      return errno;
    if (length == 0)
      return ENOENT;
    std::string link(text.data(), static_cast<size_t>(length));
    current = link.front() == '/' || folder.empty() ? link : folder + "/" + link;
  }
}

/// Gives the temporary file the owner, group and mode of the file it will
/// replace, as far as the process may; returns 0 or an errno.
int keepAttributes(int fd, const struct stat &existing) {
  mode_t mode = existing.st_mode & 07777;
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    mode &= ~S_ISUID;
    if (::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0)
      mode &= ~S_ISGID;
  }
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

/// The stream that an output goes through on its way to the destination.
/// The destination is resolved and opened at the first byte that reaches
/// it (or at finish, for an output of no bytes), so that a producer that
/// fails before writing anything leaves every destination as it was. The
/// first failure is kept and reported by finish; later bytes are dropped.
class DestinationStream final : public yolt::raw_ostream {
public:
  DestinationStream(std::string_view command, const std::string &output)
      : command(command), output(output) {}
  /// Drops what is buffered: only finish completes the output.
  ~DestinationStream() override {
    if (destination.kind == Destination::Stream && fd >= 0)
      ::close(fd);
  }

  /// Writes out what is buffered and completes the output: a temporary file
  /// is renamed over the destination, an opened stream is closed. Reports
  /// the first failure and returns false.
  bool finish() {
    flush();
    if (!opened)
      open();
    if (problem.empty()) {
      if (destination.kind == Destination::Replace || destination.kind == Destination::Create) {
        if (int error = temp.commit(destination.path))
          fail("cannot write '" + output + "': " + describeErrno(error));
      } else if (destination.kind == Destination::Stream) {
        int closed = ::close(fd);
        fd = -1;
        if (closed != 0)
          fail("cannot write '" + output + "': " + describeErrno(errno));
      }
    }
    if (problem.empty())
      return true;
    reportError(command, problem);
    return false;
  }

protected:
  void write_impl(const char *ptr, size_t size) override {
    pos += size;
    if (!opened)
      open();
    if (!problem.empty())
      return;
    if (int error = writeAll(fd, std::string_view(ptr, size)))
      fail(output == "-" ? "cannot write to standard output: " + describeErrno(error)
                         : "cannot write '" + output + "': " + describeErrno(error));
  }
  uint64_t current_pos() const override { return pos; }
  /// Large enough that the system sees few writes, small next to an output
  /// worth streaming.
  size_t preferred_buffer_size() const override { return 256 << 10; }

private:
  void fail(std::string message) {
    if (problem.empty())
      problem = std::move(message);
  }

  /// Resolves the destination and gets a descriptor to write to.
  void open() {
    opened = true;
    if (output == "-") {
      destination.kind = Destination::Descriptor;
      fd = STDOUT_FILENO;
      return;
    }
    if (int error = resolveOutput(output, destination)) {
      fail("cannot write '" + output +
           "': " + (error == EISDIR ? "it is a directory" : describeErrno(error)));
      return;
    }
    switch (destination.kind) {
    case Destination::Descriptor:
      fd = destination.fd;
      return;
    case Destination::Stream:
      do
        fd = ::open(destination.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
      while (fd < 0 && errno == EINTR);
      if (fd < 0)
        fail("cannot open '" + output + "': " + describeErrno(errno));
      return;
    case Destination::Replace:
    case Destination::Create:
      openTemporaryFile();
      return;
    }
  }

  void openTemporaryFile() {
    if (destination.kind == Destination::Replace &&
        ::faccessat(AT_FDCWD, destination.path.c_str(), W_OK, AT_EACCESS) != 0) {
      fail("cannot write '" + output + "': " + describeErrno(errno));
      return;
    }
    if (int error = temp.create(folderOf(destination.path))) {
      fail("cannot create a temporary file next to '" + output + "': " + describeErrno(error));
      return;
    }
    fd = temp.getFD();
    int error = destination.kind == Destination::Replace
                    ? keepAttributes(fd, destination.existing)
                    : (::fchmod(fd, newFileMode()) == 0 ? 0 : errno);
    if (error)
      fail("cannot write '" + output + "': " + describeErrno(error));
  }

  std::string_view command;
  const std::string &output;
  Destination destination;
  TemporaryFile temp;
  int fd = -1;
  bool opened = false;
  uint64_t pos = 0;
  std::string problem;
};

} // namespace

int StandardOutputStream::Buffer::overflow(int c) {
  if (!flushBuffer())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int StandardOutputStream::Buffer::sync() { return flushBuffer() ? 0 : -1; }

bool StandardOutputStream::Buffer::flushBuffer() {
  if (!error)
    error =
        writeAll(STDOUT_FILENO, std::string_view(pbase(), static_cast<size_t>(pptr() - pbase())));
  setp(storage, storage + sizeof storage);
  return !error;
}

bool StandardOutputStream::finish(std::string_view command) {
  flush();
  if (int error = buffer.getError()) {
    reportError(command, "cannot write to standard output: " + describeErrno(error));
    return false;
  }
  return true;
}

bool writeOutputFile(std::string_view command, const std::string &output,
                     yolt::function_ref<bool(yolt::raw_ostream &)> produce) {
  FileSizeSignalIgnored fileSizeSignalIgnored;
  DestinationStream os(command, output);
  return produce(os) && os.finish();
}

bool writeOutputFile(std::string_view command, const std::string &output, std::string_view bytes) {
  return writeOutputFile(command, output, [&](yolt::raw_ostream &os) {
    os << bytes;
    return true;
  });
}

} // namespace quor::tool
