#include "quor/IR/TypeID.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace quor {

namespace {
/// The process-wide registry of identities by name. Each identity is the
/// address of the registry's own copy of the name, which never moves.
struct TypeIDRegistry {
  std::shared_mutex mutex;
  StringMap<std::unique_ptr<std::string>> names;
};

TypeIDRegistry &getRegistry() {
  static TypeIDRegistry *registry = new TypeIDRegistry();
  return *registry;
}
} // namespace

TypeID FallbackTypeIDResolver::registerImplicitTypeID(StringRef name) {
  TypeIDRegistry &registry = getRegistry();
  {
    std::shared_lock<std::shared_mutex> lock(registry.mutex);
    auto it = registry.names.find(name);
    if (it != registry.names.end())
      return TypeID::getFromOpaquePointer(it->second.get());
  }
  std::unique_lock<std::shared_mutex> lock(registry.mutex);
  auto [it, inserted] = registry.names.try_emplace(name);
  if (inserted)
    it->second = std::make_unique<std::string>(name.str());
  return TypeID::getFromOpaquePointer(it->second.get());
}

} // namespace quor
