/*
 * Registers a dialect's contents and supplies fallbacks for the hooks a dialect doesn't override.
 * Interfaces stay in the dialect, attribute and type kinds are handed to registerKind, and
 * operations go into the context's tables. A repeated interface or operation is a fatal error,
 * whereas the parse fallbacks report through the parser and return null.
 */
#include "quor/IR/Dialect.h"

#include "quor/IR/DialectAsmParser.h"
#include "quor/IR/DialectAsmPrinter.h"
#include "quor/IR/OperationName.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/detail/QuorContextImpl.h"
#include "yolt/ErrorHandling.h"

namespace quor {

DialectInterface::~DialectInterface() = default;

QuorContext *DialectInterface::getContext() const { return dialect->getContext(); }

Dialect::Dialect(StringRef name, QuorContext *context, TypeID dialectID)
    : name(name.str()), context(context), dialectID(dialectID) {}

Dialect::~Dialect() = default;

const void *Dialect::getRegisteredInterfaceForOp(TypeID, OperationName) const { return nullptr; }

void Dialect::printAttribute(Attribute, DialectAsmPrinter &printer) const {
  printer.getStream() << "<unprintable>";
}

void Dialect::printType(Type, DialectAsmPrinter &printer) const {
  printer.getStream() << "<unprintable>";
}

// The error points at the form's name, not at the current token. The null result tells the caller
// of the failure, so emitError's own result is dropped.
Attribute Dialect::parseAttribute(DialectAsmParser &parser, Type) const {
  (void)parser.emitError(parser.getNameLoc(), "cannot parse dialect attribute '" +
                                                  parser.getFullName() + "': dialect '" + name +
                                                  "' has no attribute parser");
  return {};
}

Type Dialect::parseType(DialectAsmParser &parser) const {
  (void)parser.emitError(parser.getNameLoc(), "cannot parse dialect type '" + parser.getFullName() +
                                                  "': dialect '" + name + "' has no type parser");
  return {};
}

void Dialect::addInterface(std::unique_ptr<DialectInterface> iface) {
  // Lookup returns the first match, so a second interface with the same identity could never be
  // found.
  if (getRegisteredInterface(iface->getInterfaceID()))
    yolt::report_fatal_error("dialect '" + name + "' registers an interface twice");
  interfaces.push_back(std::move(iface));
}

void Dialect::addAttribute(AbstractAttribute abstract) {
  detail::registerKind(*this, std::move(abstract));
}

void Dialect::addType(AbstractType abstract) { detail::registerKind(*this, std::move(abstract)); }

void Dialect::addOperation(OperationDefinition definition) {
  StringRef opName = definition.name;
  // The dot is part of the test: for a dialect named `foo`, `foo.add` passes but `foobar.add` does
  // not.
  if (!opName.starts_with(name + "."))
    yolt::report_fatal_error("operation '" + definition.name +
                             "' does not start with the namespace of dialect '" + name + "'");
  detail::QuorContextImpl &impl = context->getImpl();
  auto existing = impl.operationNames.find(opName);
  if (existing != impl.operationNames.end()) {
    if (existing->second->definition)
      yolt::report_fatal_error("operation '" + definition.name + "' is registered twice");
    // Operations made while the name was unregistered keep its old record,
    // whose properties layout they were built with.
    impl.replacedOperationNames.push_back(std::move(existing->second));
    // The record was moved out above, so this drops just the map entry and lets the lookup below
    // make a fresh record.
    impl.operationNames.erase(existing);
  }
  detail::OperationNameImpl *nameImpl = OperationName(opName, context).getImpl();
  // Each definition has its own heap allocation, so the pointer kept in the record stays valid
  // when the vector grows.
  impl.operationDefinitions.push_back(std::make_unique<OperationDefinition>(std::move(definition)));
  nameImpl->definition = impl.operationDefinitions.back().get();
  nameImpl->typeID = nameImpl->definition->typeID;
  nameImpl->dialect = this;
}

} // namespace quor
