#ifndef QUOR_IR_ATTRIBUTESUPPORT_H
#define QUOR_IR_ATTRIBUTESUPPORT_H

#include "quor/IR/StorageKind.h"
#include "quor/IR/StorageUserBase.h"

#include <string_view>

namespace quor {

class AttributeStorage;

/// The description of one attribute kind.
using AbstractAttribute = detail::AbstractKind<AttributeStorage>;

/// The base of every attribute storage class.
class AttributeStorage : public detail::KindStorage<AttributeStorage> {
public:
  /// How diagnostics about the registry name a kind.
  static constexpr std::string_view kKindNoun = "an attribute kind";

  const AbstractAttribute &getAbstractAttribute() const { return getAbstract(); }

protected:
  AttributeStorage() = default;
};

namespace detail {
using AttributeUniquer = KindUniquer<AttributeStorage>;
} // namespace detail

} // namespace quor

#endif
