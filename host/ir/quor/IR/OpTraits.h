#ifndef QUOR_IR_OPTRAITS_H
#define QUOR_IR_OPTRAITS_H

#include "quor/IR/TypeID.h"

#include <string_view>

namespace quor {
namespace OpTrait {
/// No operation inside the regions of an operation with this trait uses a
/// value defined outside it.
struct IsIsolatedFromAbove {};
} // namespace OpTrait

template <> struct TypeIDName<OpTrait::IsIsolatedFromAbove> {
  static constexpr std::string_view value = "quor::OpTrait::IsIsolatedFromAbove";
};

} // namespace quor

#endif
