/*
 * Exercises an open-addressing hash map and the set built in the same style, through their results
 * and their bucket counts. A random run against std::unordered_map covers ordinary behaviour,
 * while the other tests aim at growth, tombstones, wrapping probes and the lifetime of values.
 * Several tests record getNumBuckets after reserve and compare it after the edits, so they depend
 * on reserve coming first.
 */
#include "yolt/DenseMap.h"
#include "yolt/DenseSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace yolt;

namespace {

TEST(DenseMapTest, MatchesAReferenceMapUnderRandomEdits) {
  // The fixed seed repeats the same edits on each run. With 50,000 steps over 2,000 keys, a key is
  // inserted, erased and inserted again many times.
  std::mt19937 random(1);
  DenseMap<unsigned, std::string> map;
  std::unordered_map<unsigned, std::string> reference;
  for (int step = 0; step != 50000; ++step) {
    unsigned key = random() % 2000;
    switch (random() % 4) {
    case 0:
    case 1: {
      std::string value = std::to_string(step);
      // Neither container overwrites an existing value here, so the flags and the stored strings
      // must both agree.
      bool inserted = map.try_emplace(key, value).second;
      EXPECT_EQ(inserted, reference.emplace(key, value).second);
      break;
    }
    case 2:
      EXPECT_EQ(map.erase(key), reference.erase(key) == 1);
      break;
    case 3:
      // An absent key starts as an empty string, so this step inserts as well as modifies.
      map[key] += "x";
      reference[key] += "x";
      break;
    }
  }
  ASSERT_EQ(map.size(), reference.size());
  size_t visited = 0;
  for (const auto &entry : map) {
    ++visited;
    ASSERT_EQ(reference.at(entry.first), entry.second);
  }
  // Together with the lookups in the loop, the count shows that iteration skips unused and erased
  // buckets and visits no entry twice.
  EXPECT_EQ(visited, reference.size());
  for (unsigned key = 0; key != 2000; ++key) {
    EXPECT_EQ(map.count(key), reference.count(key));
    // The key is tested first because reference[key] would insert it when absent. For such keys
    // lookup yields a default-constructed value.
    EXPECT_EQ(map.lookup(key), reference.count(key) ? reference[key] : std::string());
  }
}

TEST(DenseMapTest, PointerKeys) {
  // The vector owns the integers through pointers, so their addresses, which are the keys, stay
  // put while it grows.
  std::vector<std::unique_ptr<int>> objects;
  DenseMap<const int *, unsigned> numbers;
  for (unsigned i = 0; i != 10000; ++i) {
    objects.push_back(std::make_unique<int>(i));
    numbers[objects.back().get()] = i;
  }
  EXPECT_EQ(numbers.size(), 10000u);
  for (unsigned i = 0; i != 10000; ++i)
    ASSERT_EQ(numbers.lookup(objects[i].get()), i);
  int unrelated;
  EXPECT_FALSE(numbers.contains(&unrelated));
  EXPECT_EQ(numbers.find(&unrelated), numbers.end());
  // At most three quarters full.
  EXPECT_LE(numbers.size() * 4, numbers.getNumBuckets() * 3u);
}

TEST(DenseMapTest, TombstonesDoNotGrowTheTable) {
  DenseMap<int, int> map;
  map.reserve(64);
  unsigned buckets = map.getNumBuckets();
  for (int round = 0; round != 1000; ++round) {
    for (int k = 0; k != 40; ++k)
      map[round * 40 + k] = k;
    for (int k = 0; k != 40; ++k)
      ASSERT_TRUE(map.erase(round * 40 + k));
  }
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.getNumBuckets(), buckets);
  EXPECT_EQ(map.begin(), map.end());
}

TEST(DenseMapTest, ReserveAvoidsRehashing) {
  DenseMap<int, int> map;
  map.reserve(1000);
  unsigned buckets = map.getNumBuckets();
  for (int i = 0; i != 1000; ++i)
    map.insert({i, i});
  // All 1,000 promised entries must fit without a rehash.
  EXPECT_EQ(map.getNumBuckets(), buckets);
}

TEST(DenseMapTest, ReserveSizesTheTableToTheEntries) {
  // Just above a power of two, rounding the table up to the next one would
  // leave it nearly two thirds empty.
  for (unsigned entries : {1025u, 100000u, 1048577u}) {
    DenseMap<unsigned, unsigned> map;
    map.reserve(entries);
    // At three quarters full, 1025 entries need 1367 buckets, which is exactly this bound; the
    // next power of two would be 2048.
    EXPECT_LE(map.getNumBuckets(), entries * 4ull / 3 + 1) << entries;
    for (unsigned i = 0; i != entries; ++i)
      map.try_emplace(i, i);
    // Checked again after filling, since a table made too small by reserve would have grown in the
    // meantime.
    EXPECT_LE(map.getNumBuckets(), entries * 4ull / 3 + 1) << entries;
    EXPECT_EQ(map.lookup(entries - 1), entries - 1);
  }
}

/// Sends every key to the last bucket, so that every probe sequence wraps.
struct LastBucketInfo {
  // The empty and tombstone keys mark buckets and can never be stored as entries; the test keeps
  // to keys from 0 to 49.
  static int getEmptyKey() { return -1; }
  static int getTombstoneKey() { return -2; }
  // With one hash for all keys, only isEqual tells them apart.
  static unsigned getHashValue(int) { return ~0u; }
  static bool isEqual(int lhs, int rhs) { return lhs == rhs; }
};

TEST(DenseMapTest, ProbesWrapAroundTheEndOfTheTable) {
  DenseMap<int, int, LastBucketInfo> map;
  for (int i = 0; i != 40; ++i) {
    // Prefetching comes before the key exists, and the first time before anything was inserted, so
    // it must cope with both.
    map.prefetch(i);
    map[i] = i * 10;
  }
  for (int i = 0; i < 40; i += 2)
    ASSERT_TRUE(map.erase(i));
  // Erased keys leave tombstones in the middle of the one long probe chain.
  for (int i = 40; i != 50; ++i)
    map[i] = i * 10;
  // Twenty odd keys survive the erasures and ten new ones follow.
  EXPECT_EQ(map.size(), 30u);
  for (int i = 0; i != 50; ++i) {
    bool present = i >= 40 || i % 2 == 1;
    EXPECT_EQ(map.contains(i), present) << i;
    EXPECT_EQ(map.lookup(i), present ? i * 10 : 0) << i;
  }
}

TEST(DenseMapTest, ValuesAreDestroyedAndCopied) {
  auto shared = std::make_shared<int>(0);
  {
    DenseMap<int, std::shared_ptr<int>> map;
    for (int i = 0; i != 100; ++i)
      map.try_emplace(i, shared);
    // One reference belongs to the local variable and 100 to the map. The copy adds 100 more, and
    // erasing 50 of its entries must release theirs at once, leaving 151.
    EXPECT_EQ(shared.use_count(), 101);
    DenseMap<int, std::shared_ptr<int>> copy = map;
    EXPECT_EQ(shared.use_count(), 201);
    for (int i = 0; i != 50; ++i)
      copy.erase(i);
    EXPECT_EQ(shared.use_count(), 151);
    DenseMap<int, std::shared_ptr<int>> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), 50u);
    map.clear();
    // Moving hands the 50 remaining references over without changing the count, so clearing the
    // first map leaves 50 + 1.
    EXPECT_EQ(shared.use_count(), 51);
    // A cleared map must accept entries again; the null pointer leaves the shared count untouched.
    auto [it, inserted] = map.insert({7, nullptr});
    EXPECT_TRUE(inserted);
    map.erase(it);
    EXPECT_TRUE(map.empty());
  }
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(DenseMapTest, CompositeKeys) {
  DenseMap<std::pair<int, unsigned>, int> pairs;
  pairs[{1, 2}] = 3;
  pairs[{2, 1}] = 4;
  EXPECT_EQ(pairs.lookup({1, 2}), 3);
  EXPECT_EQ(pairs.lookup({2, 1}), 4);
  EXPECT_FALSE(pairs.contains({1, 1}));

  // Two separate strings with equal text show that keys match by content and not by address.
  std::string a = "alpha", alsoA = "alpha";
  DenseMap<StringRef, int> strings;
  strings[a] = 1;
  EXPECT_EQ(strings.lookup(alsoA), 1);
  EXPECT_EQ(strings.lookup(""), 0);
  strings[""] = 2;
  EXPECT_EQ(strings.lookup(StringRef()), 2);
}

TEST(DenseSetTest, InsertsOnce) {
  DenseSet<int> set;
  EXPECT_TRUE(set.insert(5).second);
  EXPECT_FALSE(set.insert(5).second);
  for (int i = 0; i != 100; ++i)
    set.insert(i);
  EXPECT_EQ(set.size(), 100u);
  EXPECT_TRUE(set.erase(5));
  EXPECT_FALSE(set.contains(5));
  EXPECT_EQ(set.count(6), 1u);
  int sum = 0;
  for (int v : set)
    sum += v;
  // The numbers 0 to 99 add up to 4950, and 5 was erased.
  EXPECT_EQ(sum, 4950 - 5);
  EXPECT_EQ(*set.find(42), 42);
}

} // namespace
