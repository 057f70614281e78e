#ifndef QUOR_READER_USELISTORDERS_H
#define QUOR_READER_USELISTORDERS_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/Value.h"
#include "quor/IR/ValueRange.h"

#include <cstdint>
#include <vector>

namespace quor::bytecode::reader {

class FileState;

/// The use-list orders of one read of the IR, kept until every use exists.
///
/// The reader creates operations in file order, and a new use goes to the
/// front of its value's list, so every list comes out in the default order:
/// uses by descending (operation number, operand index). An order then puts
/// the use that is j-th in that order at position perm[j].
class UseListOrders {
public:
  /// Reads the orders of a range of `rangeSize` values: an operation's
  /// results or a block's arguments.
  bool read(bytes::ByteReader &reader, uint64_t rangeSize);
  /// Gives the orders read since the last call the values of their range.
  void bind(ValueRange range);
  /// Reorders the use lists; false after reporting to `file`.
  bool apply(FileState &file);

private:
  struct Order {
    Value value;
    uint64_t offset;
    uint64_t valueIndex;
    /// Into `numbers`: the full permutation, or (perm[j], j) pairs.
    size_t first;
    size_t count;
    bool pairForm;
  };

  std::vector<Order> orders;
  std::vector<uint64_t> numbers;
  size_t firstUnbound = 0;
  // Scratch space of one order's checks, kept across orders.
  std::vector<uint64_t> positions;
  std::vector<uint64_t> indexes;
  std::vector<bool> seen;
};

} // namespace quor::bytecode::reader

#endif
