#include "quor/IR/BuiltinBytecodeInterface.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"

#include <cstdint>
#include <optional>

namespace quor {

namespace {

/// The first field of every builtin attribute and location entry.
enum class AttributeCode : uint64_t {
  String = 0,
  Integer = 1,
  Float = 2,
  Unit = 3,
  Array = 4,
  Dictionary = 5,
  Type = 6,
  SymbolRef = 7,
  DenseResource = 8,
  UnknownLoc = 9,
  FileLineColLoc = 10,
  NameLoc = 11,
  CallSiteLoc = 12,
  FusedLoc = 13,
};

/// The first field of every builtin type entry.
enum class TypeCode : uint64_t {
  Integer = 0,
  Index = 1,
  None = 2,
  F16 = 3,
  BF16 = 4,
  F32 = 5,
  F64 = 6,
  F80 = 7,
  F128 = 8,
  Tuple = 9,
  Function = 10,
};

void writeCode(DialectBytecodeWriter &writer, AttributeCode code) {
  writer.writeVarInt(static_cast<uint64_t>(code));
}
void writeCode(DialectBytecodeWriter &writer, TypeCode code) {
  writer.writeVarInt(static_cast<uint64_t>(code));
}

/// The width of the values of an integer or index type; nothing for any
/// other type.
std::optional<unsigned> getIntegerValueWidth(Type type) {
  if (auto intType = type.dyn_cast<IntegerType>())
    return intType.getWidth();
  if (type.isa<IndexType>())
    return IndexType::kWidth;
  return std::nullopt;
}

TypeCode getFloatTypeCode(FloatType type) {
  switch (type.getKind()) {
  case FloatType::Kind::F16:
    return TypeCode::F16;
  case FloatType::Kind::BF16:
    return TypeCode::BF16;
  case FloatType::Kind::F32:
    return TypeCode::F32;
  case FloatType::Kind::F64:
    return TypeCode::F64;
  case FloatType::Kind::F80:
    return TypeCode::F80;
  case FloatType::Kind::F128:
    break;
  }
  return TypeCode::F128;
}

void writeTypeList(DialectBytecodeWriter &writer, ArrayRef<Type> types) {
  writer.writeVarInt(types.size());
  for (Type type : types)
    writer.writeType(type);
}

} // namespace

BuiltinBytecodeInterface::BuiltinBytecodeInterface(Dialect *dialect)
    : BytecodeDialectInterface(dialect),
      attributeKinds{FileLineColLoc::getTypeID(), StringAttr::getTypeID(),
                     UnknownLoc::getTypeID(),     NameLoc::getTypeID(),
                     CallSiteLoc::getTypeID(),    FusedLoc::getTypeID(),
                     IntegerAttr::getTypeID(),    FloatAttr::getTypeID(),
                     UnitAttr::getTypeID(),       ArrayAttr::getTypeID(),
                     DictionaryAttr::getTypeID(), TypeAttr::getTypeID(),
                     SymbolRefAttr::getTypeID(),  DenseResourceElementsAttr::getTypeID()},
      typeKinds{IntegerType::getTypeID(), IndexType::getTypeID(), NoneType::getTypeID(),
                FloatType::getTypeID(),   TupleType::getTypeID(), FunctionType::getTypeID()} {}

LogicalResult BuiltinBytecodeInterface::writeAttribute(Attribute attr,
                                                       DialectBytecodeWriter &writer) const {
  // File locations and strings make up most entries, so they are told
  // apart first.
  TypeID kind = attr.getTypeID();
  if (kind == attributeKinds.fileLineColLoc) {
    auto fileLoc = attr.cast<FileLineColLoc>();
    writeCode(writer, AttributeCode::FileLineColLoc);
    writer.writeOwnedString(fileLoc.getFilename().getValue());
    writer.writeVarInt(fileLoc.getLine());
    writer.writeVarInt(fileLoc.getColumn());
    return success();
  }
  if (kind == attributeKinds.string) {
    writeCode(writer, AttributeCode::String);
    writer.writeOwnedString(attr.cast<StringAttr>().getValue());
    return success();
  }
  return writeOtherAttribute(attr, kind, writer);
}

LogicalResult BuiltinBytecodeInterface::writeOtherAttribute(Attribute attr, TypeID kind,
                                                            DialectBytecodeWriter &writer) const {
  if (kind == attributeKinds.unknownLoc) {
    writeCode(writer, AttributeCode::UnknownLoc);
    return success();
  }
  if (kind == attributeKinds.nameLoc) {
    auto nameLoc = attr.cast<NameLoc>();
    // The encoding cannot tell a name location without a child from one
    // whose child is the unknown location, so the latter keeps its printed
    // form rather than turn into the former when read back.
    LocationAttr child = nameLoc.getChildLoc();
    if (child && child.getTypeID() == attributeKinds.unknownLoc)
      return failure();
    writeCode(writer, AttributeCode::NameLoc);
    writer.writeOwnedString(nameLoc.getName().getValue());
    writer.writeAttribute(child ? Attribute(child) : UnknownLoc::get(attr.getContext()));
    return success();
  }
  if (kind == attributeKinds.callSiteLoc) {
    auto callSite = attr.cast<CallSiteLoc>();
    writeCode(writer, AttributeCode::CallSiteLoc);
    writer.writeAttribute(callSite.getCallee());
    writer.writeAttribute(callSite.getCaller());
    return success();
  }
  if (kind == attributeKinds.fusedLoc) {
    auto fused = attr.cast<FusedLoc>();
    writeCode(writer, AttributeCode::FusedLoc);
    writer.writeOptionalAttribute(fused.getMetadata());
    writer.writeVarInt(fused.getLocations().size());
    for (Location element : fused.getLocations())
      writer.writeAttribute(element);
    return success();
  }
  if (kind == attributeKinds.integer) {
    auto intAttr = attr.cast<IntegerAttr>();
    std::optional<unsigned> width = getIntegerValueWidth(intAttr.getType());
    if (!width || intAttr.getValue().getBitWidth() != *width)
      return failure();
    writeCode(writer, AttributeCode::Integer);
    writer.writeType(intAttr.getType());
    writer.writeAPIntWithKnownWidth(intAttr.getValue());
    return success();
  }
  if (kind == attributeKinds.floatAttr) {
    auto floatAttr = attr.cast<FloatAttr>();
    auto floatType = floatAttr.getType().dyn_cast<FloatType>();
    if (!floatType || &floatAttr.getValue().getSemantics() != &floatType.getFloatSemantics())
      return failure();
    writeCode(writer, AttributeCode::Float);
    writer.writeType(floatType);
    writer.writeAPFloatWithKnownSemantics(floatAttr.getValue());
    return success();
  }
  if (kind == attributeKinds.unit) {
    writeCode(writer, AttributeCode::Unit);
    return success();
  }
  if (kind == attributeKinds.array) {
    auto array = attr.cast<ArrayAttr>();
    writeCode(writer, AttributeCode::Array);
    writer.writeVarInt(array.size());
    for (Attribute element : array)
      writer.writeAttribute(element);
    return success();
  }
  if (kind == attributeKinds.dictionary) {
    auto dict = attr.cast<DictionaryAttr>();
    writeCode(writer, AttributeCode::Dictionary);
    writer.writeVarInt(dict.size());
    for (const NamedAttribute &entry : dict) {
      writer.writeOwnedString(entry.getName().getValue());
      writer.writeAttribute(entry.getValue());
    }
    return success();
  }
  if (kind == attributeKinds.type) {
    writeCode(writer, AttributeCode::Type);
    writer.writeType(attr.cast<TypeAttr>().getValue());
    return success();
  }
  if (kind == attributeKinds.symbolRef) {
    auto symbol = attr.cast<SymbolRefAttr>();
    writeCode(writer, AttributeCode::SymbolRef);
    writer.writeOwnedString(symbol.getRootReference().getValue());
    writer.writeVarInt(symbol.getNestedReferences().size());
    for (StringAttr nested : symbol.getNestedReferences())
      writer.writeOwnedString(nested.getValue());
    return success();
  }
  if (kind == attributeKinds.denseResource) {
    auto resource = attr.cast<DenseResourceElementsAttr>();
    // The reference is read back as a builtin resource, so a handle that
    // another dialect owns keeps the printed form.
    if (resource.getRawHandle().getDialect() != getDialect())
      return failure();
    writeCode(writer, AttributeCode::DenseResource);
    writer.writeResourceHandle(resource.getRawHandle());
    writer.writeType(resource.getType());
    return success();
  }
  return failure();
}

LogicalResult BuiltinBytecodeInterface::writeType(Type type, DialectBytecodeWriter &writer) const {
  TypeID kind = type.getTypeID();
  if (kind == typeKinds.integer) {
    auto intType = type.cast<IntegerType>();
    writeCode(writer, TypeCode::Integer);
    writer.writeVarInt((static_cast<uint64_t>(intType.getWidth()) << 2) |
                       static_cast<uint64_t>(intType.getSignedness()));
    return success();
  }
  if (kind == typeKinds.floatType) {
    writeCode(writer, getFloatTypeCode(type.cast<FloatType>()));
    return success();
  }
  if (kind == typeKinds.index) {
    writeCode(writer, TypeCode::Index);
    return success();
  }
  if (kind == typeKinds.none) {
    writeCode(writer, TypeCode::None);
    return success();
  }
  if (kind == typeKinds.function) {
    auto function = type.cast<FunctionType>();
    writeCode(writer, TypeCode::Function);
    writeTypeList(writer, function.getInputs());
    writeTypeList(writer, function.getResults());
    return success();
  }
  if (kind == typeKinds.tuple) {
    writeCode(writer, TypeCode::Tuple);
    writeTypeList(writer, type.cast<TupleType>().getTypes());
    return success();
  }
  return failure();
}

} // namespace quor
