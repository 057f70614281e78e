/*
 * Loads the plugin dialects into a context and installs the handler that prints its diagnostics on
 * standard error.
 */
#include "ToolContext.h"

#include "DialectPlugins.h"

#include "quor/IR/Diagnostics.h"
#include "quor/IR/Location.h"
#include "quor/IR/QuorContext.h"
#include "yolt/raw_ostream.h"

#include <string>

namespace quor::tool {

void setUpContext(QuorContext &context, std::string_view command) {
  registerPluginDialects(context);
  // The prefix is built once and captured by value, because the handler outlives this call and
  // `command` may not.
  context.setDiagnosticHandler([name = "quor-bytecode " + std::string(command)](Diagnostic &diag) {
    yolt::raw_ostream &os = yolt::errs();
    if (!diag.getLocation().isa<UnknownLoc>()) {
      diag.print(os);
    } else {
      os << name << ": " << getSeverityName(diag.getSeverity()) << ": " << diag.str() << "\n";
      for (size_t i = 0, e = diag.getNumNotes(); i != e; ++i)
        diag.getNote(i).print(os);
    }
    os.flush();
  });
}

} // namespace quor::tool
