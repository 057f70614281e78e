/*
 * Defines how the `test` dialect's operations are registered and created, and how their properties
 * convert to and from dictionary attributes and bytecode. registerOperations fills one definition
 * per operation; where there are properties, its hooks construct, destroy and convert their
 * storage. The bytecode side is reached in different ways: some definitions carry an interface
 * object, DialectPropsOp gets its own through getRegisteredInterfaceForOp, and PropsNoInterfaceOp
 * has none. The create functions that take properties build the operation first and then assign
 * them, because the storage belongs to the operation.
 */
#include "dialects/TestOps.h"

#include "dialects/TestDialect.h"

#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/OpTraits.h"

#include <initializer_list>
#include <memory>
#include <new>
#include <string>

namespace quor::test {

namespace {
/// Reports `message` through `diag` when given; always a failure.
LogicalResult reportPropertiesError(InFlightDiagnostic *diag, const std::string &message) {
  if (diag)
    *diag << message;
  return failure();
}

/// Properties storage constructed and destroyed as a `PropertiesT`.
template <class PropertiesT> void setPropertiesStorage(OperationDefinition &definition) {
  // The size and both hooks have to describe the same type. Construction happens by placement in
  // storage that already exists, and destruction runs the destructor without freeing that storage.
  definition.propertiesStorageSize = sizeof(PropertiesT);
  // The `::` selects the global placement form, even if `PropertiesT` declares an operator new of
  // its own.
  definition.initProperties = [](void *storage) { ::new (storage) PropertiesT(); };
  definition.destroyProperties = [](void *storage) {
    static_cast<PropertiesT *>(storage)->~PropertiesT();
  };
}

/// The properties of an operation as a dictionary of the attributes that
/// `populate` adds.
template <class PopulateFn> Attribute getPropertiesDictionary(Operation *op, PopulateFn populate) {
  // Called with the same function that serves as the operation's populateInherentAttrs hook, so
  // the dictionary and the inherent attributes list the same entries.
  NamedAttrList attrs;
  populate(op, attrs);
  return attrs.getDictionary(op->getContext());
}

/// Checks that `attr` is a dictionary whose entries all have names in
/// `known`; reports the first problem.
LogicalResult checkPropertiesDictionary(Attribute attr, StringRef opName,
                                        std::initializer_list<StringRef> known,
                                        InFlightDiagnostic *diag) {
  // A null attribute is tolerated and reported like one of the wrong kind.
  auto dict = attr.dyn_cast_or_null<DictionaryAttr>();
  if (!dict)
    return reportPropertiesError(diag,
                                 "the properties of '" + opName.str() + "' must be a dictionary");
  // Only unknown names are rejected here; a missing one is left to the caller to handle. With an
  // empty `known` no entry can match, so just the empty dictionary passes.
  for (const NamedAttribute &entry : dict) {
    bool isKnown = false;
    for (StringRef name : known)
      isKnown |= entry.getName().getValue() == name;
    if (!isKnown)
      return reportPropertiesError(diag, "unknown property '" + entry.getName().str() + "' of '" +
                                             opName.str() + "'");
  }
  return success();
}

/// Reads an optional integer entry of a properties dictionary.
LogicalResult readValueEntry(DictionaryAttr dict, StringRef opName, int64_t &value,
                             InFlightDiagnostic *diag) {
  // A missing entry counts as success and leaves `value` as the caller initialized it.
  Attribute entry = dict.get("value");
  if (!entry)
    return success();
  auto integer = entry.dyn_cast<IntegerAttr>();
  // The fit is tested before getInt is called, so a value that needs more than 64 bits is reported
  // and never handed to it. The null test has to come first, as getValue needs an integer
  // attribute.
  if (!integer || !integer.getValue().isSignedIntN(64))
    return reportPropertiesError(diag, "property 'value' of '" + opName.str() +
                                           "' must be an integer of at most 64 bits");
  value = integer.getInt();
  return success();
}

// `value` is listed whatever its number, the other entries only when set. The names have to match
// those that setPropsFromAttr accepts, or the dictionary could not be read back.
void populatePropsAttrs(Operation *op, NamedAttrList &attrs) {
  const PropsProperties &props = PropsOp::getProperties(op);
  QuorContext *context = op->getContext();
  attrs.append("value", IntegerAttr::get(IntegerType::get(context, 64), props.value));
  if (props.name)
    attrs.append("name", props.name);
  if (props.payload)
    attrs.append("payload", props.payload);
  // A dictionary holds attributes, so the type is wrapped in a TypeAttr; setPropsFromAttr unwraps
  // it.
  if (props.type)
    attrs.append("type", TypeAttr::get(props.type));
}

// Reverses populatePropsAttrs. The values are collected in a local object and assigned at the very
// end, so a failure leaves the operation's properties as they were. Entries absent from the
// dictionary get their default, not the operation's previous value.
LogicalResult setPropsFromAttr(Operation *op, Attribute attr, InFlightDiagnostic *diag) {
  StringRef opName = PropsOp::getOperationName();
  if (failed(checkPropertiesDictionary(attr, opName, {"value", "name", "payload", "type"}, diag)))
    return failure();
  // This cast relies on checkPropertiesDictionary having accepted `attr` as a dictionary.
  auto dict = attr.cast<DictionaryAttr>();
  PropsProperties props;
  if (failed(readValueEntry(dict, opName, props.value, diag)))
    return failure();
  if (Attribute name = dict.get("name")) {
    props.name = name.dyn_cast<StringAttr>();
    if (!props.name)
      return reportPropertiesError(diag, "property 'name' of 'test.props' must be a string");
  }
  // Any kind of attribute is accepted as payload; a missing entry gives null, meaning no payload.
  props.payload = dict.get("payload");
  if (Attribute type = dict.get("type")) {
    auto typeAttr = type.dyn_cast<TypeAttr>();
    if (!typeAttr)
      return reportPropertiesError(diag, "property 'type' of 'test.props' must be a type");
    props.type = typeAttr.getValue();
  }
  PropsOp::getProperties(op) = props;
  return success();
}

void populateValueAttrs(Operation *op, NamedAttrList &attrs) {
  // The storage is read by type and not through an operation class, so that PropsNoInterfaceOp and
  // DialectPropsOp can share this function. Both have to keep ValueProperties as their storage
  // type.
  const ValueProperties &props = op->getPropertiesStorageAs<ValueProperties>();
  attrs.append("value", IntegerAttr::get(IntegerType::get(op->getContext(), 64), props.value));
}

// `OpT` supplies the operation name for the messages, which is why this hook is instantiated per
// operation. As in setPropsFromAttr, the operation changes only once every check has passed.
template <class OpT>
LogicalResult setValueFromAttr(Operation *op, Attribute attr, InFlightDiagnostic *diag) {
  StringRef opName = OpT::getOperationName();
  if (failed(checkPropertiesDictionary(attr, opName, {"value"}, diag)))
    return failure();
  ValueProperties props;
  if (failed(readValueEntry(attr.cast<DictionaryAttr>(), opName, props.value, diag)))
    return failure();
  OpT::getProperties(op) = props;
  return success();
}

// Both methods have to handle the same fields in the same order: value, name, optional payload,
// type flag, type. A field added on one side alone would make the other misread all that follows
// it.
class PropsBytecode final : public BytecodeOpInterface::Concept {
public:
  void writeProperties(Operation *op, DialectBytecodeWriter &writer) const override {
    const PropsProperties &props = PropsOp::getProperties(op);
    writer.writeSignedVarInt(props.value);
    writer.writeOwnedString(props.name ? props.name.getValue() : StringRef());
    writer.writeOptionalAttribute(props.payload);
    // The flag tells the reader whether a type follows; a null type is never passed to writeType.
    writer.writeOwnedBool(static_cast<bool>(props.type));
    if (props.type)
      writer.writeType(props.type);
  }

  /// The empty name reads back as no name: the encoding cannot tell them
  /// apart.
  LogicalResult readProperties(Operation *op, DialectBytecodeReader &reader) const override {
    // Filled field by field and copied to the operation only at the end, so a failed read does not
    // leave it with half of its properties.
    PropsProperties props;
    StringRef name;
    // Tested only after readBool has succeeded, since the `||` chain below stops at the first
    // failure; its order is therefore part of the logic.
    bool hasType;
    if (failed(reader.readSignedVarInt(props.value)) || failed(reader.readString(name)) ||
        failed(reader.readOptionalAttribute(props.payload)) || failed(reader.readBool(hasType)) ||
        (hasType && failed(reader.readType(props.type))))
      return failure();
    if (!name.empty())
      props.name = StringAttr::get(op->getContext(), name);
    PropsOp::getProperties(op) = props;
    return success();
  }
};

// Holds no state, so one object can serve every operation that stores ValueProperties. The single
// field is read straight into the operation's storage, without the local copy that PropsBytecode
// uses.
class ValueBytecode final : public BytecodeOpInterface::Concept {
public:
  void writeProperties(Operation *op, DialectBytecodeWriter &writer) const override {
    writer.writeSignedVarInt(op->getPropertiesStorageAs<ValueProperties>().value);
  }
  LogicalResult readProperties(Operation *op, DialectBytecodeReader &reader) const override {
    return reader.readSignedVarInt(op->getPropertiesStorageAs<ValueProperties>().value);
  }
};

// There is nothing to encode, so writing is a no-op and reading is left to the base class.
class EmptyBytecode final : public BytecodeOpInterface::Concept {
public:
  void writeProperties(Operation *, DialectBytecodeWriter &) const override {}
};

OperationDefinition makeDefinition(StringRef name, TypeID typeID) {
  OperationDefinition definition;
  definition.name = name.str();
  definition.typeID = typeID;
  return definition;
}

// Creates the operation as its last step, so anything it has no parameter for, such as successors
// or regions, has to be in `state` before the call.
Operation *createWithState(OpBuilder &builder, OperationState &state, ArrayRef<Value> operands,
                           ArrayRef<Type> resultTypes, ArrayRef<NamedAttribute> attributes) {
  state.addOperands(operands);
  state.addTypes(resultTypes);
  state.addAttributes(attributes);
  return builder.create(state);
}
} // namespace

void TestDialect::registerOperations() {
  addOperation(makeDefinition(GenericOp::getOperationName(), TypeID::get<GenericOp>()));
  addOperation(makeDefinition(BranchOp::getOperationName(), TypeID::get<BranchOp>()));
  addOperation(makeDefinition(ReturnOp::getOperationName(), TypeID::get<ReturnOp>()));

  OperationDefinition isolated =
      makeDefinition(IsolatedOp::getOperationName(), TypeID::get<IsolatedOp>());
  // Traits, hooks and interfaces have to be set before the definition is moved into addOperation.
  isolated.addTrait<OpTrait::IsIsolatedFromAbove>();
  addOperation(std::move(isolated));

  OperationDefinition props = makeDefinition(PropsOp::getOperationName(), TypeID::get<PropsOp>());
  setPropertiesStorage<PropsProperties>(props);
  props.populateInherentAttrs = populatePropsAttrs;
  props.getPropertiesAsAttr = [](Operation *op) {
    return getPropertiesDictionary(op, populatePropsAttrs);
  };
  props.setPropertiesFromAttr = setPropsFromAttr;
  props.addInterface<BytecodeOpInterface>(std::make_unique<PropsBytecode>());
  addOperation(std::move(props));

  // Has properties but no bytecode interface, neither here nor from the dialect, which leaves the
  // dictionary hooks as the only conversion defined for them.
  OperationDefinition noInterface =
      makeDefinition(PropsNoInterfaceOp::getOperationName(), TypeID::get<PropsNoInterfaceOp>());
  setPropertiesStorage<ValueProperties>(noInterface);
  noInterface.populateInherentAttrs = populateValueAttrs;
  noInterface.getPropertiesAsAttr = [](Operation *op) {
    return getPropertiesDictionary(op, populateValueAttrs);
  };
  noInterface.setPropertiesFromAttr = setValueFromAttr<PropsNoInterfaceOp>;
  addOperation(std::move(noInterface));

  // No interface is added here either, but getRegisteredInterfaceForOp supplies one for this
  // operation's name.
  OperationDefinition viaDialect =
      makeDefinition(DialectPropsOp::getOperationName(), TypeID::get<DialectPropsOp>());
  setPropertiesStorage<ValueProperties>(viaDialect);
  viaDialect.populateInherentAttrs = populateValueAttrs;
  viaDialect.getPropertiesAsAttr = [](Operation *op) {
    return getPropertiesDictionary(op, populateValueAttrs);
  };
  viaDialect.setPropertiesFromAttr = setValueFromAttr<DialectPropsOp>;
  addOperation(std::move(viaDialect));

  OperationDefinition empty =
      makeDefinition(EmptyPropsOp::getOperationName(), TypeID::get<EmptyPropsOp>());
  setPropertiesStorage<EmptyProperties>(empty);
  empty.getPropertiesAsAttr = [](Operation *op) -> Attribute {
    return DictionaryAttr::get(op->getContext());
  };
  empty.setPropertiesFromAttr = [](Operation *, Attribute attr, InFlightDiagnostic *diag) {
    // With no known names, an empty dictionary succeeds and one with any entry fails. Nothing is
    // stored, as there are no fields.
    return checkPropertiesDictionary(attr, EmptyPropsOp::getOperationName(), {}, diag);
  };
  empty.addInterface<BytecodeOpInterface>(std::make_unique<EmptyBytecode>());
  addOperation(std::move(empty));
}

const void *TestDialect::getRegisteredInterfaceForOp(TypeID interfaceID, OperationName name) const {
  // Static, so the returned pointer stays valid after the call and repeated queries get the same
  // object. Any other pair of interface and operation gets null.
  static const ValueBytecode dialectPropsBytecode;
  if (interfaceID == BytecodeOpInterface::getInterfaceID() &&
      name.getStringRef() == DialectPropsOp::getOperationName())
    return &dialectPropsBytecode;
  return nullptr;
}

Operation *GenericOp::create(OpBuilder &builder, Location loc, ArrayRef<Value> operands,
                             ArrayRef<Type> resultTypes, ArrayRef<NamedAttribute> attributes,
                             unsigned numRegions) {
  return builder.create(loc, getOperationName(), operands, resultTypes, attributes, numRegions);
}

Operation *BranchOp::create(OpBuilder &builder, Location loc, ArrayRef<Block *> successors,
                            ArrayRef<Value> operands) {
  OperationState state(loc, getOperationName());
  // Added before createWithState, which creates the operation from the finished state.
  state.addSuccessors(successors);
  return createWithState(builder, state, operands, {}, {});
}

Operation *ReturnOp::create(OpBuilder &builder, Location loc, ArrayRef<Value> operands) {
  OperationState state(loc, getOperationName());
  return createWithState(builder, state, operands, {}, {});
}

Operation *IsolatedOp::create(OpBuilder &builder, Location loc, ArrayRef<Value> operands,
                              ArrayRef<Type> resultTypes) {
  OperationState state(loc, getOperationName());
  // Adds one region but no blocks; filling it is up to the caller.
  state.addRegion();
  return createWithState(builder, state, operands, resultTypes, {});
}

Operation *PropsOp::create(OpBuilder &builder, Location loc, const Properties &properties,
                           ArrayRef<Value> operands, ArrayRef<Type> resultTypes,
                           ArrayRef<NamedAttribute> attributes) {
  OperationState state(loc, getOperationName());
  Operation *op = createWithState(builder, state, operands, resultTypes, attributes);
  // The storage exists only once the operation does, so the properties replace the default ones
  // here. Code that runs during creation cannot see them yet.
  getProperties(op) = properties;
  return op;
}

Operation *PropsNoInterfaceOp::create(OpBuilder &builder, Location loc,
                                      const Properties &properties) {
  OperationState state(loc, getOperationName());
  Operation *op = builder.create(state);
  getProperties(op) = properties;
  return op;
}

Operation *DialectPropsOp::create(OpBuilder &builder, Location loc, const Properties &properties) {
  OperationState state(loc, getOperationName());
  Operation *op = builder.create(state);
  getProperties(op) = properties;
  return op;
}

Operation *EmptyPropsOp::create(OpBuilder &builder, Location loc) {
  OperationState state(loc, getOperationName());
  return builder.create(state);
}

} // namespace quor::test
