#include "dialects/TestBytecodeInterface.h"

#include "dialects/TestAttributes.h"
#include "dialects/TestDialect.h"
#include "dialects/TestTypes.h"

namespace quor::test {

namespace {
/// The kind codes that start every encoding of the dialect.
enum AttributeCode : uint64_t {
  PairCode = 0,
  BlobCode = 1,
  NumCode = 2,
  RefCode = 3,
  OptCode = 4,
  PartialCode = 5,
  MutableCode = 6,
};
enum TypeCode : uint64_t {
  WrapCode = 0,
  RecursiveCode = 1,
};

const TestDialect &getTestDialect(const DialectInterface &iface) {
  return *static_cast<const TestDialect *>(iface.getDialect());
}
} // namespace

LogicalResult TestBytecodeInterface::writeAttribute(Attribute attr,
                                                    DialectBytecodeWriter &writer) const {
  getTestDialect(*this).getAttributeEncoderCalls().record(attr.getAsOpaquePointer());
  if (auto pair = attr.dyn_cast<PairAttr>()) {
    writer.writeVarInt(PairCode);
    writer.writeAttribute(pair.getFirst());
    writer.writeAttribute(pair.getSecond());
    return success();
  }
  if (auto blob = attr.dyn_cast<BlobAttr>()) {
    writer.writeVarInt(BlobCode);
    writer.writeOwnedString(blob.getLabel());
    writer.writeOwnedBlob(blob.getOwnedData());
    writer.writeUnownedBlob(blob.getUnownedData());
    return success();
  }
  if (auto num = attr.dyn_cast<NumAttr>()) {
    writer.writeVarInt(NumCode);
    writer.writeVarInt(num.getUnsignedValue());
    writer.writeSignedVarInt(num.getSignedValue());
    writer.writeAPIntWithKnownWidth(num.getWide().getValue());
    writer.writeAPFloatWithKnownSemantics(num.getFloat().getValue());
    writer.writeOwnedBool(num.getFlag());
    return success();
  }
  if (auto ref = attr.dyn_cast<RefAttr>()) {
    writer.writeVarInt(RefCode);
    writer.writeResourceHandle(ref.getHandle());
    return success();
  }
  if (auto opt = attr.dyn_cast<OptAttr>()) {
    writer.writeVarInt(OptCode);
    writer.writeOptionalAttribute(opt.getValue());
    return success();
  }
  if (auto partial = attr.dyn_cast<PartialAttr>()) {
    writer.writeVarInt(PartialCode);
    writer.writeAttribute(partial.getNested());
    return failure();
  }
  if (auto mutableAttr = attr.dyn_cast<MutableAttr>()) {
    writer.writeVarInt(MutableCode);
    writer.writeOwnedString(mutableAttr.getName());
    return success();
  }
  return failure();
}

LogicalResult TestBytecodeInterface::writeType(Type type, DialectBytecodeWriter &writer) const {
  getTestDialect(*this).getTypeEncoderCalls().record(type.getAsOpaquePointer());
  if (auto wrap = type.dyn_cast<WrapType>()) {
    writer.writeVarInt(WrapCode);
    writer.writeType(wrap.getInner());
    return success();
  }
  if (auto recursive = type.dyn_cast<RecursiveType>()) {
    writer.writeVarInt(RecursiveCode);
    writer.writeOwnedString(recursive.getName());
    return success();
  }
  return failure();
}

} // namespace quor::test
