/*
 * Checks a map and a set that iterate in order of first insertion. Repeated insertions leave a key
 * where it is, while erasing closes the gap and a later insertion appends. Positions are compared
 * after each change, because lookups must follow the entries that moved.
 */
#include "yolt/MapVector.h"
#include "yolt/SetVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace yolt;

namespace {

TEST(MapVectorTest, IteratesInFirstInsertionOrder) {
  MapVector<StringRef, int> map;
  const char *keys[] = {"zeta", "alpha", "mu", "alpha", "beta", "zeta"};
  for (int i = 0; i != 6; ++i)
    map[keys[i]] += i;
  EXPECT_TRUE(map.insert({"omega", 10}).second);
  EXPECT_FALSE(map.insert({"mu", 99}).second);
  EXPECT_FALSE(map.try_emplace("beta", 99).second);

  std::vector<std::pair<std::string, int>> seen;
  for (const auto &[key, value] : map)
    seen.emplace_back(key.str(), value);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {"zeta", 5}, {"alpha", 4}, {"mu", 2}, {"beta", 4}, {"omega", 10}}));
  EXPECT_EQ(map.front().first, "zeta");
  EXPECT_EQ(map.back().first, "omega");
  EXPECT_EQ(map.lookup("mu"), 2);
  EXPECT_EQ(map.lookup("none"), 0);
  EXPECT_EQ(map.find("none"), map.end());
  EXPECT_EQ(map.find("beta") - map.begin(), 3);

  EXPECT_TRUE(map.erase("alpha"));
  // Erasing "alpha" moves the later entries down one place, so their recorded positions must be
  // updated.
  EXPECT_EQ(map.find("beta") - map.begin(), 2);
  EXPECT_EQ(map.lookup("omega"), 10);
  map["alpha"] = 1;
  EXPECT_EQ(map.back().first, "alpha");
  EXPECT_EQ(map.size(), 5u);
}

TEST(SetVectorTest, KeepsFirstInsertionOrder) {
  SetVector<int> set;
  for (int v : {5, 3, 5, 9, 3, 1})
    set.insert(v);
  EXPECT_FALSE(set.insert(9));
  EXPECT_TRUE(set.insert(0));
  EXPECT_EQ(set.getArrayRef(), ArrayRef<int>({5, 3, 9, 1, 0}));
  EXPECT_EQ(set[2], 9);
  EXPECT_EQ(set.front(), 5);
  EXPECT_EQ(set.back(), 0);
  EXPECT_TRUE(set.contains(1));
  EXPECT_TRUE(set.remove(3));
  EXPECT_FALSE(set.contains(3));
  // Removal keeps the order of the rest.
  EXPECT_EQ(std::vector<int>(set.begin(), set.end()), std::vector<int>({5, 9, 1, 0}));
  EXPECT_TRUE(set.insert(3));
  EXPECT_EQ(set.back(), 3);
}

} // namespace
