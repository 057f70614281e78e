#ifndef QUOR_PARSER_NUMBEREDNAMES_H
#define QUOR_PARSER_NUMBEREDNAMES_H

#include "quor/IR/Support.h"
#include "quor/Parser/LibraryLocal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::detail {

/// Finds the value names that the printer makes, `%N` and `%argN`, by their
/// number instead of by hashing their spelling. Each kind is a table
/// indexed by the number; the numbers taken this way are bounded by a
/// sixteenth of the text, so the tables stay a fraction of its size, and
/// names beyond the bound (or with leading zeros) are left to the caller.
class NumberedNames {
public:
  static constexpr unsigned kEmpty = ~0u;

  explicit NumberedNames(size_t bufferSize);

  /// The slot of the value name `name`, `%` included, which holds kEmpty
  /// until set; null when `name` is not a numbered name within the bound.
  QUOR_LIBRARY_LOCAL unsigned *getSlot(StringRef name);

private:
  /// Makes room in `table` for `number`; kept out of line so that a lookup
  /// stays a short function.
  QUOR_LIBRARY_LOCAL [[gnu::noinline]] void grow(std::vector<unsigned> &table, uint64_t number);

  uint64_t limit;
  std::vector<unsigned> results;
  std::vector<unsigned> arguments;
};

} // namespace quor::detail

#endif
