#include "numbering/EntryIndex.h"
#include "numbering/RecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace quor::bytecode::detail;

namespace {

/// Entries known only by the addresses they stand for, never dereferenced,
/// kept in a pool as the tables keep their records.
class EntryIndexTest : public ::testing::Test {
protected:
  struct Entry {
    explicit Entry(uintptr_t address) : address(address) {}
    uintptr_t address;
  };

  static const void *at(uintptr_t address) { return reinterpret_cast<const void *>(address); }

  /// The position of `address`, and whether this call added it.
  std::pair<uint32_t, bool> insert(uintptr_t address) {
    return index.insert(
        at(address), [&](uint32_t position) { return entries[position].address == address; },
        [&](uint32_t position) { return at(entries[position].address); },
        [&] {
          entries.create(address);
          return static_cast<uint32_t>(entries.size() - 1);
        });
  }
  uint32_t find(uintptr_t address) const {
    return index.find(at(address),
                      [&](uint32_t position) { return entries[position].address == address; });
  }

  RecordPool<Entry> entries;
  EntryIndex index;
};

TEST_F(EntryIndexTest, FindsEveryEntryAcrossGrowthAndOnlyThose) {
  // Dense runs in a few pages, as storage lies, and pairs 4 GiB apart, whose
  // low halves agree; past several growths and pool chunks.
  constexpr uintptr_t kBase = uintptr_t(1) << 36;
  std::vector<uintptr_t> addresses;
  for (uintptr_t i = 0; i != 3000; ++i) {
    addresses.push_back(kBase + 8 * i);
    addresses.push_back(kBase + (uintptr_t(1) << 32) + 8 * i);
    addresses.push_back(kBase + 4096 * 1000 + 24 * i);
  }
  for (size_t i = 0; i != addresses.size(); ++i)
    EXPECT_EQ(insert(addresses[i]), std::make_pair(static_cast<uint32_t>(i), true));

  for (size_t i = 0; i != addresses.size(); ++i) {
    ASSERT_EQ(find(addresses[i]), i);
    ASSERT_EQ(insert(addresses[i]), std::make_pair(static_cast<uint32_t>(i), false));
    ASSERT_EQ(entries[i].address, addresses[i]);
  }
  EXPECT_EQ(entries.size(), addresses.size());
  EXPECT_EQ(find(kBase + 4), EntryIndex::kAbsent);
  EXPECT_EQ(find(kBase + (uintptr_t(2) << 32)), EntryIndex::kAbsent);
}

TEST_F(EntryIndexTest, ReserveKeepsWhatWasRecordedAndClearEmpties) {
  insert(0x1000);
  insert(0x2000);
  index.reserve(10000, [&](uint32_t position) { return at(entries[position].address); });
  EXPECT_EQ(find(0x1000), 0u);
  EXPECT_EQ(find(0x2000), 1u);

  index.clear();
  entries.clear();
  EXPECT_EQ(find(0x1000), EntryIndex::kAbsent);
  EXPECT_EQ(insert(0x2000), std::make_pair(0u, true));
}

} // namespace
