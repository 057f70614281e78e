#ifndef QUOR_TOOLS_QUORBYTECODE_OUTPUTFILE_H
#define QUOR_TOOLS_QUORBYTECODE_OUTPUTFILE_H

#include "yolt/function_ref.h"
#include "yolt/raw_ostream.h"

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace quor::tool {

/// Writes `bytes` to `output`, as the shell's `>` would reach it, without
/// ever losing data through the path:
///
/// - "-", and any path that names one of the process's open descriptors
///   (/dev/stdout, /dev/stderr, /proc/self/fd/N, /dev/fd/N, or a file that
///   standard input, output or error is open on), is written through that
///   descriptor, so `-o /dev/stdout >> log` appends to the log;
/// - a device, a pipe, or anything else that is not a regular file reached
///   by its own name, is written in place as a stream;
/// - a regular file is written through a temporary file in its folder that
///   is renamed over it, so that a failure or a signal leaves any existing
///   file untouched. The new file keeps the mode of the one it replaces
///   (and its owner and group, where the process may set them; set-ID bits
///   go with an owner or group that cannot be kept), and a new one gets
///   0666 less the umask. A file the process may not write is refused, as
///   `>` refuses it. Symbolic links are followed: a dangling link gets its
///   target created, a loop is an error.
///
/// Failures are reported on standard error as
/// `quor-bytecode COMMAND: error: ...`.
bool writeOutputFile(std::string_view command, const std::string &output, std::string_view bytes);

/// Writes what `produce` writes to its stream to `output` as the overload
/// above writes its bytes, through a small buffer rather than all held in
/// memory. The destination is reached at the first byte, so a `produce`
/// that fails (returns false) before writing leaves it as it was; a regular
/// file is still replaced only once the output is complete. A failure of
/// `produce` is for it to report.
bool writeOutputFile(std::string_view command, const std::string &output,
                     yolt::function_ref<bool(yolt::raw_ostream &)> produce);

/// Standard output as a stream, for output too large to build in memory
/// first. It remembers why a write failed, and writes nothing after that.
class StandardOutputStream : public std::ostream {
public:
  StandardOutputStream() : std::ostream(&buffer) {}

  /// Flushes what is buffered; when a write failed, reports
  /// `quor-bytecode COMMAND: error: cannot write to standard output: REASON`
  /// (without COMMAND when it is empty) and returns false.
  bool finish(std::string_view command);

private:
  class Buffer : public std::streambuf {
  public:
    Buffer() { setp(storage, storage + sizeof storage); }
    int getError() const { return error; }

  protected:
    int overflow(int c) override;
    int sync() override;

  private:
    bool flushBuffer();

    char storage[64 << 10];
    int error = 0;
  };

  Buffer buffer;
};

} // namespace quor::tool

#endif
