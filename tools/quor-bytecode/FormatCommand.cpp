#include "CanonicalText.h"
#include "Commands.h"
#include "OutputFile.h"
#include "TextInput.h"
#include "ToolContext.h"
#include "UsageError.h"

#include "quor/IR/QuorContext.h"

#include <iostream>
#include <optional>
#include <string>

namespace quor::tool {

namespace {

/// Formats one input as the options say; false when it fails or, with
/// --check, is not in canonical form.
bool formatInput(const FormatOptions &options, const std::string &path) {
  QuorContext context;
  setUpContext(context, "format");
  TextInput input;
  if (!readTextInput("format", path, context, input))
    return false;
  std::optional<std::string> printed =
      printCanonicalText(input.root.get(), &input.externalResources);
  if (!printed)
    return false;
  const std::string &text = *printed;
  bool canonical = input.buffer->getBuffer() == text;
  if (options.check) {
    if (!canonical)
      std::cerr << "quor-bytecode format: error: '" << (path == "-" ? "<stdin>" : path)
                << "' is not in canonical form\n";
    return canonical;
  }
  if (options.inPlace)
    // A file already in canonical form is left as it is, times included.
    return canonical || writeOutputFile("format", path, text);
  return writeOutputFile("format", options.output, text);
}

} // namespace

int runFormat(const FormatOptions &options) {
  if (options.inputs.size() > 1 && !options.inPlace && !options.check)
    return reportUsageError("format", "several inputs need -i or --check");
  if (options.inPlace)
    for (const std::string &path : options.inputs)
      if (path == "-")
        return reportUsageError("format", "-i cannot rewrite standard input");
  int status = 0;
  for (const std::string &path : options.inputs)
    if (!formatInput(options, path))
      status = 1;
  return status;
}

} // namespace quor::tool
