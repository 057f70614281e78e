#include "quor/IR/AsmState.h"

#include <new>

namespace quor {

AsmState::AsmState(QuorContext *context, const OpPrintingFlags &flags, void *,
                   FallbackAsmResourceMap *map)
    : context(context), flags(flags), fallbackMap(map) {}

AsmState::~AsmState() = default;

void AsmState::addResourceReference(const AsmDialectResourceHandle &handle) {
  dialectResources[handle.getDialect()].insert(handle);
}

void AsmState::recordError(StringRef message) {
  if (failed)
    return;
  // The flag is set first: keeping the message needs memory, which may be
  // what ran out.
  failed = true;
  try {
    error = message.str();
  } catch (const std::bad_alloc &) {
  }
}

} // namespace quor
