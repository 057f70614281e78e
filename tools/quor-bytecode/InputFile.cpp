/*
 * Opens the tool's inputs in one of two ways, both bound by a size limit that the command line can
 * change. Mapping is an attempt that returns null without a message, after which the caller falls
 * back on reading, and reading is where a failure gets its error text.
 */
#include "InputFile.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::tool {

namespace {
// The option writes straight into this variable, so the command line must be parsed before an
// input is opened.
uint64_t maxInputSize = kDefaultMaxInputSize;
} // namespace

void addInputSizeOption(CLI::App &command) {
  command
      .add_option("--max-input-size", maxInputSize,
                  "Refuse an input larger than this many bytes (k, m, g: powers of 1024)")
      ->transform(CLI::AsSizeValue(false).description(""))
      ->type_name("SIZE")
      ->default_str("4g");
}

std::unique_ptr<yolt::MemoryBuffer>
readInputFile(std::string_view command, const std::string &path, std::string &problem,
              size_t headSize, yolt::function_ref<bool(yolt::StringRef)> acceptHead) {
  yolt::FileReadOptions options;
  options.MaxSize = maxInputSize;
  options.LimitAdvice = " (raise it with --max-input-size)";
  options.HeadSize = headSize;
  options.AcceptHead = acceptHead;
  std::string error;
  std::unique_ptr<yolt::MemoryBuffer> buffer = yolt::MemoryBuffer::getFile(path, error, options);
  if (!buffer)
    problem = "quor-bytecode " + std::string(command) + ": error: " + error;
  return buffer;
}

std::unique_ptr<MappedText> mapInputFile(std::string_view command, const std::string &path) {
  if (path == "-")
    return nullptr;
  // Only a regular file is opened here: opening a FIFO would take the
  // writer's side of it, and the reading that follows would wait for a
  // writer that is gone.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
    return nullptr;
  // The path may name something else by now, so O_NONBLOCK keeps the open from waiting on a FIFO
  // that took the file's place. A signal can interrupt the call, which is then repeated.
  int fd;
  do
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return nullptr;
  std::unique_ptr<MappedText> text;
  // Type and size are taken again from the descriptor, which can no longer change to another file.
  // An empty file stays unmapped, and the size is known to be positive before its cast to
  // unsigned.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      static_cast<uint64_t>(status.st_size) <= maxInputSize)
    text = MappedText::map(fd, static_cast<size_t>(status.st_size),
                           "quor-bytecode " + std::string(command) + ": error: cannot read '" +
                               path + "': the file was shortened while it was read\n");
  ::close(fd);
  return text;
}

} // namespace quor::tool
