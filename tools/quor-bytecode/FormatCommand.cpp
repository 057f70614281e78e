#include "CanonicalText.h"
#include "Commands.h"
#include "OutputFile.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"

#include <string>

namespace quor::tool {

int runFormat(const FormatOptions &options) {
  QuorContext context;
  FallbackAsmResourceMap externalResources;
  OwningOpRef<> root = parseSourceFile(options.input, &context, &externalResources);
  if (!root)
    return 1;
  std::string text = printCanonicalText(root.get(), &externalResources);
  return writeOutputFile("format", "-", text) ? 0 : 1;
}

} // namespace quor::tool
