#ifndef QUOR_TESTS_RELIABILITY_DECODEDIRMATCH_H
#define QUOR_TESTS_RELIABILITY_DECODEDIRMATCH_H

#include "BytecodeFile.h"

#include "quor/IR/Operation.h"

#include <cstdint>
#include <string>

namespace quor::reliability {

/// The settings a file was written with, as far as they change what the
/// IR section must hold.
struct WrittenAs {
  int64_t version = 6;
  bool elideLocations = false;
  /// Whether builtin entries filed under the builtin dialect were encoded by
  /// the builtin dialect itself; a callback may file entries there too.
  bool knownBuiltinEncodings = true;
};

/// Compares a decoded file with the IR it was written from, computing every
/// expectation from the IR alone: the operations in pre-order with their
/// names, counts, locations, result types, attribute dictionaries and
/// properties; isolation; the value number of every operand and the block
/// index of every successor; regions and block arguments; and the recorded
/// use-list orders, which must turn the default order into the IR's order.
/// Printed attribute and type entries must hold the IR's printed text; custom
/// entries are compared when the decoder turned them into text.
///
/// Returns the empty string when the file matches, otherwise a description
/// of the first difference. Iterative, so any nesting depth is fine.
std::string findMismatch(Operation *root, const tool::BytecodeFile &file, const WrittenAs &options);

/// The decoded form of an operation name: the dialect namespace, then a '.'
/// and the short name unless that is empty.
std::string decodedOperationName(StringRef fullName);

} // namespace quor::reliability

#endif
