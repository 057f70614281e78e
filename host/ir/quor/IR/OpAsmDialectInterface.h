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

  /// The handle of the resource stored under `key` in a file being read,
  /// declared without data when the dialect has none with that key. The
  /// default accepts no key.
  virtual FailureOr<AsmDialectResourceHandle> declareResource(StringRef key) const {
    (void)key;
    return failure();
  }
  /// Takes the data of an entry whose key `declareResource` accepted. The
  /// default takes none.
  virtual LogicalResult parseResource(AsmParsedResourceEntry &entry) const {
    return entry.emitError("dialect '" + getDialect()->getNamespace() +
                           "' cannot read resource data");
  }
};

} // namespace quor

#endif
