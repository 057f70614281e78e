/*
 * Turns one textual IR input into bytecode: the text is parsed in a fresh context, its buffer is
 * dropped, and the writer runs with a configuration built from the options. Without statistics the
 * writer is handed to writeOutputFile; with them the bytes are first collected in memory and
 * decoded again for the figures on standard error, and only then stored. The exit status is 0 on
 * success, 1 on failure and 2 when the output would be a terminal.
 */
#include "BytecodeDecoder.h"
#include "Commands.h"
#include "OutputFile.h"
#include "TextInput.h"
#include "ToolContext.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace quor::tool {

namespace {

void reportError(const std::string &message) {
  std::cerr << "quor-bytecode write: error: " << message << "\n";
}

/// Prints the size of each section and the size of each table of the
/// written file, from its decoded bytes.
bool printStats(const std::vector<char> &bytes) {
  DecodeResult decoded = decodeBytecode(std::string_view(bytes.data(), bytes.size()));
  if (!decoded) {
    reportError("the written bytecode does not decode (offset " +
                std::to_string(decoded.error().offset) + "): " + decoded.error().message);
    return false;
  }
  const BytecodeFile &file = *decoded;
  std::cerr << "file: " << bytes.size() << " bytes, version " << file.version << "\n";
  for (const SectionInfo &section : file.sections)
    std::cerr << sectionLabel(section.id) << ": " << section.content.size
              << (section.content.size == 1 ? " byte\n" : " bytes\n");
  size_t resources = 0;
  // Entries are kept per group, so the total has to be summed.
  for (const ResourceGroup &group : file.resourceGroups)
    resources += group.entries.size();
  std::cerr << "operations: " << file.operations.size() << "\n"
            << "attributes: " << file.attributes.size() << "\n"
            << "types: " << file.types.size() << "\n"
            << "strings: " << file.strings.size() << "\n"
            << "resources: " << resources << "\n";
  return true;
}

} // namespace

int runWrite(const WriteOptions &options) {
  // Tested before the input is opened, so a refused call reads nothing.
  if (options.output == "-" && ::isatty(STDOUT_FILENO)) {
    std::cerr << "quor-bytecode write: error: refusing to write binary bytecode to a "
                 "terminal\nhint: give an output file with -o FILE, or redirect standard "
                 "output\n";
    return 2;
  }

  // Declared before `input`, so that it is destroyed after the IR parsed in it.
  QuorContext context;
  setUpContext(context, "write");
  TextInput input;
  if (!readTextInput("write", options.input, context, input))
    return 1;

  std::string producer = options.producer.value_or(BytecodeWriterConfig::defaultProducer().str());
  BytecodeWriterConfig config(input.externalResources, producer);
  config.setDesiredBytecodeVersion(options.emitVersion);
  config.setElideLocations(options.elideLocations);
  config.setElideResourceDataFlag(options.elideResourceData);

  // The IR holds nothing of the text, which leaves its room to the writer.
  input.buffer.reset();

  auto write = [&](yolt::raw_ostream &os) {
    return succeeded(writeBytecodeToFile(input.root.get(), os, config));
  };
  if (!options.stats)
    return writeOutputFile("write", options.output, write) ? 0 : 1;
  // The statistics come from the written bytes, which are kept for them.
  std::vector<char> bytes;
  yolt::raw_vector_ostream os(bytes);
  // Bytes that do not decode are not stored: a failure here ends the command before the output is
  // touched.
  if (!write(os) || !printStats(bytes))
    return 1;
  return writeOutputFile("write", options.output, std::string_view(bytes.data(), bytes.size())) ? 0
                                                                                                : 1;
}

} // namespace quor::tool
