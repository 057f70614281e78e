/*
 * Encodes the attributes and types of the test dialect as a varint kind code followed by their
 * fields, and decodes them again. The write methods record each call with the dialect, then try
 * the known kinds in turn; failure tells the caller that the value has no encoding. The read
 * methods switch on the code and must consume the fields in exactly the order they were written,
 * as nothing in between marks where a field begins. A null result means that reading failed.
 */
#include "dialects/TestBytecodeInterface.h"

#include "dialects/ResourceDialect.h"
#include "dialects/TestAttributes.h"
#include "dialects/TestDialect.h"
#include "dialects/TestTypes.h"

#include "quor/IR/BuiltinTypes.h"

namespace quor::test {

namespace {
/// The kind codes that start every encoding of the dialect.
enum AttributeCode : uint64_t {
  // These numbers are part of the encoded form: changing one makes data written earlier decode as
  // another kind or fail.
  PairCode = 0,
  BlobCode = 1,
  NumCode = 2,
  RefCode = 3,
  OptCode = 4,
  PartialCode = 5,
  MutableCode = 6,
};
// Types are numbered separately from attributes, so 1 means RecursiveCode in readType but BlobCode
// in readAttribute.
enum TypeCode : uint64_t {
  WrapCode = 0,
  RecursiveCode = 1,
};

/// The width of the wide integer of an encoded `#test.num`.
constexpr unsigned kNumWideWidth = 128;

// Valid only for an interface that belongs to a TestDialect, as the cast is unchecked.
const TestDialect &getTestDialect(const DialectInterface &iface) {
  return *static_cast<const TestDialect *>(iface.getDialect());
}

/// The types of the wide integer and the float of an encoded `#test.num`.
IntegerType getNumWideType(QuorContext *context) {
  return IntegerType::get(context, kNumWideWidth);
}
FloatType getNumFloatType(QuorContext *context) { return FloatType::getF32(context); }

// Compares whole types, not values: an i64 holding 5 is rejected even though 5 would fit in 128
// bits.
bool hasEncodedTypes(NumAttr num) {
  QuorContext *context = num.getContext();
  return num.getWide().getType() == getNumWideType(context) &&
         num.getFloat().getType() == getNumFloatType(context);
}

Attribute readPair(DialectBytecodeReader &reader) {
  Attribute first, second;
  // The || operator runs left to right and stops at the first failure, so the second attribute is
  // read only after the first succeeded.
  if (failed(reader.readAttribute(first)) || failed(reader.readAttribute(second)))
    return {};
  return PairAttr::get(first, second);
}

Attribute readBlob(DialectBytecodeReader &reader, QuorContext *context) {
  StringRef label;
  ArrayRef<char> owned, unowned;
  if (failed(reader.readString(label)) || failed(reader.readBlob(owned)) ||
      failed(reader.readBlob(unowned)))
    return {};
  // BlobAttrStorage::construct copies the label and both byte ranges into the context, so the
  // attribute does not depend on the reader's buffers.
  return BlobAttr::get(context, label, owned, unowned);
}

Attribute readNum(DialectBytecodeReader &reader, QuorContext *context) {
  uint64_t unsignedValue;
  int64_t signedValue;
  bool flag;
  if (failed(reader.readVarInt(unsignedValue)) || failed(reader.readSignedVarInt(signedValue)))
    return {};
  // The width is not in the encoding; it has to be the one that hasEncodedTypes demands when
  // writing.
  FailureOr<APInt> wide = reader.readAPIntWithKnownWidth(kNumWideWidth);
  if (failed(wide))
    return {};
  FloatType floatType = getNumFloatType(context);
  FailureOr<APFloat> fp = reader.readAPFloatWithKnownSemantics(floatType.getFloatSemantics());
  if (failed(fp) || failed(reader.readBool(flag)))
    return {};
  // Checks the results before they are paired with the i128 and f32 types below. Semantics are
  // compared by address, since each floating-point format is represented by a single object.
  if (wide->getBitWidth() != kNumWideWidth ||
      &fp->getSemantics() != &floatType.getFloatSemantics()) {
    (void)reader.emitError("#test.num needs a " + Twine(kNumWideWidth) +
                           "-bit integer and an f32 float");
    // The error has already been reported; the null attribute passes the failure on.
    return {};
  }
  return NumAttr::get(context, unsignedValue, signedValue,
                      IntegerAttr::get(getNumWideType(context), *wide),
                      FloatAttr::get(floatType, *fp), flag);
}

Attribute readRef(DialectBytecodeReader &reader, QuorContext *context) {
  FailureOr<AsmDialectResourceHandle> handle = reader.readResourceHandle();
  if (failed(handle))
    return {};
  // The null test must come first, as getTypeID is called through the dialect pointer. A handle
  // may name a resource of another dialect, which RefAttr does not accept.
  if (!handle->getDialect() ||
      handle->getDialect()->getTypeID() != TypeID::get<ResourceDialect>()) {
    (void)reader.emitError("#test.ref needs a resource of the 'res' dialect");
    return {};
  }
  return RefAttr::get(context, *handle);
}
} // namespace

LogicalResult TestBytecodeInterface::writeAttribute(Attribute attr,
                                                    DialectBytecodeWriter &writer) const {
  // Recorded before the kind is examined, so calls that end in failure count as well.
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
    // The encoding has no room for the types of the wide integer and the
    // float, so only those of the types it implies are encoded.
    if (!hasEncodedTypes(num))
      return failure();
    // Nothing is written until the types have been checked, so a rejected number leaves no partial
    // encoding.
    writer.writeVarInt(NumCode);
    writer.writeVarInt(num.getUnsignedValue());
    writer.writeSignedVarInt(num.getSignedValue());
    // Only the value goes out; readNum supplies the width and the float semantics from constants.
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
    // The value may be null, so it takes the optional form, matched by readOptionalAttribute on
    // the way back.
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
    // The body is not written; readAttribute obtains the attribute by name and sets no body.
    writer.writeOwnedString(mutableAttr.getName());
    return success();
  }
  // Kinds not handled above, such as UnencodableAttr, fail here with nothing written.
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
    // The name is all that is encoded, and readType gets the type from it.
    writer.writeOwnedString(recursive.getName());
    return success();
  }
  return failure();
}

Attribute TestBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  QuorContext *context = getContext();
  switch (code) {
  case PairCode:
    return readPair(reader);
  case BlobCode:
    return readBlob(reader, context);
  case NumCode:
    return readNum(reader, context);
  case RefCode:
    return readRef(reader, context);
  case OptCode: {
    Attribute value;
    if (failed(reader.readOptionalAttribute(value)))
      return {};
    // A null value is a valid result here and gives an OptAttr without a nested attribute, unlike
    // a null return, which means failure.
    return OptAttr::get(context, value);
  }
  case PartialCode:
    // Its encoder always fails, so a file never holds one.
    (void)reader.emitError("#test.partial is never encoded");
    return {};
  case MutableCode: {
    StringRef name;
    if (failed(reader.readString(name)))
      return {};
    return MutableAttr::get(context, name);
  }
  // Codes come from the input and may be any 64-bit number; 7, for example, matches no kind and is
  // reported.
  default:
    (void)reader.emitError("unknown attribute code " + Twine(code) + " of dialect 'test'");
    return {};
  }
}

Type TestBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case WrapCode: {
    Type inner;
    if (failed(reader.readType(inner)))
      return {};
    // The inner type is read in full before the wrapper is built around it.
    return WrapType::get(inner);
  }
  case RecursiveCode: {
    StringRef name;
    if (failed(reader.readString(name)))
      return {};
    return RecursiveType::get(getContext(), name);
  }
  // With two type codes in use, 2 and above end here.
  default:
    (void)reader.emitError("unknown type code " + Twine(code) + " of dialect 'test'");
    return {};
  }
}

} // namespace quor::test
