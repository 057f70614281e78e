#ifndef QUOR_TOOLS_QUORBYTECODE_USAGEERROR_H
#define QUOR_TOOLS_QUORBYTECODE_USAGEERROR_H

#include <string>
#include <string_view>

namespace CLI {
class App;
class ParseError;
} // namespace CLI

namespace quor::tool {

/// Usage errors print `quor-bytecode COMMAND: error: MESSAGE` (without the
/// command when none was named) and a line that tells where the usage is,
/// on standard error, and exit with status 2.
inline constexpr int kUsageErrorStatus = 2;

/// The command that `argv` names: its first argument that is not an
/// option, or empty when there is none.
std::string_view commandArgument(int argc, char **argv);

/// Reports `message` as a usage error of `command` (empty for the tool
/// itself) and returns kUsageErrorStatus.
int reportUsageError(std::string_view command, std::string_view message);

/// Reports a parse error of the command-line library in the tool's style.
int reportParseError(std::string_view command, const CLI::ParseError &error);

/// Reports that `name` is not a command, with the list of commands.
int reportUnknownCommand(const CLI::App &app, std::string_view name);

} // namespace quor::tool

#endif
