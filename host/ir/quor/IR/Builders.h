/*
 * Gathers what an operation needs and creates it where the builder points. A caller either fills
 * an OperationState and passes it to create(), or uses the shorter create(), which fills one
 * itself. The insertion point is a block and a position in it; an operation created while there is
 * none stays unlinked. The helpers for types, attributes and locations forward to the static get()
 * of the class they return, and leave the insertion point alone.
 */
#ifndef QUOR_IR_BUILDERS_H
#define QUOR_IR_BUILDERS_H

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "quor/IR/Operation.h"
#include "quor/IR/OperationName.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/Support.h"
#include "quor/IR/ValueRange.h"

#include <cstdint>
#include <memory>

namespace quor {

class QuorContext;

/// Everything needed to create an operation.
class OperationState {
public:
  // Looks the name up in the context of `loc`, so the location decides which context the operation
  // belongs to.
  OperationState(Location loc, StringRef name);
  OperationState(Location loc, OperationName name);

  QuorContext *getContext() const { return location.getContext(); }

  void addOperands(ValueRange newOperands);
  void addOperand(Value operand) { operands.push_back(operand); }
  void addTypes(ArrayRef<Type> newTypes) { types.append(newTypes.begin(), newTypes.end()); }
  void addType(Type type) { types.push_back(type); }
  // Appending does not look for an earlier entry of the same name. The name is interned in the
  // context of `value`, which therefore must not be null.
  void addAttribute(StringRef attrName, Attribute value) { attributes.append(attrName, value); }
  void addAttribute(StringAttr attrName, Attribute value) { attributes.append(attrName, value); }
  void addAttributes(ArrayRef<NamedAttribute> newAttributes) { attributes.append(newAttributes); }
  void addSuccessors(Block *successor) { successors.push_back(successor); }
  void addSuccessors(ArrayRef<Block *> newSuccessors) {
    successors.append(newSuccessors.begin(), newSuccessors.end());
  }
  /// Adds an empty region, moved into the operation when it is created.
  Region *addRegion();
  // Takes over a region that the caller has already built, where the overload above starts an
  // empty one.
  void addRegion(std::unique_ptr<Region> region) { regions.push_back(std::move(region)); }
  /// The properties: held as they are by an unregistered operation, set
  /// through its definition for a registered one.
  void setProperties(Attribute properties) { propertiesAttr = properties; }

  // Also the source of the context, see getContext().
  Location location;
  OperationName name;
  SmallVector<Value, 4> operands;
  SmallVector<Type, 4> types;
  NamedAttrList attributes;
  SmallVector<Block *, 1> successors;
  // Owned by the state until an operation takes them; a state that is dropped unused frees them.
  SmallVector<std::unique_ptr<Region>, 1> regions;
  Attribute propertiesAttr;
};

/// Creates operations at an insertion point and makes attributes and types.
class OpBuilder {
public:
  // Starts without an insertion point, so operations stay unlinked until one is set.
  explicit OpBuilder(QuorContext *context) : context(context) {}

  QuorContext *getContext() const { return context; }

  // Insertion point.
  void setInsertionPointToEnd(Block *block) {
    insertBlock = block;
    insertPoint = block->end();
  }
  void setInsertionPointToStart(Block *block) {
    insertBlock = block;
    // This is the operation that is first now, or the end of an empty block. Operations created
    // next go before it in creation order, not each in front of the last.
    insertPoint = block->begin();
  }
  /// Inserts before `op`.
  void setInsertionPoint(Operation *op) {
    // `op` must be in a block, since the block is dereferenced to form the iterator.
    insertBlock = op->getBlock();
    insertPoint = Block::iterator(op, &insertBlock->getOperations());
  }
  /// Inserts after `op`.
  void setInsertionPointAfter(Operation *op) {
    setInsertionPoint(op);
    // Stepping past `op` gives the operation after it, or the end of the block if `op` is the last
    // one. Operations created next follow `op` in creation order.
    ++insertPoint;
  }
  // The position keeps its old value, which does no harm because insert() tests the block before
  // it reads the position.
  void clearInsertionPoint() { insertBlock = nullptr; }
  // Null while there is no insertion point.
  Block *getInsertionBlock() const { return insertBlock; }

  /// Creates an operation and inserts it at the insertion point, if any.
  Operation *create(const OperationState &state);
  /// Creates an operation without successors or properties.
  Operation *create(Location loc, StringRef name, ArrayRef<Value> operands = {},
                    ArrayRef<Type> resultTypes = {}, ArrayRef<NamedAttribute> attributes = {},
                    unsigned numRegions = 0);
  /// Inserts an operation that is in no block at the insertion point.
  Operation *insert(Operation *op);

  /// Appends a block to `parent` and moves the insertion point to its end.
  /// Arguments without a location get the unknown location.
  Block *createBlock(Region *parent, ArrayRef<Type> argTypes = {}, ArrayRef<Location> locs = {});

  // Types.
  IntegerType getI1Type() { return getIntegerType(1); }
  IntegerType getI8Type() { return getIntegerType(8); }
  IntegerType getI16Type() { return getIntegerType(16); }
  IntegerType getI32Type() { return getIntegerType(32); }
  IntegerType getI64Type() { return getIntegerType(64); }
  IntegerType getIntegerType(unsigned width,
                             IntegerType::SignednessSemantics signedness = IntegerType::Signless) {
    return IntegerType::get(context, width, signedness);
  }
  IndexType getIndexType() { return IndexType::get(context); }
  NoneType getNoneType() { return NoneType::get(context); }
  FloatType getF16Type() { return FloatType::getF16(context); }
  FloatType getBF16Type() { return FloatType::getBF16(context); }
  FloatType getF32Type() { return FloatType::getF32(context); }
  FloatType getF64Type() { return FloatType::getF64(context); }
  FloatType getF80Type() { return FloatType::getF80(context); }
  FloatType getF128Type() { return FloatType::getF128(context); }
  TupleType getTupleType(ArrayRef<Type> types) { return TupleType::get(context, types); }
  FunctionType getFunctionType(ArrayRef<Type> inputs, ArrayRef<Type> results) {
    return FunctionType::get(context, inputs, results);
  }

  // Attributes.
  StringAttr getStringAttr(StringRef value) { return StringAttr::get(context, value); }
  // `type` must be an integer or index type. The value is taken as signed, so -1 sets all bits of
  // a type wider than 64 bits too.
  IntegerAttr getIntegerAttr(Type type, int64_t value) { return IntegerAttr::get(type, value); }
  // The width of `value` must equal that of `type` exactly; nothing is extended or truncated here.
  IntegerAttr getIntegerAttr(Type type, const APInt &value) {
    return IntegerAttr::get(type, value);
  }
  IntegerAttr getI32IntegerAttr(int32_t value) { return getIntegerAttr(getI32Type(), value); }
  IntegerAttr getI64IntegerAttr(int64_t value) { return getIntegerAttr(getI64Type(), value); }
  IntegerAttr getIndexAttr(int64_t value) { return getIntegerAttr(getIndexType(), value); }
  // The result is also an IntegerAttr of type i1, so code that tests for both kinds should test
  // for BoolAttr first.
  BoolAttr getBoolAttr(bool value) { return BoolAttr::get(context, value); }
  // `type` must be a float type; a value it cannot represent is rounded to its format.
  FloatAttr getFloatAttr(Type type, double value) { return FloatAttr::get(type, value); }
  // The float is widened to double for the call and narrowed again in FloatAttr::get, which gives
  // back the same number.
  FloatAttr getF32FloatAttr(float value) { return FloatAttr::get(getF32Type(), value); }
  FloatAttr getF64FloatAttr(double value) { return FloatAttr::get(getF64Type(), value); }
  UnitAttr getUnitAttr() { return UnitAttr::get(context); }
  ArrayAttr getArrayAttr(ArrayRef<Attribute> values) { return ArrayAttr::get(context, values); }
  // The entries may come in any order, but each name only once.
  DictionaryAttr getDictionaryAttr(ArrayRef<NamedAttribute> values) {
    return DictionaryAttr::get(context, values);
  }
  TypeAttr getTypeAttr(Type type) { return TypeAttr::get(type); }
  SymbolRefAttr getSymbolRefAttr(StringRef root, ArrayRef<StringAttr> nested = {}) {
    return SymbolRefAttr::get(context, root, nested);
  }
  // The name is interned in the context of the builder, whereas NamedAttrList::append takes the
  // context from the value.
  NamedAttribute getNamedAttr(StringRef attrName, Attribute value) {
    return NamedAttribute(getStringAttr(attrName), value);
  }

  // Locations.
  UnknownLoc getUnknownLoc() { return UnknownLoc::get(context); }
  FileLineColLoc getFileLineColLoc(StringRef file, unsigned line, unsigned column) {
    return FileLineColLoc::get(context, file, line, column);
  }
  NameLoc getNameLoc(StringRef locName, LocationAttr child = LocationAttr()) {
    return NameLoc::get(getStringAttr(locName), child);
  }
  CallSiteLoc getCallSiteLoc(Location callee, Location caller) {
    return CallSiteLoc::get(callee, caller);
  }
  FusedLoc getFusedLoc(ArrayRef<Location> locs, Attribute metadata = Attribute()) {
    return FusedLoc::get(context, locs, metadata);
  }

private:
  // Not owned; it has to outlive the builder.
  QuorContext *context;
  // Null means no insertion point. The setters change the block and the position together, and the
  // position has a meaning only while the block is set.
  Block *insertBlock = nullptr;
  // New operations go before this position. If it names an operation that is about to be erased,
  // move the insertion point first.
  Block::iterator insertPoint;
};

} // namespace quor

#endif
