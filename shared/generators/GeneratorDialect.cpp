/*
 * Registers `gen.func` as isolated from above and holds the mapped blobs until the dialect is
 * destroyed.
 */
#include "generators/GeneratorDialect.h"

#include "quor/IR/OpTraits.h"
#include "quor/IR/OperationName.h"

#include <utility>

namespace quor::gen {

GeneratorDialect::GeneratorDialect(QuorContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<GeneratorDialect>()) {
  OperationDefinition func;
  func.name = FuncOp::getOperationName().str();
  func.typeID = TypeID::get<FuncOp>();
  func.addTrait<OpTrait::IsIsolatedFromAbove>();
  addOperation(std::move(func));
}

GeneratorDialect::~GeneratorDialect() = default;

MutableArrayRef<char> GeneratorDialect::adoptBuffer(MappedBuffer buffer) {
  buffers.push_back(std::move(buffer));
  // Stays valid when `buffers` grows, because moving a buffer hands over its pointer and leaves
  // the mapped bytes in place.
  return MutableArrayRef<char>(buffers.back().data(), buffers.back().size());
}

} // namespace quor::gen
