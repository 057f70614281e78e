/*
 * Prints the IR under an operation to a string that ends in a newline, or returns nothing if the
 * printing state reports an error.
 */
#include "CanonicalText.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/Operation.h"
#include "yolt/raw_ostream.h"

namespace quor::tool {

std::optional<std::string> printCanonicalText(Operation *root,
                                              FallbackAsmResourceMap *externalResources) {
  std::string text;
  AsmState state(root->getContext(), OpPrintingFlags().setFallbackResourceMap(externalResources));
  {
    // The inner scope ends the stream before `text` is examined.
    yolt::raw_string_ostream os(text);
    root->print(os, state);
  }
  if (state.hadError())
    return std::nullopt;
  if (text.empty() || text.back() != '\n')
    text += '\n';
  return text;
}

} // namespace quor::tool
