#include "numbering/DialectTable.h"

#include "quor/IR/BytecodeDialectInterface.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "quor/IR/Operation.h"

#include <string>

using namespace quor;
using namespace quor::bytecode::detail;

namespace quor::bytecode::detail {
namespace {
/// Receives the resources that a dialect builds and numbers those that the
/// IR refers to, in build order, so that the numbers match the positions at
/// which the resource section writes the entries. Values are ignored.
class NumberingResourceBuilder : public AsmResourceBuilder {
public:
  NumberingResourceBuilder(DialectNumbering &dialect, unsigned &nextResourceNumber)
      : dialect(dialect), nextResourceNumber(nextResourceNumber) {}
  ~NumberingResourceBuilder() override = default;

  void buildBool(StringRef key, bool) override { numberEntry(key); }
  void buildString(StringRef key, StringRef) override { numberEntry(key); }
  void buildBlob(StringRef key, ArrayRef<char>, uint32_t) override { numberEntry(key); }

private:
  /// A key built twice takes the number of its last build, as each build is
  /// an entry of the resource section; unreferenced keys take no number.
  void numberEntry(StringRef key) {
    DialectResourceNumbering *resource = dialect.resourcesByKey.lookup(key);
    if (!resource)
      return;
    resource->number = nextResourceNumber++;
    resource->declarationOnly = false;
  }

  DialectNumbering &dialect;
  unsigned &nextResourceNumber;
};
} // namespace
} // namespace quor::bytecode::detail

DialectNumbering &DialectTable::number(StringRef name) {
  auto [it, inserted] = dialectsByName.try_emplace(name, nullptr);
  if (!it->second)
    it->second = dialectAllocator.create(name, static_cast<unsigned>(it - dialectsByName.begin()));
  return *it->second;
}

DialectNumbering &DialectTable::number(Dialect *dialect) {
  auto [it, inserted] = dialectsByObject.try_emplace(dialect, nullptr);
  if (!inserted)
    return *it->second;

  // A dialect met earlier by name alone keeps its position and gains its
  // interfaces now.
  DialectNumbering &numbering = number(dialect->getNamespace());
  it->second = &numbering;
  numbering.bytecodeInterface = dialect->getRegisteredInterface<BytecodeDialectInterface>();
  numbering.asmInterface = dialect->getRegisteredInterface<OpAsmDialectInterface>();
  return numbering;
}

void DialectTable::numberResources(Dialect *dialect, ArrayRef<AsmDialectResourceHandle> handles) {
  DialectNumbering &numbering = number(dialect);

  // Keys come from the dialect's resource interface. Without one the handles
  // stay unnumbered, and the writer reports any that an encoder writes.
  const OpAsmDialectInterface *asmInterface = numbering.asmInterface;
  if (!asmInterface)
    return;

  for (const AsmDialectResourceHandle &handle : handles) {
    // A handle seen before is skipped, but the handles after it in the list
    // are still registered: the text form of one entry may mix known and new
    // resources, and every new one must be numbered.
    if (!numbering.referencedResources.insert(handle))
      continue;

    // A second handle with the key of an earlier one denotes the same
    // resource and shares its record, so that it gets a number too.
    std::string key = asmInterface->getResourceKey(handle);
    DialectResourceNumbering *resource = numbering.resourcesByKey.lookup(key);
    if (!resource) {
      resource = resourceAllocator.create(std::move(key));
      numbering.resourcesByKey.try_emplace(resource->key, resource);
    }
    resourcesByHandle.try_emplace(handle, resource);
  }
}

void DialectTable::finalizeResourceNumbers(Operation *root) {
  // One sequence over all dialects.
  unsigned nextResourceNumber = 0;
  for (auto &[name, dialect] : dialectsByName) {
    if (!dialect->asmInterface)
      continue;
    NumberingResourceBuilder builder(*dialect, nextResourceNumber);
    dialect->asmInterface->buildResources(root, dialect->referencedResources, builder);
    for (auto &[key, resource] : dialect->resourcesByKey)
      if (resource->declarationOnly)
        resource->number = nextResourceNumber++;
  }
}

std::optional<unsigned>
DialectTable::lookupResourceNumber(const AsmDialectResourceHandle &resource) const {
  auto it = resourcesByHandle.find(resource);
  if (it == resourcesByHandle.end())
    return std::nullopt;
  return it->second->number;
}
