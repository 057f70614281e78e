#ifndef QUOR_WRITER_FORMATVERSION_H
#define QUOR_WRITER_FORMATVERSION_H

#include "writer/InternalHeader.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace quor::bytecode::detail {

/// The newest format version; every version from 0 up to it can be written,
/// and a configuration writes it unless asked for another.
inline constexpr int64_t kLatestVersion = 6;

/// A difference between format versions: what a file holds from one version
/// on. Every test of the version goes through one of these.
enum class VersionGate : uint8_t {
  DialectVersions,
  NestedSections,
  UseListOrders,
  OperationNameCount,
  ArgumentLocationFlag,
  RegisteredFlag,
  Properties,
};

/// One gate, its name and the first version that has it.
struct VersionGateInfo {
  VersionGate gate;
  const char *name;
  int64_t firstVersion;
};

/// The gates in the order of their enumerators.
inline constexpr VersionGateInfo kVersionGates[] = {
    {VersionGate::DialectVersions, "dialect versions", 1},
    {VersionGate::NestedSections, "nested sections", 2},
    {VersionGate::UseListOrders, "use-list orders", 3},
    {VersionGate::OperationNameCount, "operation-name count", 4},
    {VersionGate::ArgumentLocationFlag, "argument location flag", 4},
    {VersionGate::RegisteredFlag, "registered flag", 5},
    {VersionGate::Properties, "properties", 5},
};

constexpr int64_t getFirstVersion(VersionGate gate) {
  return kVersionGates[static_cast<size_t>(gate)].firstVersion;
}

/// Whether a file of `version` has what `gate` names.
constexpr bool isOpen(VersionGate gate, int64_t version) {
  return version >= getFirstVersion(gate);
}

namespace version_gate_checks {
constexpr bool isTableInOrder() {
  for (size_t i = 0; i != std::size(kVersionGates); ++i)
    if (static_cast<size_t>(kVersionGates[i].gate) != i ||
        kVersionGates[i].firstVersion > kLatestVersion)
      return false;
  return true;
}
static_assert(isTableInOrder(), "every gate at its enumerator, none past the latest version");
} // namespace version_gate_checks

} // namespace quor::bytecode::detail

#endif
