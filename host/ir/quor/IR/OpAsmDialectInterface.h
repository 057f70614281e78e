#ifndef QUOR_IR_OPASMDIALECTINTERFACE_H
#define QUOR_IR_OPASMDIALECTINTERFACE_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/Dialect.h"
#include "yolt/SetVector.h"

#include <string>

namespace quor {

/// A dialect's resources: the key of each handle, and the data of the
/// resources that the IR refers to.
class OpAsmDialectInterface : public DialectInterfaceBase<OpAsmDialectInterface> {
public:
  using DialectInterfaceBase::DialectInterfaceBase;

  /// The key under which the resource of this handle is stored.
  virtual std::string getResourceKey(const AsmDialectResourceHandle &handle) const = 0;

  /// Hands the data of the referenced resources to the builder.
  virtual void buildResources(Operation *op,
                              const yolt::SetVector<AsmDialectResourceHandle> &referencedResources,
                              AsmResourceBuilder &builder) const = 0;
};

} // namespace quor

#endif
