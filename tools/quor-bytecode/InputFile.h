#ifndef QUOR_TOOLS_QUORBYTECODE_INPUTFILE_H
#define QUOR_TOOLS_QUORBYTECODE_INPUTFILE_H

#include "MappedText.h"

#include "yolt/MemoryBuffer.h"
#include "yolt/StringRef.h"
#include "yolt/function_ref.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace CLI {
class App;
} // namespace CLI

namespace quor::tool {

/// The most bytes the tool reads from one input unless --max-input-size
/// says otherwise: a bound on the memory an endless stream can take.
inline constexpr uint64_t kDefaultMaxInputSize = uint64_t(4) << 30;

/// Gives `command` the option --max-input-size, which sets the limit that
/// readInputFile applies.
void addInputSizeOption(CLI::App &command);

/// Reads the input at `path`, or standard input for "-", into memory, at
/// most the input-size limit. `acceptHead`, when given, sees the first
/// `headSize` bytes before the rest is read; if it refuses them, the buffer
/// holds only those bytes. On failure returns null with `problem` set to
/// `quor-bytecode COMMAND: error: cannot read 'PATH': REASON`.
std::unique_ptr<yolt::MemoryBuffer>
readInputFile(std::string_view command, const std::string &path, std::string &problem,
              size_t headSize = 0, yolt::function_ref<bool(yolt::StringRef)> acceptHead = nullptr);

/// Maps the input at `path` when it is a regular file within the
/// input-size limit; null otherwise (standard input, a stream, a file that
/// cannot be opened or mapped), and readInputFile then reads it and reports
/// what is wrong. A file shortened while it is mapped ends the process
/// with the same error style as readInputFile's.
std::unique_ptr<MappedText> mapInputFile(std::string_view command, const std::string &path);

} // namespace quor::tool

#endif
