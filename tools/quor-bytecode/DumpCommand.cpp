#include "BytecodeDecoder.h"
#include "BytecodeInput.h"
#include "Commands.h"
#include "DumpFormatting.h"
#include "FieldAnnotations.h"
#include "OutputFile.h"
#include "SectionTable.h"

#include "yolt/MemoryBuffer.h"

#include <iostream>
#include <span>
#include <variant>

namespace quor::tool {

namespace {

/// How the text dumps of several files are told apart: each starts with a
/// line naming its file, after a blank line when another one came before.
struct Separation {
  bool named = false;
  bool printedBefore = false;
};

/// Dumps one file to standard output, or reports on standard error why it
/// cannot.
bool dumpFile(const DumpOptions &options, const std::string &path, Separation &separation,
              std::ostream &out) {
  const std::string name = path == "-" ? "<stdin>" : path;
  std::string problem;
  std::unique_ptr<yolt::MemoryBuffer> buffer = readBytecodeBytes("dump", path, problem);
  if (!buffer) {
    std::cerr << problem << '\n';
    return false;
  }
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(buffer->getBufferStart()),
                                 buffer->getBufferSize());
  auto report = [&](const DecodeError &error) {
    std::cerr << name << ": offset " << formatOffset(error.offset, options.hexOffsets)
              << ": error: " << error.message << '\n';
    return false;
  };

  // The frames alone give the section table, which is printed even when a
  // section's content turns out to be malformed.
  std::variant<SectionTable, DecodeError> framing = decodeSectionTable(bytes);
  if (const auto *error = std::get_if<DecodeError>(&framing))
    return report(*error);
  const SectionTable &table = std::get<SectionTable>(framing);
  auto printName = [&] {
    if (separation.named && !options.json)
      out << (separation.printedBefore ? "\n" : "") << name << ":\n";
    separation.printedBefore = true;
  };
  if (options.sectionsOnly) {
    printName();
    if (options.json)
      printJsonSectionTable(table, bytes, name, out);
    else
      printSectionTable(table.sections, {options.hexOffsets}, out);
  }

  CustomEntryDecoderRegistry decoders = defaultCustomEntryDecoders();
  FieldAnnotations annotations;
  // Only JSON refers to IR records by index; the text dump decodes the IR
  // again as it prints it, so that no record of it stays in memory.
  DecodeResult result = decodeBytecodeInPlace(
      bytes, {&decoders, options.annotate ? &annotations : nullptr, /*keepIR=*/options.json});
  // The fields read before a failure show how far the file is well formed.
  if (options.annotate) {
    printName();
    annotations.print(bytes, {options.hexOffsets}, out);
  }
  if (!result) {
    DecodeError error = result.error();
    // The content of one section is malformed: say which.
    if (const SectionInfo *section = findSectionAt(table.sections, error.offset);
        section && error.message.find(sectionLabel(section->id)) == std::string::npos)
      error.message = "in " + sectionLabel(section->id) + ": " + error.message;
    return report(error);
  }
  if (!options.sectionsOnly && !options.annotate) {
    printName();
    if (options.json)
      printJsonDump(*result, name, out);
    else
      printTextDumpVisitingIR(*result, {options.hexOffsets}, out);
  }
  return true;
}

} // namespace

int runDump(const DumpOptions &options) {
  Separation separation{options.inputs.size() > 1};
  StandardOutputStream out;
  int status = 0;
  for (const std::string &path : options.inputs) {
    if (!dumpFile(options, path, separation, out))
      status = 1;
    // Each dump reaches the terminal before the next file's errors do.
    out.flush();
  }
  return out.finish("dump") ? status : 1;
}

} // namespace quor::tool
