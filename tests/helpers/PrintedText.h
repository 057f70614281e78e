#ifndef QUOR_TESTS_HELPERS_PRINTEDTEXT_H
#define QUOR_TESTS_HELPERS_PRINTEDTEXT_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/Operation.h"
#include "yolt/raw_ostream.h"

#include <string>

namespace quor::test {

/// The text that `entity` prints: an attribute, a type or a location.
template <class T> std::string textOf(T entity) {
  std::string text;
  yolt::raw_string_ostream os(text);
  entity.print(os);
  os.flush();
  return text;
}

/// The canonical text of `op` with its trailers, the external groups of
/// `externals` included.
inline std::string printOp(Operation *op, FallbackAsmResourceMap *externals = nullptr) {
  std::string text;
  yolt::raw_string_ostream os(text);
  op->print(os, OpPrintingFlags().setFallbackResourceMap(externals));
  os.flush();
  return text;
}

} // namespace quor::test

#endif
