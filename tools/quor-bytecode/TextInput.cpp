#include "TextInput.h"

#include "InputFile.h"

#include "quor/Parser/Parser.h"

#include <iostream>

namespace quor::tool {

bool readTextInput(std::string_view command, const std::string &path, QuorContext &context,
                   TextInput &input) {
  std::string problem;
  input.buffer = readInputFile(command, path, problem);
  if (!input.buffer) {
    std::cerr << problem << '\n';
    return false;
  }
  input.root = parseSourceString(input.buffer->getBuffer(), &context,
                                 path == "-" ? "<stdin>" : path, &input.externalResources);
  return static_cast<bool>(input.root);
}

} // namespace quor::tool
