#include "Commands.h"

#include <CLI/CLI.hpp>

using namespace quor::tool;

int main(int argc, char **argv) {
  CLI::App app("Writes, reads, checks, inspects and formats Quor bytecode files.", "quor-bytecode");
  app.set_version_flag("--version", "quor-bytecode " QUOR_BYTECODE_VERSION);
  app.require_subcommand(1);

  WriteOptions write;
  CLI::App *writeCommand =
      app.add_subcommand("write", "Parse textual IR and write it as a bytecode file.");
  writeCommand->add_option("input", write.input, "Textual IR file, or - for standard input")
      ->required();
  writeCommand->add_option("-o,--output", write.output, "Bytecode file, or - for standard output")
      ->required();
  writeCommand->add_option("--emit-version", write.emitVersion, "Format version to write (0 to 6)")
      ->capture_default_str();
  writeCommand->add_flag("--elide-locations", write.elideLocations,
                         "Write every location as the unknown location");
  writeCommand->add_flag("--elide-resource-data", write.elideResourceData,
                         "List resources without their data");
  writeCommand->add_option("--producer", write.producer, "Producer text for the file header");
  writeCommand->add_flag("--stats", write.stats, "Print the size of each section");

  DumpOptions dump;
  CLI::App *dumpCommand = app.add_subcommand(
      "dump", "Decode a bytecode file, checking every field, and print what it holds.");
  dumpCommand->add_option("file", dump.input, "Bytecode file, or - for standard input")->required();
  dumpCommand->add_flag("--json", dump.json,
                        "Print one JSON document, whose entries refer to other tables by index");
  dumpCommand->add_flag("--sections", dump.sectionsOnly, "Print only the section table");

  FormatOptions format;
  CLI::App *formatCommand =
      app.add_subcommand("format", "Parse textual IR and print it in canonical form.");
  formatCommand->add_option("input", format.input, "Textual IR file, or - for standard input")
      ->required();

  PrintOptions print;
  CLI::App *printCommand = app.add_subcommand(
      "print", "Read a bytecode file and print its IR in canonical form, as format does.");
  printCommand->add_option("file", print.input, "Bytecode file, or - for standard input")
      ->required();
  printCommand->add_option("-o,--output", print.output, "Text file, or - for standard output")
      ->capture_default_str();

  VerifyOptions verify;
  CLI::App *verifyCommand = app.add_subcommand(
      "verify", "Read each bytecode file in full; report one line per bad file.");
  verifyCommand->add_option("files", verify.inputs, "Bytecode files, or - for standard input")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    // Help and version requests end with status 0; every other parse
    // failure is a usage error.
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (writeCommand->parsed())
    return runWrite(write);
  if (dumpCommand->parsed())
    return runDump(dump);
  if (printCommand->parsed())
    return runPrint(print);
  if (verifyCommand->parsed())
    return runVerify(verify);
  return runFormat(format);
}
