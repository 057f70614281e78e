/*
 * Interns operation names, so that equal text in one context shares one record and names can be
 * compared by address, and answers interface queries on that record.
 */
#include "quor/IR/OperationName.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"
#include "yolt/raw_ostream.h"

namespace quor {

OperationName::OperationName(StringRef name, QuorContext *context) {
  auto &names = context->getImpl().operationNames;
  auto [it, inserted] = names.try_emplace(name);
  if (inserted) {
    auto nameImpl = std::make_unique<detail::OperationNameImpl>();
    nameImpl->identifier = StringAttr::get(context, name);
    StringRef text = nameImpl->identifier.getValue();
    // Cut from the identifier, since the characters of `name` may not outlive the call; `a.b.c`
    // gives `a`.
    nameImpl->dialectNamespace = text.substr(0, text.find('.'));
    nameImpl->typeID = TypeID::get<void>();
    it->second = std::move(nameImpl);
  }
  impl = it->second.get();
}

const void *OperationName::getInterface(TypeID interfaceID) const {
  if (!impl->definition)
    return nullptr;
  for (const auto &[id, concept_] : impl->definition->interfaces)
    if (id == interfaceID)
      return concept_.get();
  // An entry of the definition wins, as the dialect is asked after the list fails.
  return impl->dialect->getRegisteredInterfaceForOp(interfaceID, *this);
}

void OperationName::print(raw_ostream &os) const { os << getStringRef(); }

raw_ostream &operator<<(raw_ostream &os, OperationName name) {
  name.print(os);
  return os;
}

} // namespace quor
