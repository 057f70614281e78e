/*
 * Defines the command line and runs the one command that it names. Each command has an options
 * struct that CLI11 fills during parsing, so the structs are bound first and read only after
 * app.parse. An unknown command is reported before the parser runs; after parsing, help is
 * answered, the plugins are loaded, and the run function of the chosen command gets its struct and
 * returns the exit status.
 */
#include "Commands.h"
#include "DialectPlugins.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ToolVersion.h"
#include "UsageError.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <new>

using namespace quor::tool;

namespace {

// The exit statuses promised here have to agree with kUsageErrorStatus and with the values that
// main and the run functions return.
constexpr const char *kFooter =
    "Every command but help also takes --load-dialect-plugin LIB.so, any number of times: a\n"
    "shared library whose quorRegisterDialects function loads dialects, so that their\n"
    "attributes, types, operations and resources are parsed, written and read by their\n"
    "own code.\n"
    "\n"
    "Exit status: 0 on success, 1 when an input is malformed or unreadable or an output\n"
    "cannot be written, 2 on a usage error. Errors go to standard error as\n"
    "'FILE:LINE:COLUMN: error: ...' in text, 'FILE: offset N: error: ...' in bytecode,\n"
    "and 'quor-bytecode COMMAND: error: ...' otherwise.\n"
    "\n"
    "Run 'quor-bytecode help COMMAND' for the options of a command.";

/// The command of `app` named `name`, or null.
CLI::App *findCommand(CLI::App &app, std::string_view name) {
  // The empty filter makes CLI11 list every command defined; the overload without an argument
  // lists only those found by parsing, and this function is also called before that.
  for (CLI::App *command : app.get_subcommands({}))
    if (command->get_name() == name)
      return command;
  return nullptr;
}

/// Prints a usage or version text on standard output; a failed write is
/// reported as the commands report theirs, and the status is 1.
int printText(std::string_view command, const std::string &text) {
  StandardOutputStream out;
  out << text;
  return out.finish(command) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app("Writes, reads, checks, inspects and formats Quor bytecode files.", "quor-bytecode");
  app.set_version_flag("--version", versionText());
  app.footer(kFooter);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  // Zero commands are allowed here so that a missing one reaches the check after parsing, which
  // words the error in the tool's own style.
  app.require_subcommand(0, 1);

  WriteOptions write;
  CLI::App *writeCommand =
      app.add_subcommand("write", "Parse textual IR and write it as a bytecode file.");
  writeCommand->add_option("IN", write.input, "Textual IR file, or - for standard input")
      ->required();
  writeCommand->add_option("-o,--output", write.output, "Bytecode file, or - for standard output")
      ->required();
  // The default shown in the help is taken from the struct, so it is set in one place.
  writeCommand->add_option("--emit-version", write.emitVersion, "Format version to write (0 to 6)")
      ->capture_default_str();
  writeCommand->add_flag("--elide-locations", write.elideLocations,
                         "Write every location as the unknown location");
  writeCommand->add_flag("--elide-resource-data", write.elideResourceData,
                         "List resources without their data");
  // When the option is not given, the field stays without a value and runWrite takes the writer's
  // default producer.
  writeCommand->add_option("--producer", write.producer, "Producer text for the file header");
  writeCommand->add_flag("--stats", write.stats, "Print the size of each section");
  writeCommand->footer("A file is replaced only once the new one is complete: a failed write "
                       "leaves the output as it was.");

  DumpOptions dump;
  CLI::App *dumpCommand = app.add_subcommand(
      "dump", "Decode bytecode files, checking every field, and print what they hold.");
  dumpCommand->add_option("FILE", dump.inputs, "Bytecode files, or - for standard input")
      ->required();
  CLI::Option *json = dumpCommand->add_flag(
      "--json", dump.json,
      "Print one JSON document per file, whose entries refer to other tables by index "
      "(see docs/json.md)");
  CLI::Option *sections =
      dumpCommand->add_flag("--sections", dump.sectionsOnly,
                            "Print only the section table, read from the section frames alone");
  // CLI11 records an exclusion on both options, so each pair is stated once. --json and --sections
  // do not exclude each other.
  dumpCommand
      ->add_flag("--annotate", dump.annotate,
                 "Print every field in file order, one line each: its offset, its bytes in hex "
                 "and its name and value, so that a diff of two files names the fields that "
                 "differ")
      ->excludes(json)
      ->excludes(sections);
  // Only --json rules this out; it combines with --sections and with --annotate.
  dumpCommand
      ->add_flag("--hex-offsets", dump.hexOffsets,
                 "Print offsets as hex (0x3B) rather than decimal, in the text and in errors")
      ->excludes(json);
  dumpCommand->footer("Several files are dumped one after another, each after a line with its "
                      "name; a bad file is reported and the others are still dumped.");

  FormatOptions format;
  CLI::App *formatCommand =
      app.add_subcommand("format", "Parse textual IR and print it in canonical form.");
  formatCommand
      ->add_option("IN", format.inputs,
                   "Textual IR file, or - for standard input; several with -i or --check")
      ->required();
  CLI::Option *formatOutput =
      formatCommand->add_option("-o,--output", format.output, "Text file, or - for standard output")
          ->capture_default_str();
  CLI::Option *inPlace = formatCommand->add_flag(
      "-i,--in-place", format.inPlace,
      "Rewrite each input in canonical form, through a temporary file as write does");
  formatCommand
      ->add_flag("--check", format.check,
                 "Write nothing; exit with status 1, naming each input not in canonical form")
      ->excludes(inPlace)
      ->excludes(formatOutput);
  // With the two exclusions on --check this covers all three pairs, so at most one of --in-place,
  // --check and --output can be given.
  inPlace->excludes(formatOutput);
  formatCommand->footer("The canonical form drops comments, numbers values (%0, %1, ...) and "
                        "blocks (^bb0, ...) in order, and sorts attribute dictionaries.");

  PrintOptions print;
  CLI::App *printCommand = app.add_subcommand(
      "print", "Read a bytecode file and print its IR in canonical form, as format does.");
  printCommand->add_option("FILE", print.input, "Bytecode file, or - for standard input")
      ->required();
  printCommand->add_option("-o,--output", print.output, "Text file, or - for standard output")
      ->capture_default_str();
  printCommand->footer("The uselists and resources trailers follow the IR when it needs them.");

  VerifyOptions verify;
  CLI::App *verifyCommand = app.add_subcommand(
      "verify", "Read each bytecode file in full; report one line per bad file.");
  verifyCommand->add_option("FILE", verify.inputs, "Bytecode files, or - for standard input")
      ->required();
  verifyCommand->footer("A good file prints nothing, a bad one 'FILE: offset N: error: ...'; the "
                        "exit status is 0 only when every file is good.");

  // One list serves all five commands: at most one of them can be named in a run, so their plugins
  // cannot mix.
  std::vector<std::string> plugins;
  for (CLI::App *command :
       {writeCommand, dumpCommand, formatCommand, printCommand, verifyCommand}) {
    // Each use of the option takes one value. Otherwise an option bound to a vector would go on
    // taking words, and in `dump --load-dialect-plugin a.so x.bc` the input file would be read as
    // a second plugin.
    command->group("Commands")
        ->add_option("--load-dialect-plugin", plugins,
                     "Load the dialects of this shared library (any number of times)")
        ->type_name("LIB")
        ->allow_extra_args(false);
    addInputSizeOption(*command);
  }

  std::string helpTopic;
  // Defined after the loop because it takes neither plugins nor the input size option: it returns
  // before anything is loaded or read.
  CLI::App *helpCommand =
      app.add_subcommand("help", "Print the usage of the tool, or of one command.");
  helpCommand->group("Commands");
  helpCommand->footer("");
  helpCommand->add_option("COMMAND", helpTopic, "The command");

  // A call without arguments is a usage error, so the usage goes to standard error, while help
  // that was asked for goes to standard output.
  if (argc < 2) {
    std::cerr << app.help();
    return kUsageErrorStatus;
  }
  std::string command(commandArgument(argc, argv));
  // Tested before parsing, so that a mistyped name such as `verfy` is answered with the list of
  // commands and not with the parser's message about an unexpected argument.
  if (!command.empty() && !findCommand(app, command))
    return reportUnknownCommand(app, command);
  // CLI::Success derives from CLI::ParseError, so its handler has to come first; in the other
  // order --help and --version would be reported as usage errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success &request) {
    // --help and --version.
    StandardOutputStream out;
    // The value that exit() returns is dropped, because the status depends on whether the text
    // could be written.
    app.exit(request, out);
    return out.finish(command) ? 0 : 1;
  } catch (const CLI::ParseError &error) {
    // The library's own exit codes are not used: every parse error ends with status 2.
    return reportParseError(command, error);
  }

  if (helpCommand->parsed()) {
    if (helpTopic.empty()) {
      // App::help would describe the selected command, help itself.
      return printText(command,
                       app.get_formatter()->make_help(&app, "", CLI::AppFormatMode::Normal));
    }
    // The parser takes any word as the topic, so the name is looked up here and a wrong one gets
    // the same answer as an unknown command.
    CLI::App *topic = findCommand(app, helpTopic);
    if (!topic)
      return reportUnknownCommand(app, helpTopic);
    // The argument goes before the command's name in the usage line, which then shows the full
    // call.
    return printText(command, topic->help("quor-bytecode"));
  }
  if (command.empty())
    return reportUsageError("", "no command given");

  std::string problem;
  // This has to come before the commands run: they create their contexts themselves, and
  // setUpContext registers the dialects of the plugins loaded by then.
  if (!loadDialectPlugins(command, plugins, problem)) {
    std::cerr << problem << '\n';
    return 1;
  }
  try {
    if (writeCommand->parsed())
      return runWrite(write);
    if (dumpCommand->parsed())
      return runDump(dump);
    if (printCommand->parsed())
      return runPrint(print);
    if (verifyCommand->parsed())
      return runVerify(verify);
    // Help has returned and a missing command has been reported above, so format is the only one
    // left.
    return runFormat(format);
  } catch (const std::bad_alloc &) {
    // What was being written is still in memory, or in a temporary file
    // that unwinding has removed.
    std::cerr << "quor-bytecode " << command << ": error: out of memory\n";
    // Running out of memory counts as a failed run and not as a usage error, hence 1.
    return 1;
  }
}
