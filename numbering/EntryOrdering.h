#ifndef QUOR_NUMBERING_ENTRYORDERING_H
#define QUOR_NUMBERING_ENTRYORDERING_H

#include "writer/InternalHeader.h"

#include "yolt/ArrayRef.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quor::bytecode::detail {

/// Puts the most referenced records first so that they get the numbers with
/// the shortest encodings. Records with equal counts keep their first-seen
/// order. `Record` needs an unsigned `refCount`.
template <class Record> void referenceCountOrder(yolt::MutableArrayRef<Record *> records) {
  // A count is at least 1, and most records, such as the locations of
  // single operations, have exactly that: they keep their order behind all
  // the others, so only the others need sorting.
  std::vector<Record *> shared;
  size_t numSingles = 0;
  for (Record *record : records) {
    if (record->refCount == 1)
      records[numSingles++] = record;
    else
      shared.push_back(record);
  }
  if (shared.empty())
    return;
  std::stable_sort(shared.begin(), shared.end(), [](const Record *lhs, const Record *rhs) {
    return lhs->refCount > rhs->refCount;
  });
  std::move_backward(records.begin(), records.begin() + numSingles, records.end());
  std::copy(shared.begin(), shared.end(), records.begin());
}

/// Within each range of positions whose numbers take the same number of
/// bytes, makes the records of one dialect adjacent, starting with the
/// dialect that ended the previous range, so that the tables written in
/// dialect runs need as few runs as possible. Then numbers the records by
/// position. `Record` needs `number` and `dialect->number`.
///
/// Records of one dialect keep their order. There are few dialects and many
/// records, so each range is grouped with one counting pass over its keys
/// and one pass that moves each record to its place.
template <class Record> void groupByDialectPerByte(yolt::MutableArrayRef<Record *> records) {
  // The sort key of every record of the range being grouped, and the
  // position at which the records of each key start.
  std::vector<uint32_t> keys;
  std::vector<size_t> keyStarts;
  std::vector<Record *> grouped;
  uint32_t leadingDialect = 0;

  // Each group is 2^(7i) minus the previous group's size (not minus
  // 2^(7(i-1))), so from the third group on the boundaries are offset from
  // the encoded-length boundaries; files depend on these exact positions.
  uint64_t previousGroupSize = 0;
  size_t position = 0;
  for (unsigned i = 1; i <= 8 && position < records.size(); ++i) {
    uint64_t groupSize = (uint64_t(1) << (7 * i)) - previousGroupSize;
    previousGroupSize = groupSize;
    size_t count = size_t(std::min<uint64_t>(groupSize, records.size() - position));
    yolt::MutableArrayRef<Record *> group = records.slice(position, count);
    position += count;

    // The dialect that ends one group sorts first in the next one, then the
    // others in ascending order.
    auto sortKey = [&](const Record *record) -> uint32_t {
      uint32_t dialect = record->dialect->number;
      return dialect == leadingDialect ? 0 : dialect + 1;
    };
    // Often every record of a group has one dialect already.
    size_t numSorted = 1;
    for (uint32_t previous = sortKey(group.front()); numSorted != count; ++numSorted) {
      uint32_t key = sortKey(group[numSorted]);
      if (key < previous)
        break;
      previous = key;
    }
    if (numSorted != count) {
      keys.resize(count);
      keyStarts.clear();
      for (size_t index = 0; index != count; ++index) {
        uint32_t key = sortKey(group[index]);
        keys[index] = key;
        if (key >= keyStarts.size())
          keyStarts.resize(size_t(key) + 1, 0);
        ++keyStarts[key];
      }
      size_t start = 0;
      for (size_t &keyStart : keyStarts)
        start += std::exchange(keyStart, start);
      grouped.resize(count);
      for (size_t index = 0; index != count; ++index)
        grouped[keyStarts[keys[index]]++] = group[index];
      std::copy(grouped.begin(), grouped.end(), group.begin());
    }
    leadingDialect = group.back()->dialect->number;
  }

  for (size_t i = 0, e = records.size(); i != e; ++i)
    records[i]->number = static_cast<unsigned>(i);
}

} // namespace quor::bytecode::detail

#endif
