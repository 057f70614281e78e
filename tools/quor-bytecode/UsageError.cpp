#include "UsageError.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace quor::tool {

std::string_view commandArgument(int argc, char **argv) {
  // The tool's own options take no value, so the first argument that is not
  // an option is the command.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--")
      return i + 1 < argc ? std::string_view(argv[i + 1]) : std::string_view();
    if (arg.empty() || arg[0] != '-' || arg == "-")
      return arg;
  }
  return {};
}

int reportUsageError(std::string_view command, std::string_view message) {
  std::string name = command.empty() ? "quor-bytecode" : "quor-bytecode " + std::string(command);
  std::cerr << name << ": error: " << message << "\nRun '" << name << " --help' for its usage.\n";
  return kUsageErrorStatus;
}

int reportParseError(std::string_view command, const CLI::ParseError &error) {
  // The library's messages are sentences ("The following argument was not
  // expected: x"); inside an error line they start in lower case.
  std::string message = error.what();
  if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
      std::islower(static_cast<unsigned char>(message[1])))
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  while (!message.empty() && (message.back() == '.' || message.back() == '\n'))
    message.pop_back();
  return reportUsageError(command, message);
}

int reportUnknownCommand(const CLI::App &app, std::string_view name) {
  std::vector<const CLI::App *> commands = app.get_subcommands({});
  size_t width = 0;
  for (const CLI::App *command : commands)
    width = std::max(width, command->get_name().size());
  std::string message = "unknown command '" + std::string(name) + "'; the commands are:";
  for (const CLI::App *command : commands)
    message += "\n  " + command->get_name() +
               std::string(width + 2 - command->get_name().size(), ' ') +
               command->get_description();
  return reportUsageError("", message);
}

} // namespace quor::tool
