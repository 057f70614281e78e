#ifndef QUOR_TESTS_HELPERS_WRITEATVERSION_H
#define QUOR_TESTS_HELPERS_WRITEATVERSION_H

#include "quor/IR/Operation.h"

#include <cstdint>
#include <vector>

namespace quor::test {

/// Writes `root` at `version` with a short producer and nothing else set;
/// the write must succeed without a diagnostic.
std::vector<uint8_t> writeAtVersion(Operation *root, int64_t version, bool elideLocations = false);

} // namespace quor::test

#endif
