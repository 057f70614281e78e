#include "numbering/EntryOrdering.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

using namespace quor::bytecode::detail;

namespace {

struct FakeDialect {
  unsigned number;
};

struct FakeRecord {
  FakeDialect *dialect;
  unsigned refCount;
  /// Creation order, to check that ties keep it.
  unsigned id;
  unsigned number = ~0u;
};

/// Records with the given dialect numbers and reference counts, in creation
/// order; the dialects live as long as the fixture.
class EntryOrderingTest : public ::testing::Test {
protected:
  FakeDialect *getDialect(unsigned number) {
    while (dialects.size() <= number)
      dialects.push_back({static_cast<unsigned>(dialects.size())});
    return &dialects[number];
  }

  void addRecord(unsigned dialect, unsigned refCount = 1) {
    storage.push_back({getDialect(dialect), refCount, static_cast<unsigned>(storage.size())});
    records.push_back(&storage.back());
  }

  void order() {
    referenceCountOrder(yolt::MutableArrayRef<FakeRecord *>(records));
    groupByDialectPerByte(yolt::MutableArrayRef<FakeRecord *>(records));
  }

  /// Checks that positions [begin, begin + length) hold records of `dialect`
  /// in creation order.
  void expectRun(size_t begin, size_t length, unsigned dialect) {
    for (size_t i = begin; i != begin + length; ++i) {
      ASSERT_EQ(records[i]->dialect->number, dialect) << "at position " << i;
      if (i != begin) {
        ASSERT_LT(records[i - 1]->id, records[i]->id) << "at position " << i;
      }
    }
  }

  void expectNumbersArePositions() {
    for (size_t i = 0; i != records.size(); ++i)
      ASSERT_EQ(records[i]->number, i);
  }

  std::deque<FakeDialect> dialects;
  std::deque<FakeRecord> storage;
  std::vector<FakeRecord *> records;
};

TEST_F(EntryOrderingTest, EmptyListStaysEmpty) {
  order();
  EXPECT_TRUE(records.empty());
}

TEST_F(EntryOrderingTest, HigherCountsFirstAndTiesKeepFirstSeenOrder) {
  addRecord(0, 2);
  addRecord(0, 5);
  addRecord(0, 2);
  addRecord(0, 5);
  addRecord(0, 1);
  order();
  std::vector<unsigned> ids;
  for (FakeRecord *record : records)
    ids.push_back(record->id);
  EXPECT_EQ(ids, (std::vector<unsigned>{1, 3, 0, 2, 4}));
  expectNumbersArePositions();
}

TEST_F(EntryOrderingTest, CountsCompareUnsigned) {
  addRecord(0, 1);
  addRecord(0, 0x80000000u);
  order();
  EXPECT_EQ(records[0]->id, 1u);
}

TEST_F(EntryOrderingTest, AlternatingDialectsAcrossFirstBoundary) {
  // 200 records alternating dialects 0 and 1 in descending count order.
  for (unsigned i = 0; i != 200; ++i)
    addRecord(i % 2, 1000 - i);
  order();
  expectRun(0, 64, 0);
  expectRun(64, 64, 1);
  // Dialect 1 ended the first group, so it leads the second.
  expectRun(128, 36, 1);
  expectRun(164, 36, 0);
  expectNumbersArePositions();
}

TEST_F(EntryOrderingTest, GroupingOnlyReordersInsideAGroup) {
  addRecord(5, 1000);
  for (unsigned i = 0; i != 200; ++i)
    addRecord(0, 10);
  order();
  // The dialect-5 record sorts after dialect 0 but stays in the first group.
  expectRun(0, 127, 0);
  EXPECT_EQ(records[127]->dialect->number, 5u);
  expectRun(128, 73, 0);
}

TEST_F(EntryOrderingTest, DialectsAfterTheLeadingOneAscend) {
  for (unsigned dialect : {3u, 1u, 2u, 0u, 3u, 1u})
    addRecord(dialect);
  order();
  std::vector<unsigned> dialectOrder;
  for (FakeRecord *record : records)
    dialectOrder.push_back(record->dialect->number);
  EXPECT_EQ(dialectOrder, (std::vector<unsigned>{0, 1, 1, 2, 3, 3}));
}

TEST_F(EntryOrderingTest, GroupBoundariesFollowTheRecurrence) {
  // Alternating dialects make every group boundary visible: each group runs
  // the dialect that ended the group before, then the other one. The groups
  // begin at 0, 128, 16384 and 2097280; the third is 2080896 long, 128 more
  // than the three-byte range of numbers.
  const size_t total = 2097280 + 1000;
  for (size_t i = 0; i != total; ++i)
    addRecord(i % 2);
  groupByDialectPerByte(yolt::MutableArrayRef<FakeRecord *>(records));

  expectRun(0, 64, 0);
  expectRun(64, 64, 1);
  expectRun(128, 8128, 1);
  expectRun(8256, 8128, 0);
  expectRun(16384, 1040448, 0);
  expectRun(1056832, 1040448, 1);
  expectRun(2097280, 500, 1);
  expectRun(2097780, 500, 0);
  expectNumbersArePositions();
}

} // namespace
