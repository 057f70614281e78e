#ifndef QUOR_IR_DIALECTVERSION_H
#define QUOR_IR_DIALECTVERSION_H

#include "quor/IR/Support.h"

namespace quor {

/// A dialect's own version record. The writer's configuration owns one per
/// dialect name and hands it to the dialect's encoders on request.
class DialectVersion {
public:
  virtual ~DialectVersion() = default;
};

/// A looked-up version record as the dialect's own class `T`.
template <class T>
FailureOr<const T *> castDialectVersion(FailureOr<const DialectVersion *> version) {
  if (failed(version))
    return failure();
  return static_cast<const T *>(*version);
}

} // namespace quor

#endif
