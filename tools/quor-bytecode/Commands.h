#ifndef QUOR_TOOLS_QUORBYTECODE_COMMANDS_H
#define QUOR_TOOLS_QUORBYTECODE_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::tool {

// Each subcommand returns the process exit status: 0 on success, 1 when an
// input is bad or an output cannot be written, 2 on a usage error. Paths
// are "-" for standard input or output.

struct WriteOptions {
  std::string input;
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
  /// One input, unless `inPlace` or `check` is set.
  std::vector<std::string> inputs;
  std::string output = "-";
  /// Rewrites each input with its canonical form.
  bool inPlace = false;
  /// Writes nothing; fails naming each input that is not in canonical form.
  bool check = false;
};
int runFormat(const FormatOptions &options);

struct DumpOptions {
  /// At least one.
  std::vector<std::string> inputs;
  bool json = false;
  bool sectionsOnly = false;
  /// Every field of the file with its offset, bytes, name and value.
  bool annotate = false;
  /// Offsets in the text output and in error messages as 0x-prefixed hex.
  bool hexOffsets = false;
};
int runDump(const DumpOptions &options);

struct PrintOptions {
  std::string input;
  std::string output = "-";
};
int runPrint(const PrintOptions &options);

struct VerifyOptions {
  /// At least one.
  std::vector<std::string> inputs;
};
int runVerify(const VerifyOptions &options);

} // namespace quor::tool

#endif
