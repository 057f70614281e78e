#ifndef QUOR_TESTS_DIALECTS_TESTOPS_H
#define QUOR_TESTS_DIALECTS_TESTOPS_H

#include "quor/IR/Builders.h"
#include "quor/IR/Operation.h"

#include <cstdint>

namespace quor::test {

/// The properties of `test.props`, with their encoding in order: `value` as a
/// signed varint, `name` as a string (the empty one when null, so that an
/// empty name reads back as none), `payload` as
/// an optional attribute, then a bool telling whether `type` is set and, when
/// it is, the type. The attribute dictionary of the operation shows them as
/// the inherent attributes `value`, `name`, `payload` and `type` (the unset
/// ones left out).
struct PropsProperties {
  int64_t value = 0;
  StringAttr name;
  Attribute payload;
  Type type;

  bool operator==(const PropsProperties &other) const = default;
};

/// The properties of `test.props_no_iface` and `test.dialect_props`; the
/// latter encodes `value` as a signed varint and shows it as the inherent
/// attribute `value`.
struct ValueProperties {
  int64_t value = 0;

  bool operator==(const ValueProperties &other) const = default;
};

/// The properties of `test.empty_props`, whose encoding writes nothing.
struct EmptyProperties {};

/// Registered operations of the `test` dialect. Each has a name and a
/// `create` that builds it at the builder's insertion point.
///
/// `test.op`: no properties; any operands, results, attributes and regions.
struct GenericOp {
  static StringRef getOperationName() { return "test.op"; }
  static Operation *create(OpBuilder &builder, Location loc, ArrayRef<Value> operands = {},
                           ArrayRef<Type> resultTypes = {},
                           ArrayRef<NamedAttribute> attributes = {}, unsigned numRegions = 0);
};

/// `test.br`: no properties; branches to its successors with its operands.
struct BranchOp {
  static StringRef getOperationName() { return "test.br"; }
  static Operation *create(OpBuilder &builder, Location loc, ArrayRef<Block *> successors,
                           ArrayRef<Value> operands = {});
};

/// `test.ret`: no properties; returns its operands.
struct ReturnOp {
  static StringRef getOperationName() { return "test.ret"; }
  static Operation *create(OpBuilder &builder, Location loc, ArrayRef<Value> operands = {});
};

/// `test.isolated`: isolated from above, one region.
struct IsolatedOp {
  static StringRef getOperationName() { return "test.isolated"; }
  static Operation *create(OpBuilder &builder, Location loc, ArrayRef<Value> operands = {},
                           ArrayRef<Type> resultTypes = {});
};

/// `test.props`: properties encoded through the operation's bytecode
/// interface.
struct PropsOp {
  using Properties = PropsProperties;
  static StringRef getOperationName() { return "test.props"; }
  static Operation *create(OpBuilder &builder, Location loc, const Properties &properties,
                           ArrayRef<Value> operands = {}, ArrayRef<Type> resultTypes = {},
                           ArrayRef<NamedAttribute> attributes = {});
  static Properties &getProperties(Operation *op) {
    return op->getPropertiesStorageAs<Properties>();
  }
};

/// `test.props_no_iface`: properties storage, but no bytecode interface
/// either on the operation or through its dialect, so it cannot be written
/// from version 5 on.
struct PropsNoInterfaceOp {
  using Properties = ValueProperties;
  static StringRef getOperationName() { return "test.props_no_iface"; }
  static Operation *create(OpBuilder &builder, Location loc, const Properties &properties);
  static Properties &getProperties(Operation *op) {
    return op->getPropertiesStorageAs<Properties>();
  }
};

/// `test.dialect_props`: properties whose bytecode interface the dialect
/// provides rather than the operation's registration.
struct DialectPropsOp {
  using Properties = ValueProperties;
  static StringRef getOperationName() { return "test.dialect_props"; }
  static Operation *create(OpBuilder &builder, Location loc, const Properties &properties);
  static Properties &getProperties(Operation *op) {
    return op->getPropertiesStorageAs<Properties>();
  }
};

/// `test.empty_props`: properties storage whose encoding writes nothing.
struct EmptyPropsOp {
  using Properties = EmptyProperties;
  static StringRef getOperationName() { return "test.empty_props"; }
  static Operation *create(OpBuilder &builder, Location loc);
};

} // namespace quor::test

#endif
