/*
 * Maps float kinds to their bit widths and arithmetic semantics, and checks an integer type's
 * width before the type is requested from the context.
 */
#include "quor/IR/BuiltinTypes.h"

#include "yolt/APFloat.h"

#include <cassert>

namespace quor {

IntegerType IntegerType::get(QuorContext *context, unsigned width, SignednessSemantics signedness) {
  assert(width >= 1 && width <= kMaxWidth && "integer width out of range");
  return Base::get(context, width, static_cast<unsigned>(signedness));
}

unsigned FloatType::getWidth() const {
  switch (getKind()) {
  case Kind::F16:
  case Kind::BF16:
    return 16;
  case Kind::F32:
    return 32;
  case Kind::F64:
    return 64;
  case Kind::F80:
    return 80;
  // F128 leaves the switch for the return after it, so that every path through the function
  // returns a value.
  case Kind::F128:
    break;
  }
  return 128;
}

const yolt::fltSemantics &FloatType::getFloatSemantics() const {
  switch (getKind()) {
  case Kind::F16:
    return APFloat::IEEEhalf();
  case Kind::BF16:
    return APFloat::BFloat();
  case Kind::F32:
    return APFloat::IEEEsingle();
  case Kind::F64:
    return APFloat::IEEEdouble();
  case Kind::F80:
    return APFloat::x87DoubleExtended();
  case Kind::F128:
    break;
  }
  return APFloat::IEEEquad();
}

} // namespace quor
