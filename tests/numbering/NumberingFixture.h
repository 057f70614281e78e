#ifndef QUOR_TESTS_NUMBERING_NUMBERINGFIXTURE_H
#define QUOR_TESTS_NUMBERING_NUMBERINGFIXTURE_H

#include "dialects/TestDialects.h"
#include "numbering/IRNumberingState.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Builders.h"
#include "quor/IR/QuorContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace quor::test {

/// A context with the test dialects, a builder, a configuration and helpers
/// that build small IR fixtures and number them.
class NumberingFixture : public ::testing::Test {
protected:
  using IRNumberingState = bytecode::detail::IRNumberingState;
  using AttributeNumbering = bytecode::detail::AttributeNumbering;
  using TypeNumbering = bytecode::detail::TypeNumbering;
  using OpNameNumbering = bytecode::detail::OpNameNumbering;
  using DialectNumbering = bytecode::detail::DialectNumbering;

  NumberingFixture() : builder(&context) { loadTestDialects(context); }

  Location unknownLoc() { return UnknownLoc::get(&context); }
  Type i32() { return builder.getI32Type(); }

  /// A value defined outside every root: an argument of a block in no region.
  Value createExternalValue() { return externalBlock.addArgument(i32(), unknownLoc()); }

  /// A `test.op` in no block, owned by the fixture.
  Operation *createRoot(ArrayRef<Value> operands = {}, ArrayRef<Type> resultTypes = {},
                        ArrayRef<NamedAttribute> attributes = {}, unsigned numRegions = 0) {
    builder.clearInsertionPoint();
    Operation *op =
        GenericOp::create(builder, unknownLoc(), operands, resultTypes, attributes, numRegions);
    roots.emplace_back(op);
    return op;
  }

  /// A `test.op` appended to `block`.
  Operation *addOp(Block *block, ArrayRef<Value> operands = {}, ArrayRef<Type> resultTypes = {},
                   unsigned numRegions = 0, ArrayRef<NamedAttribute> attributes = {}) {
    builder.setInsertionPointToEnd(block);
    return GenericOp::create(builder, unknownLoc(), operands, resultTypes, attributes, numRegions);
  }

  /// A `test.props` appended to `block` whose properties refer to
  /// `payload`: its properties encoder numbers the payload directly, once per
  /// operation.
  Operation *addPropsOp(Block *block, Attribute payload) {
    builder.setInsertionPointToEnd(block);
    PropsProperties properties;
    properties.payload = payload;
    return PropsOp::create(builder, unknownLoc(), properties);
  }

  /// A root holding one `test.props` per payload, met in this order.
  Operation *rootWithPayloads(ArrayRef<Attribute> payloads) {
    Operation *root = createRoot({}, {}, {}, 1);
    Block *body = addBlock(root);
    for (Attribute payload : payloads)
      addPropsOp(body, payload);
    return root;
  }

  /// A block appended to region `index` of `op`.
  Block *addBlock(Operation *op, unsigned index = 0, ArrayRef<Type> argTypes = {}) {
    return builder.createBlock(&op->getRegion(index), argTypes);
  }

  IRNumberingState &numberIR(Operation *root) {
    state = std::make_unique<IRNumberingState>(root, config);
    return *state;
  }

  /// The record of an attribute or a type. When there is none the test
  /// fails and a placeholder filed under a placeholder dialect is returned.
  const AttributeNumbering &record(Attribute attr) {
    for (const AttributeNumbering *numbering : state->getAttributes())
      if (numbering->value == attr)
        return *numbering;
    ADD_FAILURE() << "attribute not numbered";
    static AttributeNumbering missing = makeMissing<AttributeNumbering>(Attribute());
    return missing;
  }
  const TypeNumbering &record(Type type) {
    for (const TypeNumbering *numbering : state->getTypes())
      if (numbering->value == type)
        return *numbering;
    ADD_FAILURE() << "type not numbered";
    static TypeNumbering missing = makeMissing<TypeNumbering>(Type());
    return missing;
  }
  bool isNumbered(Attribute attr) const { return state->lookupNumber(attr).has_value(); }
  bool isNumbered(Type type) const { return state->lookupNumber(type).has_value(); }

  /// The names of the dialect list, in number order.
  std::vector<std::string> dialectNames() const {
    std::vector<std::string> names;
    for (const auto &[name, dialect] : state->getDialects())
      names.push_back(name.str());
    return names;
  }
  const DialectNumbering *dialectRecord(StringRef name) const {
    return state->getDialects().lookup(name);
  }

  template <class RecordT, class T> static RecordT makeMissing(T value) {
    static DialectNumbering missingDialect("<not numbered>", ~0u);
    RecordT missing(value);
    missing.dialect = &missingDialect;
    return missing;
  }

  QuorContext context;
  OpBuilder builder;
  BytecodeWriterConfig config;
  /// Outlives the roots, whose operations may use its arguments.
  Block externalBlock;
  std::vector<OwningOpRef<Operation *>> roots;
  std::unique_ptr<IRNumberingState> state;
};

} // namespace quor::test

#endif
