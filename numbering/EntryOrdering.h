#ifndef QUOR_NUMBERING_ENTRYORDERING_H
#define QUOR_NUMBERING_ENTRYORDERING_H

#include "writer/InternalHeader.h"

#include "yolt/ArrayRef.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
template <class Record> void groupByDialectPerByte(yolt::MutableArrayRef<Record *> records) {
  uint32_t leadingDialect = 0;
  // The dialect that ends one group sorts first in the next one, then the
  // others in ascending order.
  auto sortKey = [&](const Record *record) -> uint64_t {
    uint32_t dialect = record->dialect->number;
    return dialect == leadingDialect ? 0 : uint64_t(dialect) + 1;
  };

  // Each group is 2^(7i) minus the previous group's size (not minus
  // 2^(7(i-1))), so from the third group on the boundaries are offset from
  // the encoded-length boundaries; files depend on these exact positions.
  uint64_t previousGroupSize = 0;
  size_t position = 0;
  for (unsigned i = 1; i <= 8 && position < records.size(); ++i) {
    uint64_t groupSize = (uint64_t(1) << (7 * i)) - previousGroupSize;
    previousGroupSize = groupSize;
    size_t count = size_t(std::min<uint64_t>(groupSize, records.size() - position));
    auto groupBegin = records.begin() + position;
    auto groupEnd = groupBegin + count;
    auto byKey = [&](const Record *lhs, const Record *rhs) { return sortKey(lhs) < sortKey(rhs); };
    // Often every record of a group has one dialect already.
    if (!std::is_sorted(groupBegin, groupEnd, byKey))
      std::stable_sort(groupBegin, groupEnd, byKey);
    leadingDialect = (*(groupEnd - 1))->dialect->number;
    position += count;
  }

  for (size_t i = 0, e = records.size(); i != e; ++i)
    records[i]->number = static_cast<unsigned>(i);
}

} // namespace quor::bytecode::detail

#endif
