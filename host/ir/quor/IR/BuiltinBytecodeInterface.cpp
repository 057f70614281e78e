/*
 * Encodes the builtin attributes, locations and types as bytecode entries and decodes them again.
 * An entry is a numeric code followed by the fields of that kind, untagged, so each read helper
 * must consume exactly what the matching write branch produced, in the same order. Writing picks
 * the code by comparing the entity's TypeID with IDs cached at construction; reading switches on
 * the code. Nested attributes and types are handed to the reader or writer object. Writing returns
 * failure, before any output, for what the encoding cannot hold; reading returns a null attribute
 * or type on failure.
 */
#include "quor/IR/BuiltinBytecodeInterface.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"

#include <cstdint>
#include <optional>

namespace quor {

namespace {

/// The first field of every builtin attribute and location entry.
enum class AttributeCode : uint64_t {
  // These numbers are what the bytes contain, so changing one makes existing bytecode decode as
  // another kind. A new kind needs an unused number, a branch in the writer and a case in
  // readAttribute.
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
  // Numbered apart from AttributeCode: 0 means an integer type here and a string there, and only
  // the choice of readType or readAttribute tells them apart. Each float format has a code of its
  // own, so a float type entry has no further fields.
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

// The overloads are chosen by enum type, which keeps a code from being written from the wrong
// table. Both enums have uint64_t as underlying type, so the cast loses nothing, and readAttribute
// and readType read the code back with readVarInt.
void writeCode(DialectBytecodeWriter &writer, AttributeCode code) {
  writer.writeVarInt(static_cast<uint64_t>(code));
}
void writeCode(DialectBytecodeWriter &writer, TypeCode code) {
  writer.writeVarInt(static_cast<uint64_t>(code));
}

/// The width of the values of an integer or index type; nothing for any
/// other type.
std::optional<unsigned> getIntegerValueWidth(Type type) {
  // Both directions derive the width here, which is why an integer entry stores no width next to
  // its value. A change for one type changes how its values are read as well as written.
  if (auto intType = type.dyn_cast<IntegerType>())
    return intType.getWidth();
  if (type.isa<IndexType>())
    return IndexType::kWidth;
  return std::nullopt;
}

// F128 leaves the switch and shares the final return, so every path returns a value without a
// default case. A new float kind needs its own case here, as it would otherwise be written as
// F128, and one in readType.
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

// The count comes first, so a list marks its own end and a function type can store two of them
// back to back. An empty list is the single count 0.
void writeTypeList(DialectBytecodeWriter &writer, ArrayRef<Type> types) {
  writer.writeVarInt(types.size());
  for (Type type : types)
    writer.writeType(type);
}

/// The counts of lists are not trusted for reserving memory: a corrupt count
/// runs out of bytes after a few elements instead.
LogicalResult readTypeList(DialectBytecodeReader &reader, SmallVectorImpl<Type> &types) {
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return failure();
  for (uint64_t i = 0; i != count; ++i) {
    Type type;
    if (failed(reader.readType(type)))
      return failure();
    // Elements are appended, so a failure part way leaves the earlier ones in `types`; the callers
    // drop the vector in that case.
    types.push_back(type);
  }
  return success();
}

// Reads a nested attribute and insists that it is a location. `what` is the subject of the error
// message, as in "the callee of a call-site location must be a location".
LogicalResult readLocation(DialectBytecodeReader &reader, StringRef what, LocationAttr &result) {
  Attribute attr;
  if (failed(reader.readAttribute(attr)))
    return failure();
  // The cast gives null for an attribute of another kind, so `result` may be null when this
  // function fails and is usable only after success.
  result = attr.dyn_cast<LocationAttr>();
  if (!result)
    return reader.emitError(what + " must be a location");
  return success();
}

// The counterpart of writeOwnedString: strings, file names, location names, dictionary names and
// symbol names are all read through here. They are fields of their entry, not nested attributes.
LogicalResult readStringAttr(DialectBytecodeReader &reader, QuorContext *context,
                             StringAttr &result) {
  return reader.readStringAttr(context, result);
}

// The type precedes the value because the value's bytes can only be read once the width is known.
// For an i8 the type yields 8, and an 8-bit value is then requested.
Attribute readIntegerAttr(DialectBytecodeReader &reader) {
  Type type;
  if (failed(reader.readType(type)))
    return {};
  std::optional<unsigned> width = getIntegerValueWidth(type);
  if (!width) {
    (void)reader.emitError("an integer attribute needs an integer or index type");
    return {};
  }
  FailureOr<APInt> value = reader.readAPIntWithKnownWidth(*width);
  if (failed(value))
    return {};
  // IntegerAttr::get requires a value of exactly the type's width, so this is checked before the
  // call rather than left to it.
  if (value->getBitWidth() != *width) {
    (void)reader.emitError("the integer read has " + Twine(value->getBitWidth()) +
                           " bits, its type " + Twine(*width));
    return {};
  }
  return IntegerAttr::get(type, *value);
}

// Works like readIntegerAttr, with the type's float semantics in the role of the width: they
// decide how the value is read and are not stored separately.
Attribute readFloatAttr(DialectBytecodeReader &reader) {
  Type anyType;
  if (failed(reader.readType(anyType)))
    return {};
  auto type = anyType.dyn_cast<FloatType>();
  if (!type) {
    (void)reader.emitError("a float attribute needs a float type");
    return {};
  }
  FailureOr<APFloat> value = reader.readAPFloatWithKnownSemantics(type.getFloatSemantics());
  if (failed(value))
    return {};
  // Formats are compared by the address of their semantics object, the same test that the writer
  // makes. FloatAttr::get requires the value to have the type's semantics.
  if (&value->getSemantics() != &type.getFloatSemantics()) {
    (void)reader.emitError("the float read has another format than its type");
    return {};
  }
  return FloatAttr::get(type, *value);
}

// The elements are complete attributes of any kind, read through the reader. A count of 0 skips
// the loop and gives the empty array.
Attribute readArrayAttr(DialectBytecodeReader &reader, QuorContext *context) {
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return {};
  SmallVector<Attribute, 8> elements;
  for (uint64_t i = 0; i != count; ++i) {
    Attribute element;
    if (failed(reader.readAttribute(element)))
      return {};
    elements.push_back(element);
  }
  return ArrayAttr::get(context, elements);
}

Attribute readDictionaryAttr(DialectBytecodeReader &reader, QuorContext *context) {
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return {};
  SmallVector<NamedAttribute, 8> entries;
  for (uint64_t i = 0; i != count; ++i) {
    NamedAttribute entry;
    // The name must be read before the value, as the writer emits them; `||` evaluates left to
    // right and stops at the first failure.
    if (failed(readStringAttr(reader, context, entry.name)) ||
        failed(reader.readAttribute(entry.value)))
      return {};
    // The writer stores the entries sorted, each name once; anything else
    // would be a dictionary that cannot exist.
    if (!entries.empty() && !(entries.back() < entry)) {
      (void)reader.emitError("dictionary entry '" + entry.name.getValue() +
                             "' is out of order or repeated after '" +
                             entries.back().name.getValue() + "'");
      return {};
    }
    entries.push_back(entry);
  }
  // getWithSorted expects sorted, unique names, which the strict comparison in the loop has
  // established. With names a, c, b the third entry fails because c < b is false; with a, a the
  // second fails because a < a is false.
  return DictionaryAttr::getWithSorted(context, entries);
}

// The layout is root, number of nested names, then those names: `@root::@a::@b` is stored as root,
// 2, a, b, and a plain `@root` as root, 0.
Attribute readSymbolRefAttr(DialectBytecodeReader &reader, QuorContext *context) {
  StringAttr root;
  uint64_t count;
  if (failed(readStringAttr(reader, context, root)) || failed(reader.readVarInt(count)))
    return {};
  SmallVector<StringAttr, 4> nested;
  for (uint64_t i = 0; i != count; ++i) {
    StringAttr name;
    if (failed(readStringAttr(reader, context, name)))
      return {};
    nested.push_back(name);
  }
  return SymbolRefAttr::get(root, nested);
}

// The resource handle comes before the type, the reverse of integer and float entries, since
// nothing in reading the handle depends on the type.
Attribute readDenseResourceAttr(DialectBytecodeReader &reader, Dialect *builtin) {
  FailureOr<AsmDialectResourceHandle> handle = reader.readResourceHandle();
  if (failed(handle))
    return {};
  // Mirrors the check in the writer, which emits this entry only for handles owned by the builtin
  // dialect.
  if (handle->getDialect() != builtin) {
    (void)reader.emitError("a dense_resource attribute needs a resource of the builtin dialect");
    return {};
  }
  Type type;
  if (failed(reader.readType(type)))
    return {};
  return DenseResourceElementsAttr::get(type, *handle);
}

Attribute readFileLineColLoc(DialectBytecodeReader &reader, QuorContext *context) {
  StringAttr file;
  // Both are left unset until their reads succeed; the chain below returns on the first failure,
  // so they are not used before that.
  unsigned line, column;
  if (failed(readStringAttr(reader, context, file)) || failed(reader.readVarInt(line)) ||
      failed(reader.readVarInt(column)))
    return {};
  return FileLineColLoc::get(file, line, column);
}

Attribute readNameLoc(DialectBytecodeReader &reader, QuorContext *context) {
  StringAttr name;
  LocationAttr child;
  if (failed(readStringAttr(reader, context, name)) ||
      failed(readLocation(reader, "the child of a name location", child)))
    return {};
  // The writer gives a childless name location the unknown child and keeps
  // an explicit unknown child in printed form.
  if (child.isa<UnknownLoc>())
    return NameLoc::get(name);
  // Any other child was written as it is, so it is passed on unchanged.
  return NameLoc::get(name, child);
}

// Callee first, then caller. Both are locations, so swapping the two reads would still succeed and
// silently exchange them.
Attribute readCallSiteLoc(DialectBytecodeReader &reader) {
  LocationAttr callee, caller;
  if (failed(readLocation(reader, "the callee of a call-site location", callee)) ||
      failed(readLocation(reader, "the caller of a call-site location", caller)))
    return {};
  return CallSiteLoc::get(callee, caller);
}

// Metadata may be absent, which is why it goes through the optional form and a null `metadata` is
// no error. It precedes the count and the locations.
Attribute readFusedLoc(DialectBytecodeReader &reader, QuorContext *context) {
  Attribute metadata;
  uint64_t count;
  if (failed(reader.readOptionalAttribute(metadata)) || failed(reader.readVarInt(count)))
    return {};
  // As in the text, which has no form for a fused location without parts.
  if (count == 0) {
    (void)reader.emitError("a fused location needs at least one location");
    return {};
  }
  SmallVector<Location, 4> locations;
  for (uint64_t i = 0; i != count; ++i) {
    LocationAttr loc;
    if (failed(readLocation(reader, "each part of a fused location", loc)))
      return {};
    locations.push_back(loc);
  }
  return FusedLoc::get(context, locations, metadata);
}

// Decodes the single field into which writeType packs the width and the signedness.
Type readIntegerType(DialectBytecodeReader &reader, QuorContext *context) {
  uint64_t field;
  if (failed(reader.readVarInt(field)))
    return {};
  // The low two bits hold the signedness and the rest the width: 130 gives width 130 >> 2 = 32 and
  // signedness 130 & 3 = 2.
  uint64_t width = field >> 2;
  uint64_t signedness = field & 3;
  // Two bits can also hold 3, which is no signedness, so it must be rejected before the cast to
  // the enum.
  if (signedness > IntegerType::Unsigned) {
    (void)reader.emitError("integer type signedness " + Twine(signedness) + " is not 0, 1 or 2");
    return {};
  }
  // The range is checked while the width still has 64 bits. After the cast to unsigned, a width of
  // 2^32 + 8 would pass for 8.
  if (width == 0 || width > IntegerType::kMaxWidth) {
    (void)reader.emitError("integer type width " + Twine(width) +
                           " is out of range: it must be from 1 to " +
                           Twine(IntegerType::kMaxWidth));
    return {};
  }
  return IntegerType::get(context, static_cast<unsigned>(width),
                          static_cast<IntegerType::SignednessSemantics>(signedness));
}

} // namespace

// Caches the type IDs that the write methods compare against. The lists are positional and their
// elements all have the same type, so two swapped entries would still compile but send attributes
// or types into the wrong branch; keep them in the order in which the members are declared.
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
    // The file name, line and column go out in the order readFileLineColLoc expects.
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

// Handles the kinds that writeAttribute did not. Each branch that can refuse does so before
// writeCode, so a failure leaves no partial entry behind; keep that order when adding a kind.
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
    // The child field is written even when there is no child, so the entry needs no presence flag;
    // readNameLoc turns the unknown location back into no child.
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
    // getMetadata may be null, which writeAttribute has no way to mark here; the optional form
    // matches readOptionalAttribute in readFusedLoc.
    writer.writeOptionalAttribute(fused.getMetadata());
    writer.writeVarInt(fused.getLocations().size());
    for (Location element : fused.getLocations())
      writer.writeAttribute(element);
    return success();
  }
  if (kind == attributeKinds.integer) {
    auto intAttr = attr.cast<IntegerAttr>();
    std::optional<unsigned> width = getIntegerValueWidth(intAttr.getType());
    // The reader takes the width from the type alone, so a value whose type gives no width, or a
    // different one, could not be read back.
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
    // The null test must come first, as the semantics are then taken from `floatType`. A value in
    // another format than its type cannot be expressed, because the entry records the format only
    // through the type.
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
    // A DictionaryAttr keeps its entries sorted by name and unique, so plain iteration yields the
    // strictly rising order that readDictionaryAttr demands.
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
    // The count covers the nested names only, not the root.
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
  // Reached by kinds without a code here, such as OpaqueAttr.
  return failure();
}

// Follows the same pattern as writeAttribute: compare the cached ID, write the code, then the
// fields if the type has any.
LogicalResult BuiltinBytecodeInterface::writeType(Type type, DialectBytecodeWriter &writer) const {
  TypeID kind = type.getTypeID();
  if (kind == typeKinds.integer) {
    auto intType = type.cast<IntegerType>();
    writeCode(writer, TypeCode::Integer);
    // Widening before the shift keeps the top bits of the width. The signedness fits in the two
    // bits freed: width 32 with signedness 2 becomes 128 | 2 = 130, and width 1 with signedness 0
    // becomes 4.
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
    // Inputs, then results, each with its own count. A function with one input and no results is
    // stored as 1, the input type, 0.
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

// Expects the reader to stand at the code of an entry. The helpers report malformed content
// themselves, and their null result is passed on as the failure.
Attribute BuiltinBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  QuorContext *context = getContext();
  // The enum has a fixed underlying type, so casting any 64-bit code is well defined. A code
  // without a case, such as 14, falls out of the switch to the error below.
  switch (static_cast<AttributeCode>(code)) {
  case AttributeCode::String: {
    StringAttr str;
    if (failed(readStringAttr(reader, context, str)))
      return {};
    return str;
  }
  case AttributeCode::Integer:
    return readIntegerAttr(reader);
  case AttributeCode::Float:
    return readFloatAttr(reader);
  case AttributeCode::Unit:
    return UnitAttr::get(context);
  case AttributeCode::Array:
    return readArrayAttr(reader, context);
  case AttributeCode::Dictionary:
    return readDictionaryAttr(reader, context);
  case AttributeCode::Type: {
    Type type;
    if (failed(reader.readType(type)))
      return {};
    return TypeAttr::get(type);
  }
  case AttributeCode::SymbolRef:
    return readSymbolRefAttr(reader, context);
  case AttributeCode::DenseResource:
    // getDialect() is the dialect this interface was constructed for, the one the writer compares
    // handle owners with.
    return readDenseResourceAttr(reader, getDialect());
  case AttributeCode::UnknownLoc:
    return UnknownLoc::get(context);
  case AttributeCode::FileLineColLoc:
    return readFileLineColLoc(reader, context);
  case AttributeCode::NameLoc:
    return readNameLoc(reader, context);
  case AttributeCode::CallSiteLoc:
    return readCallSiteLoc(reader);
  case AttributeCode::FusedLoc:
    return readFusedLoc(reader, context);
  }
  (void)reader.emitError("unknown builtin attribute code " + Twine(code));
  return {};
}

// The type counterpart of readAttribute, with the same treatment of unknown codes and the same
// null result on failure.
Type BuiltinBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  QuorContext *context = getContext();
  // Float types carry no fields, so the code alone selects the kind; these cases must stay the
  // inverse of getFloatTypeCode.
  auto floatType = [&](FloatType::Kind kind) { return FloatType::get(context, kind); };
  switch (static_cast<TypeCode>(code)) {
  case TypeCode::Integer:
    return readIntegerType(reader, context);
  case TypeCode::Index:
    return IndexType::get(context);
  case TypeCode::None:
    return NoneType::get(context);
  case TypeCode::F16:
    return floatType(FloatType::Kind::F16);
  case TypeCode::BF16:
    return floatType(FloatType::Kind::BF16);
  case TypeCode::F32:
    return floatType(FloatType::Kind::F32);
  case TypeCode::F64:
    return floatType(FloatType::Kind::F64);
  case TypeCode::F80:
    return floatType(FloatType::Kind::F80);
  case TypeCode::F128:
    return floatType(FloatType::Kind::F128);
  case TypeCode::Tuple: {
    SmallVector<Type, 4> types;
    if (failed(readTypeList(reader, types)))
      return {};
    return TupleType::get(context, types);
  }
  case TypeCode::Function: {
    SmallVector<Type, 4> inputs, results;
    // The left-to-right order of `||` makes the first list the inputs. Both lists have the same
    // form, so exchanging the reads would go unnoticed.
    if (failed(readTypeList(reader, inputs)) || failed(readTypeList(reader, results)))
      return {};
    return FunctionType::get(context, inputs, results);
  }
  }
  (void)reader.emitError("unknown builtin type code " + Twine(code));
  return {};
}

} // namespace quor
