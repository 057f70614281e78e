#include "BytecodeDecoder.h"
#include "Commands.h"
#include "DumpFormatting.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace quor::tool {

namespace {

/// Reads the whole input, or explains why it cannot.
bool readInput(const std::string &path, std::vector<uint8_t> &bytes, std::string &problem) {
  std::ifstream file;
  std::istream *stream = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) {
      problem = std::strerror(errno);
      return false;
    }
    stream = &file;
  }
  bytes.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
  if (stream->bad()) {
    problem = std::strerror(errno);
    return false;
  }
  return true;
}

} // namespace

int runDump(const DumpOptions &options) {
  const std::string name = options.input == "-" ? "<stdin>" : options.input;
  std::vector<uint8_t> bytes;
  std::string problem;
  if (!readInput(options.input, bytes, problem)) {
    std::cerr << name << ": error: cannot read the file: " << problem << '\n';
    return 1;
  }
  CustomEntryDecoderRegistry decoders = defaultCustomEntryDecoders();
  DecodeResult result = decodeBytecode(bytes, {&decoders});
  if (!result) {
    std::cerr << name << ": offset " << result.error().offset
              << ": error: " << result.error().message << '\n';
    return 1;
  }
  if (options.json)
    printJsonDump(*result, options.sectionsOnly, std::cout);
  else
    printTextDump(*result, options.sectionsOnly, std::cout);
  std::cout.flush();
  return std::cout ? 0 : 1;
}

} // namespace quor::tool
