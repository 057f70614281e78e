#include "quor/IR/AsmResources.h"

namespace quor {

AsmResourceBuilder::~AsmResourceBuilder() = default;
AsmResourcePrinter::~AsmResourcePrinter() = default;

FallbackAsmResourceMap::Group &FallbackAsmResourceMap::getOrCreateGroup(StringRef name) {
  for (std::unique_ptr<Group> &group : groups)
    if (group->name == name)
      return *group;
  groups.push_back(std::make_unique<Group>());
  groups.back()->name = name.str();
  return *groups.back();
}

namespace {
/// Hands the entries of one fallback group to a builder, in file order.
class FallbackGroupPrinter final : public AsmResourcePrinter {
public:
  explicit FallbackGroupPrinter(const FallbackAsmResourceMap::Group &group)
      : AsmResourcePrinter(group.name), group(group) {}

  void buildResources(Operation *, AsmResourceBuilder &builder) const override {
    for (const FallbackAsmResourceMap::Entry &entry : group.entries) {
      if (const bool *flag = std::get_if<bool>(&entry.value))
        builder.buildBool(entry.key, *flag);
      else if (const std::string *str = std::get_if<std::string>(&entry.value))
        builder.buildString(entry.key, *str);
      else {
        const auto &blob = std::get<FallbackAsmResourceMap::Blob>(entry.value);
        builder.buildBlob(entry.key, blob.data, blob.alignment);
      }
    }
  }

private:
  const FallbackAsmResourceMap::Group &group;
};
} // namespace

std::vector<std::unique_ptr<AsmResourcePrinter>> FallbackAsmResourceMap::getPrinters() {
  std::vector<std::unique_ptr<AsmResourcePrinter>> printers;
  printers.reserve(groups.size());
  for (const std::unique_ptr<Group> &group : groups)
    printers.push_back(std::make_unique<FallbackGroupPrinter>(*group));
  return printers;
}

} // namespace quor
