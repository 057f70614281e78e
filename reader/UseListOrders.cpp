/*
 * Decodes use-list orders and applies them later, when the uses they speak of exist. Reading
 * checks what the bytes alone can show and appends each order's indexes to one shared vector.
 * Binding must follow the read of a range before the next range is read, because it gives all
 * orders still unbound values from the one range it gets. Applying compares each order with the
 * value's real number of uses and then shuffles the list.
 */
#include "reader/UseListOrders.h"

#include "reader/FileState.h"

#include <algorithm>
#include <string>

using namespace quor;
using namespace quor::bytecode::reader;
using quor::bytes::countOf;

bool UseListOrders::read(bytes::ByteReader &reader, uint64_t rangeSize) {
  // A single value needs neither a count nor an index.
  uint64_t count = 1;
  if (rangeSize > 1) {
    uint64_t at = reader.offset();
    // An entry takes at least its value index and its header.
    if (!reader.readCount(count, 2, "the use-list order count"))
      return false;
    if (count == 0 || count > rangeSize)
      return reader.fail(at, "the use-list order count " + std::to_string(count) +
                                 " is not between 1 and " + std::to_string(rangeSize));
  }
  for (uint64_t e = 0; e < count; ++e) {
    Order order;
    order.offset = reader.offset();
    order.valueIndex = 0;
    if (rangeSize > 1) {
      if (!reader.readIndex(order.valueIndex, rangeSize, "the value index of a use-list order",
                            "value"))
        return false;
      // With e > 0, orders.back() belongs to this same range. Strict increase also rules out two
      // orders for one value.
      if (e > 0 && order.valueIndex <= orders.back().valueIndex)
        return reader.fail(order.offset, "use-list orders are not in increasing value order");
    }
    uint64_t headerOffset = reader.offset();
    uint64_t length;
    if (!reader.readVarIntWithFlag(length, order.pairForm, "the header of a use-list order"))
      return false;
    // Each index takes at least one byte, so this bounds the loops and the growth of `numbers`
    // below before anything is sized by `length`.
    if (length == 0 || length > reader.remaining())
      return reader.fail(headerOffset, "a use-list order announces " + std::to_string(length) +
                                           " indexes, but there must be between 1 and the " +
                                           std::to_string(reader.remaining()) + " remaining bytes");
    // A start index stays valid when `numbers` grows and reallocates; a pointer would not.
    order.first = numbers.size();
    order.count = length;
    if (order.pairForm) {
      if (length % 2 != 0)
        return reader.fail(headerOffset, "a use-list order has pairs but an odd number of indexes");
      // The moved positions must be the positions they move to, in another
      // order.
      positions.clear();
      indexes.clear();
      for (uint64_t p = 0; p < length / 2; ++p) {
        uint64_t position, defaultIndex;
        if (!reader.readVarInt(position, "a use position of a use-list order"))
          return false;
        uint64_t at = reader.offset();
        if (!reader.readVarInt(defaultIndex, "a default-order index of a use-list order"))
          return false;
        // Strict increase leaves `indexes` sorted and free of duplicates, which the comparison
        // after the loop relies on.
        if (p > 0 && defaultIndex <= indexes.back())
          return reader.fail(at, "the pairs of a use-list order are not in increasing index order");
        if (position == defaultIndex)
          return reader.fail(at, "a pair of a use-list order does not move its use");
        positions.push_back(position);
        indexes.push_back(defaultIndex);
        numbers.push_back(position);
        numbers.push_back(defaultIndex);
      }
      // Pairs (2, 0) and (0, 2) give positions {2, 0}, sorted {0, 2}, equal to the indexes {0, 2}:
      // the two uses trade places. How many uses the value has is not known yet, so apply() checks
      // the range.
      std::sort(positions.begin(), positions.end());
      if (positions != indexes)
        return reader.fail(order.offset, "the pairs of a use-list order do not form a permutation");
    } else {
      // `length` positions that are all below `length` and all different must form a full
      // permutation, so no check is needed after the loop.
      seen.assign(length, false);
      for (uint64_t j = 0; j < length; ++j) {
        uint64_t at = reader.offset();
        uint64_t position;
        if (!reader.readVarInt(position, "a use position of a use-list order"))
          return false;
        if (position >= length || seen[position])
          return reader.fail(at, "use position " + std::to_string(position) +
                                     " of a use-list order is out of range or repeated (" +
                                     countOf(length, "use") + ")");
        seen[position] = true;
        numbers.push_back(position);
      }
    }
    orders.push_back(order);
  }
  return true;
}

// firstUnbound remembers where the last call stopped, so earlier orders keep their values, and a
// call with no new orders does nothing.
void UseListOrders::bind(ValueRange range) {
  for (; firstUnbound != orders.size(); ++firstUnbound) {
    Order &order = orders[firstUnbound];
    order.value = range[order.valueIndex];
  }
}

bool UseListOrders::apply(FileState &file) {
  SmallVector<unsigned, 16> indices;
  for (const Order &order : orders) {
    size_t numUses = 0;
    for (auto it = order.value.use_begin(), e = order.value.use_end(); it != e; ++it)
      ++numUses;
    ArrayRef<uint64_t> listed(numbers.data() + order.first, order.count);
    // Only the full form must name every use; the pair form lists just the uses that move.
    if (!order.pairForm && listed.size() != numUses)
      return file.fail(order.offset, "the use-list order lists " + countOf(listed.size(), "use") +
                                         ", but the value has " + countOf(numUses, "use"));
    // In default order the j-th use sits at position j; the order moves it
    // to position perm[j].
    indices.resize(numUses);
    // Starting from the identity keeps the uses that no pair mentions in place. With 4 uses, the
    // pairs (2, 0) and (0, 2) turn {0, 1, 2, 3} into {2, 1, 0, 3}.
    for (size_t j = 0; j != numUses; ++j)
      indices[j] = static_cast<unsigned>(j);
    if (order.pairForm) {
      for (size_t p = 0; p != listed.size(); p += 2) {
        uint64_t position = listed[p], defaultIndex = listed[p + 1];
        if (position >= numUses || defaultIndex >= numUses)
          return file.fail(order.offset, "the use-list order moves use position " +
                                             std::to_string(std::max(position, defaultIndex)) +
                                             ", but the value has " + countOf(numUses, "use"));
        indices[position] = static_cast<unsigned>(defaultIndex);
      }
    } else {
      // This inverts the listed permutation: `listed` maps a default index to its new position,
      // `indices` a new position to its default index. {2, 0, 1} becomes {1, 2, 0}. The positions
      // are in range because read() held them below the length, which equals numUses here.
      for (size_t j = 0; j != numUses; ++j)
        indices[listed[j]] = static_cast<unsigned>(j);
    }
    Value(order.value).shuffleUseList(indices);
  }
  return true;
}
