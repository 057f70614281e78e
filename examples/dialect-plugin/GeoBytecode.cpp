#include "GeoDialect.h"
#include "GeoInterfaces.h"

namespace geo {

namespace {
/// Every encoding starts with the code of its kind, so that the reader
/// knows what follows.
enum AttributeCode : uint64_t { PointCode = 0, MeshCode = 1 };
enum TypeCode : uint64_t { VectorCode = 0 };
} // namespace

// #geo.point<x, y>: code 0, then x and y as signed varints.
// #geo.mesh<key>:   code 1, then the resource handle.
LogicalResult GeoBytecodeInterface::writeAttribute(Attribute attr,
                                                   DialectBytecodeWriter &writer) const {
  if (auto point = attr.dyn_cast<PointAttr>()) {
    writer.writeVarInt(PointCode);
    writer.writeSignedVarInt(point.getX());
    writer.writeSignedVarInt(point.getY());
    return success();
  }
  if (auto mesh = attr.dyn_cast<MeshAttr>()) {
    writer.writeVarInt(MeshCode);
    writer.writeResourceHandle(mesh.getHandle());
    return success();
  }
  // Anything else is written in its printed form.
  return failure();
}

// !geo.vector<n>: code 0, then n as a varint.
LogicalResult GeoBytecodeInterface::writeType(Type type, DialectBytecodeWriter &writer) const {
  auto vector = type.dyn_cast<VectorType>();
  if (!vector)
    return failure();
  writer.writeVarInt(VectorCode);
  writer.writeVarInt(vector.getSize());
  return success();
}

// The readers mirror the writers; every failed read has already reported
// why, so they only pass failures on.
Attribute GeoBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case PointCode: {
    int64_t x, y;
    if (failed(reader.readSignedVarInt(x)) || failed(reader.readSignedVarInt(y)))
      return {};
    return PointAttr::get(getContext(), x, y);
  }
  case MeshCode: {
    FailureOr<AsmDialectResourceHandle> handle = reader.readResourceHandle();
    if (failed(handle))
      return {};
    return MeshAttr::get(getContext(), *handle);
  }
  }
  (void)reader.emitError("unknown geo attribute code " + Twine(code));
  return {};
}

Type GeoBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  uint64_t code, size;
  if (failed(reader.readVarInt(code)))
    return {};
  if (code != VectorCode) {
    (void)reader.emitError("unknown geo type code " + Twine(code));
    return {};
  }
  if (failed(reader.readVarInt(size)))
    return {};
  return VectorType::get(getContext(), size);
}

} // namespace geo
