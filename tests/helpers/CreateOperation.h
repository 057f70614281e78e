#ifndef QUOR_TESTS_HELPERS_CREATEOPERATION_H
#define QUOR_TESTS_HELPERS_CREATEOPERATION_H

#include "quor/IR/Builders.h"

namespace quor::test {

/// Creates an operation of any name, registered or not, at the builder's
/// insertion point.
Operation *createOp(OpBuilder &builder, Location loc, StringRef name, ArrayRef<Value> operands = {},
                    ArrayRef<Type> resultTypes = {}, ArrayRef<NamedAttribute> attributes = {},
                    unsigned numRegions = 0, ArrayRef<Block *> successors = {},
                    Attribute properties = {});

} // namespace quor::test

#endif
