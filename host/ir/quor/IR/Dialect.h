#ifndef QUOR_IR_DIALECT_H
#define QUOR_IR_DIALECT_H

#include "quor/IR/AttributeSupport.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Support.h"
#include "quor/IR/TypeID.h"
#include "quor/IR/TypeSupport.h"
#include "quor/IR/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace quor {

class Dialect;
class DialectAsmParser;
class DialectAsmPrinter;
class OperationName;
struct OperationDefinition;
class QuorContext;

/// An interface that a dialect implements; looked up by its identity.
class DialectInterface {
public:
  virtual ~DialectInterface();

  Dialect *getDialect() const { return dialect; }
  QuorContext *getContext() const;
  TypeID getInterfaceID() const { return interfaceID; }

protected:
  DialectInterface(Dialect *dialect, TypeID interfaceID)
      : dialect(dialect), interfaceID(interfaceID) {}

private:
  Dialect *dialect;
  TypeID interfaceID;
};

/// The base of a concrete dialect interface class `ConcreteT`.
template <class ConcreteT> class DialectInterfaceBase : public DialectInterface {
public:
  using Base = DialectInterfaceBase;

  explicit DialectInterfaceBase(Dialect *dialect) : DialectInterface(dialect, getInterfaceID()) {}

  static TypeID getInterfaceID() { return TypeID::get<ConcreteT>(); }
};

/// A namespace of operations, attribute kinds and type kinds with their
/// interfaces. A subclass registers its contents in its constructor, which
/// takes the context, and provides `static StringRef getDialectNamespace()`.
class Dialect {
public:
  virtual ~Dialect();
  Dialect(const Dialect &) = delete;
  Dialect &operator=(const Dialect &) = delete;

  StringRef getNamespace() const { return name; }
  QuorContext *getContext() const { return context; }
  TypeID getTypeID() const { return dialectID; }

  /// The interface with this identity, or null.
  DialectInterface *getRegisteredInterface(TypeID interfaceID) const {
    for (const std::unique_ptr<DialectInterface> &iface : interfaces)
      if (iface->getInterfaceID() == interfaceID)
        return iface.get();
    return nullptr;
  }
  template <class InterfaceT> InterfaceT *getRegisteredInterface() const {
    return static_cast<InterfaceT *>(getRegisteredInterface(InterfaceT::getInterfaceID()));
  }

  /// An operation interface that the dialect provides for an operation whose
  /// name does not register it; null by default.
  virtual const void *getRegisteredInterfaceForOp(TypeID interfaceID, OperationName name) const;

  /// Prints the part after `#ns.` of an attribute of one of the dialect's
  /// own kinds.
  virtual void printAttribute(Attribute attr, DialectAsmPrinter &printer) const;
  /// Prints the part after `!ns.` of a type of one of the dialect's own kinds.
  virtual void printType(Type type, DialectAsmPrinter &printer) const;
  /// Parse back what printAttribute and printType print, starting right
  /// after `#ns.` or `!ns.`. `type` is the type the attribute must have, or
  /// null when the text gives none. Null after an error reported through the
  /// parser; the defaults parse nothing.
  virtual Attribute parseAttribute(DialectAsmParser &parser, Type type) const;
  virtual Type parseType(DialectAsmParser &parser) const;

protected:
  Dialect(StringRef name, QuorContext *context, TypeID dialectID);

  void addInterface(std::unique_ptr<DialectInterface> iface);
  template <class... InterfaceTs> void addInterfaces() {
    (addInterface(std::make_unique<InterfaceTs>(this)), ...);
  }

  template <class... AttrTs> void addAttributes() {
    (addAttribute(AbstractAttribute::get<AttrTs>(*this)), ...);
  }
  template <class... TypeTs> void addTypes() { (addType(AbstractType::get<TypeTs>(*this)), ...); }
  void addAttribute(AbstractAttribute abstract);
  void addType(AbstractType abstract);

  /// Registers an operation of this dialect; its name must start with the
  /// dialect's namespace and a '.'.
  void addOperation(OperationDefinition definition);

private:
  std::string name;
  QuorContext *context;
  TypeID dialectID;
  std::vector<std::unique_ptr<DialectInterface>> interfaces;
};

} // namespace quor

#endif
