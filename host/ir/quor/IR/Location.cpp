#include "quor/IR/Location.h"

#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"

namespace quor {

UnknownLoc UnknownLoc::get(QuorContext *context) {
  return UnknownLoc(context->getImpl().unknownLoc);
}

raw_ostream &operator<<(raw_ostream &os, Location loc) {
  loc.print(os);
  return os;
}

} // namespace quor
