#include "quor/IR/AsmState.h"

namespace quor {

AsmState::AsmState(QuorContext *context, const OpPrintingFlags &flags, void *,
                   FallbackAsmResourceMap *map)
    : context(context), flags(flags), fallbackMap(map) {}

AsmState::~AsmState() = default;

void AsmState::addResourceReference(const AsmDialectResourceHandle &handle) {
  dialectResources[handle.getDialect()].insert(handle);
}

} // namespace quor
