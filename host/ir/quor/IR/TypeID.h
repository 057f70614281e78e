#ifndef QUOR_IR_TYPEID_H
#define QUOR_IR_TYPEID_H

#include "quor/IR/Support.h"

#include <functional>
#include <string_view>

namespace quor {

/// The identity of a C++ class within the process: kinds of attributes and
/// types, traits, interfaces, dialects and operations are told apart by it.
class TypeID {
public:
  TypeID() = default;

  bool operator==(const TypeID &other) const { return storage == other.storage; }
  bool operator!=(const TypeID &other) const { return storage != other.storage; }

  const void *getAsOpaquePointer() const { return storage; }
  static TypeID getFromOpaquePointer(const void *pointer) {
    TypeID id;
    id.storage = pointer;
    return id;
  }

  /// The identity of `T`, the same in every shared library of the process.
  template <class T> static TypeID get();

private:
  const void *storage = nullptr;
};

/// Hands out one identity per name, process-wide; safe under concurrent use.
class FallbackTypeIDResolver {
public:
  static TypeID registerImplicitTypeID(StringRef name);
};

namespace detail {
/// The spelling of `T` as the compiler prints it in a function signature.
template <class T> constexpr std::string_view spelledTypeName() {
  std::string_view signature = __PRETTY_FUNCTION__;
  size_t start = signature.find("T = ");
  if (start == std::string_view::npos)
    return signature;
  start += 4;
  int depth = 0;
  size_t end = start;
  for (; end < signature.size(); ++end) {
    char c = signature[end];
    if (c == '<' || c == '(' || c == '[')
      ++depth;
    else if (c == '>' || c == ')' || c == ']') {
      if (depth == 0)
        break;
      --depth;
    } else if (c == ';' && depth == 0)
      break;
  }
  return signature.substr(start, end - start);
}
} // namespace detail

/// The name under which `T` registers its identity. Specialize it to give a
/// class a fixed name.
template <class T> struct TypeIDName {
  static constexpr std::string_view value = detail::spelledTypeName<T>();
};

namespace detail {
/// Classes with internal linkage (anonymous namespaces, lambdas) may share a
/// spelling across translation units while being distinct, so they take the
/// address of a static of their own translation unit instead of a name.
constexpr bool hasTranslationUnitLocalName(std::string_view name) {
  return name.find("(anonymous namespace)") != std::string_view::npos ||
         name.find("{anonymous}") != std::string_view::npos ||
         name.find("(lambda") != std::string_view::npos ||
         name.find("<lambda") != std::string_view::npos;
}

template <class T> struct TypeIDResolver {
  static TypeID resolve() {
    if constexpr (hasTranslationUnitLocalName(TypeIDName<T>::value)) {
      static const char anchor = 0;
      return TypeID::getFromOpaquePointer(&anchor);
    } else {
      static const TypeID id =
          FallbackTypeIDResolver::registerImplicitTypeID(StringRef(TypeIDName<T>::value));
      return id;
    }
  }
};
} // namespace detail

template <class T> TypeID TypeID::get() { return detail::TypeIDResolver<T>::resolve(); }

} // namespace quor

namespace yolt {
template <> struct DenseMapInfo<quor::TypeID> {
  static quor::TypeID getEmptyKey() {
    return quor::TypeID::getFromOpaquePointer(DenseMapInfo<const void *>::getEmptyKey());
  }
  static quor::TypeID getTombstoneKey() {
    return quor::TypeID::getFromOpaquePointer(DenseMapInfo<const void *>::getTombstoneKey());
  }
  static unsigned getHashValue(quor::TypeID id) {
    return DenseMapInfo<const void *>::getHashValue(id.getAsOpaquePointer());
  }
  static bool isEqual(quor::TypeID lhs, quor::TypeID rhs) { return lhs == rhs; }
};
} // namespace yolt

template <> struct std::hash<quor::TypeID> {
  size_t operator()(quor::TypeID id) const { return yolt::hashPointer(id.getAsOpaquePointer()); }
};

#endif
