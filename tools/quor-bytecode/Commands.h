#ifndef QUOR_TOOLS_QUORBYTECODE_COMMANDS_H
#define QUOR_TOOLS_QUORBYTECODE_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::tool {

// Each subcommand returns the process exit status: 0 on success, 1 when the
// input is bad, 2 on a usage error.

struct WriteOptions {
  /// A path, or "-" for standard input.
  std::string input;
  /// A path, or "-" for standard output.
  std::string output;
  int64_t emitVersion = 6;
  bool elideLocations = false;
  bool elideResourceData = false;
  /// The library's default producer when not given.
  std::optional<std::string> producer;
  /// Prints the size of each section to standard error.
  bool stats = false;
};
int runWrite(const WriteOptions &options);

struct FormatOptions {
  /// A path, or "-" for standard input.
  std::string input;
};
int runFormat(const FormatOptions &options);

struct DumpOptions {
  /// A path, or "-" for standard input.
  std::string input;
  bool json = false;
  bool sectionsOnly = false;
};
int runDump(const DumpOptions &options);

struct PrintOptions {
  /// A path, or "-" for standard input.
  std::string input;
  /// A path, or "-" for standard output.
  std::string output = "-";
};
int runPrint(const PrintOptions &options);

struct VerifyOptions {
  /// Paths, "-" for standard input; at least one.
  std::vector<std::string> inputs;
};
int runVerify(const VerifyOptions &options);

} // namespace quor::tool

#endif
