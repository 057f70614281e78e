#include "Commands.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <iostream>
#include <string>
#include <unistd.h>

namespace quor::tool {

int runFormat(const FormatOptions &options) {
  QuorContext context;
  FallbackAsmResourceMap externalResources;
  OwningOpRef<> root = parseSourceFile(options.input, &context, &externalResources);
  if (!root)
    return 1;

  std::string text;
  {
    yolt::raw_string_ostream os(text);
    root->print(os, OpPrintingFlags().setFallbackResourceMap(&externalResources));
  }
  if (text.empty() || text.back() != '\n')
    text += '\n';

  yolt::raw_fd_ostream out(STDOUT_FILENO, /*shouldClose=*/false);
  out << text;
  out.flush();
  if (out.has_error()) {
    std::cerr << "quor-bytecode format: error: cannot write to standard output: "
              << out.error().message() << "\n";
    out.clear_error();
    return 1;
  }
  return 0;
}

} // namespace quor::tool
