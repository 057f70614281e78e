/*
 * Parses a source string and returns the operation together with the printed diagnostics, so a
 * test can check both results and errors.
 */
#ifndef QUOR_TESTS_PARSER_PARSERTESTSUPPORT_H
#define QUOR_TESTS_PARSER_PARSERTESTSUPPORT_H

#include "helpers/PrintedText.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Operation.h"
#include "quor/IR/QuorContext.h"
#include "quor/Parser/Parser.h"
#include "yolt/raw_ostream.h"

#include <string>
#include <vector>

namespace quor::test {

/// Parses `text` in `context`, collecting each reported diagnostic as the
/// default handler would print it.
struct ParseOutcome {
  // Null when the text is rejected; the diagnostics then tell why.
  OwningOpRef<> op;
  std::vector<std::string> diagnostics;
};

inline ParseOutcome parseText(QuorContext &context, StringRef text,
                              FallbackAsmResourceMap *externalResources = nullptr,
                              StringRef bufferName = "demo.quor") {
  ParseOutcome outcome;
  // The handler captures the local outcome by reference, so it must be removed before this
  // function returns. Otherwise a later diagnostic would write to a dead object.
  context.setDiagnosticHandler([&](Diagnostic &diag) {
    std::string printed;
    yolt::raw_string_ostream os(printed);
    diag.print(os);
    outcome.diagnostics.push_back(printed);
  });
  outcome.op = parseSourceString(text, &context, bufferName, externalResources);
  context.setDiagnosticHandler(nullptr);
  return outcome;
}

} // namespace quor::test

#endif
