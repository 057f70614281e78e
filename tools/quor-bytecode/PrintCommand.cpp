/*
 * Reads a bytecode input and renders it as canonical text, held whole in memory before being
 * written out.
 */
#include "BytecodeInput.h"
#include "CanonicalText.h"
#include "Commands.h"
#include "OutputFile.h"

#include <iostream>
#include <optional>
#include <string>

namespace quor::tool {

int runPrint(const PrintOptions &options) {
  BytecodeInput input;
  std::string problem;
  if (!input.read("print", options.input, problem)) {
    std::cerr << problem << '\n';
    return 1;
  }
  std::optional<std::string> text =
      printCanonicalText(input.getRoot(), &input.getExternalResources());
  // A missing text short-circuits the write, so an existing output stays untouched and the status
  // is 1.
  return text && writeOutputFile("print", options.output, *text) ? 0 : 1;
}

} // namespace quor::tool
