// The interfaces through which the writer, the reader and the text
// parser and printer reach the `geo` dialect's own code.
#ifndef GEO_GEOINTERFACES_H
#define GEO_GEOINTERFACES_H

#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/OpAsmDialectInterface.h"

namespace geo {

using namespace quor;

/// Encodes and reads back the dialect's attributes and types
/// (GeoBytecode.cpp).
class GeoBytecodeInterface final : public BytecodeDialectInterface {
public:
  using BytecodeDialectInterface::BytecodeDialectInterface;

  LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const override;
  LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const override;
  Attribute readAttribute(DialectBytecodeReader &reader) const override;
  Type readType(DialectBytecodeReader &reader) const override;
};

/// Names the dialect's mesh resources, hands their data to the writer and
/// the text printer, and takes it back from the reader and the text parser
/// (GeoResources.cpp).
class GeoResourceInterface final : public OpAsmDialectInterface {
public:
  using OpAsmDialectInterface::OpAsmDialectInterface;

  std::string getResourceKey(const AsmDialectResourceHandle &handle) const override;
  void buildResources(Operation *op, const SetVector<AsmDialectResourceHandle> &referencedResources,
                      AsmResourceBuilder &builder) const override;
  FailureOr<AsmDialectResourceHandle> declareResource(StringRef key) const override;
  LogicalResult parseResource(AsmParsedResourceEntry &entry) const override;
};

} // namespace geo

#endif
