#ifndef QUOR_IR_TYPESUPPORT_H
#define QUOR_IR_TYPESUPPORT_H

#include "quor/IR/StorageKind.h"
#include "quor/IR/StorageUserBase.h"

#include <string_view>

namespace quor {

class TypeStorage;

/// The description of one type kind.
using AbstractType = detail::AbstractKind<TypeStorage>;

/// The base of every type storage class.
class TypeStorage : public detail::KindStorage<TypeStorage> {
public:
  /// How diagnostics about the registry name a kind.
  static constexpr std::string_view kKindNoun = "a type kind";

  const AbstractType &getAbstractType() const { return getAbstract(); }

protected:
  TypeStorage() = default;
};

namespace detail {
using TypeUniquer = KindUniquer<TypeStorage>;
} // namespace detail

} // namespace quor

#endif
