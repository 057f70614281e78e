#include "InputFile.h"

#include <CLI/CLI.hpp>

namespace quor::tool {

namespace {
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

} // namespace quor::tool
