#include "GeoDialect.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Operation.h"
#include "quor/IR/OperationName.h"

#include <memory>

namespace geo {

namespace {
/// The identity of the operation `geo.polygon`.
struct PolygonOp {};

PolygonProperties &getProperties(Operation *op) {
  return op->getPropertiesStorageAs<PolygonProperties>();
}

LogicalResult propertiesError(InFlightDiagnostic *diag, StringRef message) {
  if (diag)
    *diag << message;
  return failure();
}

// In text the properties are the dictionary `<{label = "...", sides = N : i64}>`.
void addPropertiesAsAttributes(Operation *op, NamedAttrList &attrs) {
  const PolygonProperties &props = getProperties(op);
  QuorContext *context = op->getContext();
  attrs.append("label", StringAttr::get(context, props.label));
  attrs.append("sides", IntegerAttr::get(IntegerType::get(context, 64), props.sides));
}

Attribute getPropertiesAsAttribute(Operation *op) {
  NamedAttrList attrs;
  addPropertiesAsAttributes(op, attrs);
  return attrs.getDictionary(op->getContext());
}

// Entries left out keep their defaults and unknown ones are refused: files
// of version 4 and older hold the properties as attributes among the
// others, and the reader offers them to the operation one at a time.
LogicalResult setPropertiesFromAttribute(Operation *op, Attribute attr, InFlightDiagnostic *diag) {
  auto dict = attr.dyn_cast<DictionaryAttr>();
  if (!dict)
    return propertiesError(diag, "expected the properties {label = \"...\", sides = N : i64}");
  PolygonProperties props;
  for (const NamedAttribute &entry : dict) {
    StringRef name = entry.getName().getValue();
    if (name == "label") {
      auto label = entry.getValue().dyn_cast<StringAttr>();
      if (!label)
        return propertiesError(diag, "the property 'label' must be a string");
      props.label = label.getValue().str();
    } else if (name == "sides") {
      auto sides = entry.getValue().dyn_cast<IntegerAttr>();
      if (!sides || !sides.getValue().isSignedIntN(64))
        return propertiesError(diag, "the property 'sides' must be an integer of 64 bits");
      props.sides = sides.getInt();
    } else {
      return propertiesError(diag, "unknown property '" + name.str() + "'");
    }
  }
  getProperties(op) = std::move(props);
  return success();
}

/// The bytecode of the properties: `sides` as a signed varint, then
/// `label` as a string.
class PolygonBytecode final : public BytecodeOpInterface::Concept {
public:
  void writeProperties(Operation *op, DialectBytecodeWriter &writer) const override {
    const PolygonProperties &props = getProperties(op);
    writer.writeSignedVarInt(props.sides);
    writer.writeOwnedString(props.label);
  }

  LogicalResult readProperties(Operation *op, DialectBytecodeReader &reader) const override {
    PolygonProperties props;
    StringRef label;
    if (failed(reader.readSignedVarInt(props.sides)) || failed(reader.readString(label)))
      return failure();
    props.label = label.str();
    getProperties(op) = std::move(props);
    return success();
  }
};
} // namespace

void GeoDialect::registerOperations() {
  OperationDefinition polygon;
  polygon.name = "geo.polygon";
  polygon.typeID = TypeID::get<PolygonOp>();
  polygon.propertiesStorageSize = sizeof(PolygonProperties);
  polygon.initProperties = [](void *storage) { ::new (storage) PolygonProperties(); };
  polygon.destroyProperties = [](void *storage) {
    static_cast<PolygonProperties *>(storage)->~PolygonProperties();
  };
  polygon.populateInherentAttrs = addPropertiesAsAttributes;
  polygon.getPropertiesAsAttr = getPropertiesAsAttribute;
  polygon.setPropertiesFromAttr = setPropertiesFromAttribute;
  polygon.addInterface<BytecodeOpInterface>(std::make_unique<PolygonBytecode>());
  addOperation(std::move(polygon));
}

} // namespace geo
