/*
 * Checks the string tools: searching and comparing views, hashing bytes, keys that carry their
 * hash, a map that owns its keys, and joined messages. A view refers to bytes held elsewhere, so
 * the tests set it against owners: a table of cached-hash keys relies on strings that stay in
 * place, while the map must survive a change to the caller's key. The hash tests use fixed
 * statistical bounds instead of expected values.
 */
#include "yolt/CachedHashStringRef.h"
#include "yolt/DenseMap.h"
#include "yolt/Hashing.h"
#include "yolt/StringMap.h"
#include "yolt/StringRef.h"
#include "yolt/Twine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace yolt;

namespace {

TEST(StringRefTest, SearchAndSlice) {
  // The dots sit at 7 and 10, "op" starts at 8 and "name" at 11, in 15 bytes.
  StringRef s = "dialect.op.name";
  EXPECT_EQ(s.find('.'), 7u);
  EXPECT_EQ(s.find('.', 8), 10u);
  EXPECT_EQ(s.find('x'), StringRef::npos);
  EXPECT_EQ(s.find("op"), 8u);
  // An empty needle matches right at the start.
  EXPECT_EQ(s.find(""), 0u);
  // "name" begins at 11, so a search from 12 misses it.
  EXPECT_EQ(s.find("name", 12), StringRef::npos);
  EXPECT_EQ(s.rfind('.'), 10u);
  EXPECT_EQ(s.split('.'), std::make_pair(StringRef("dialect"), StringRef("op.name")));
  EXPECT_EQ(s.rsplit('.').second, "name");
  // Without a separator the whole text comes first and the second half is empty.
  EXPECT_EQ(StringRef("plain").split('.'), std::make_pair(StringRef("plain"), StringRef()));
  EXPECT_EQ(s.substr(8, 2), "op");
  // A start beyond the end is clamped and gives an empty view, not an error.
  EXPECT_EQ(s.substr(100), "");
  EXPECT_EQ(s.drop_front(8).drop_back(5), "op");
  EXPECT_EQ(s.take_front(3), "dia");
  EXPECT_TRUE(s.starts_with("dialect."));
  EXPECT_TRUE(s.ends_with(".name"));
  EXPECT_TRUE(s.contains("t.o"));
  EXPECT_EQ(StringRef("  a b \n").trim(), "a b");
  StringRef rest = "0x1F";
  // The prefix is cut off only when it matches, so the result tells whether rest has changed.
  EXPECT_TRUE(rest.consume_front("0x"));
  EXPECT_EQ(rest, "1F");
  EXPECT_TRUE(StringRef(static_cast<const char *>(nullptr)).empty());
}

TEST(StringRefTest, ComparesBytewise) {
  EXPECT_LT(StringRef("a"), StringRef("b"));
  EXPECT_LT(StringRef("ab"), StringRef("abc"));
  // Upper case sorts before lower case, as there is no case folding.
  EXPECT_LT(StringRef("Z"), StringRef("a"));
  EXPECT_LT(StringRef("z"), StringRef("\xC3\xA9")); // bytes from 0x80 order last
  EXPECT_EQ(StringRef("abc").compare("abd"), -1);
  EXPECT_EQ(StringRef("abd").compare("abc"), 1);
  EXPECT_EQ(StringRef("abc").compare(std::string("abc")), 0);
  // The explicit length keeps the bytes after the zero; without it the literal would end at "a"
  // and the next check could not tell b from c.
  EXPECT_EQ(StringRef("a\0b", 3), StringRef("a\0b", 3));
  EXPECT_NE(StringRef("a\0b", 3), StringRef("a\0c", 3));
  EXPECT_GE(StringRef("b"), StringRef("a"));
}

TEST(HashStringTest, DependsOnTheBytesOnly) {
  std::string buffer(200, 'k');
  // Stops at 99, well inside the 200 bytes, so the byte past the string can be written.
  for (size_t length = 0; length != 100; ++length) {
    uint32_t before = hashString(StringRef(buffer.data(), length));
    buffer[length] = 'z'; // the byte just past the string must not matter
    EXPECT_EQ(hashString(StringRef(buffer.data(), length)), before);
    // The same bytes in another allocation must hash alike, so the address plays no part.
    EXPECT_EQ(hashString(std::string(length, 'k')), before);
    // Put back, because this byte belongs to the string of the next round.
    buffer[length] = 'k';
  }
}

TEST(HashStringTest, SpreadsSimilarKeys) {
  // Keys differing in one byte, in one bit, or in their length.
  std::vector<std::string> keys;
  for (int i = 0; i != 100000; ++i)
    keys.push_back("operand_" + std::to_string(i));
  std::string base(64, '\0');
  for (size_t byte = 0; byte != base.size(); ++byte)
    for (int bit = 0; bit != 8; ++bit) {
      // 64 bytes of 8 bits give 512 keys, each with a single bit set.
      std::string key = base;
      key[byte] ^= static_cast<char>(1 << bit);
      keys.push_back(key);
    }
  for (size_t length = 0; length != 300; ++length)
    keys.push_back(std::string(length, 'a'));

  std::vector<uint32_t> hashes;
  std::vector<unsigned> lowBuckets(1024);
  for (const std::string &key : keys) {
    uint32_t h = hashString(key);
    hashes.push_back(h);
    // The low ten bits pick one of 1024 buckets, as a table with a power-of-two size would.
    ++lowBuckets[h & 1023];
  }
  std::sort(hashes.begin(), hashes.end());
  // Sorting brings equal hashes together and unique keeps one of each, so the difference is the
  // number of repeats.
  size_t collisions = hashes.size() - (std::unique(hashes.begin(), hashes.end()) - hashes.begin());
  EXPECT_LE(collisions, 10u); // about 1.3 expected for 100,812 random 32-bit values
  unsigned fullest = *std::max_element(lowBuckets.begin(), lowBuckets.end());
  // The mean is about 98 keys per bucket; the integer bound is 196, twice that.
  EXPECT_LE(fullest, 2 * keys.size() / 1024);
}

TEST(CachedHashStringRefTest, EqualityAndHash) {
  std::string first = "dialect.attr", second = "dialect.attr";
  CachedHashStringRef a(first), b(second), c(StringRef("dialect.attx"));
  // The cached value equals the hash a table keyed by plain StringRef would use.
  EXPECT_EQ(a.hash(), DenseMapInfo<StringRef>::getHashValue("dialect.attr"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a.size(), 12u);
  EXPECT_EQ(a.val(), "dialect.attr");
  // A different cached hash makes them unequal without looking at bytes.
  EXPECT_NE(a, CachedHashStringRef(first, a.hash() + 1));
  // A null view and a view of "" are both empty and must be the same key.
  EXPECT_EQ(CachedHashStringRef(StringRef()), CachedHashStringRef(StringRef("")));

  DenseMap<CachedHashStringRef, unsigned> table;
  std::vector<std::string> names;
  for (unsigned i = 0; i != 1000; ++i)
    names.push_back("name" + std::to_string(i));
  // Keys are taken only after names is complete: the table refers to these strings, and growing
  // the vector would move them.
  for (unsigned i = 0; i != names.size(); ++i)
    table.try_emplace(CachedHashStringRef(names[i]), i);
  for (unsigned i = 0; i != names.size(); ++i) {
    // The copy has its bytes elsewhere, so the lookup has to match by content.
    std::string copy = names[i];
    ASSERT_EQ(table.lookup(CachedHashStringRef(copy)), i);
  }
  EXPECT_FALSE(table.contains(CachedHashStringRef(StringRef("name1000"))));
}

TEST(StringMapTest, OwnsKeysAndHoldsMoveOnlyValues) {
  StringMap<std::unique_ptr<int>> map;
  std::string key = "first";
  auto [it, inserted] = map.try_emplace(key, std::make_unique<int>(1));
  EXPECT_TRUE(inserted);
  int *stable = it->second.get();
  key[0] = 'X'; // the map holds its own copy of the key
  EXPECT_TRUE(map.contains("first"));
  // A second insertion under a present key changes nothing, and the value stays 1.
  EXPECT_FALSE(map.try_emplace("first", std::make_unique<int>(2)).second);
  EXPECT_EQ(*map.find("first")->getValue(), 1);

  // Address of the value inside its entry, to compare once a thousand insertions have made the
  // table grow.
  std::unique_ptr<int> *slot = &map["first"];
  for (int i = 0; i != 1000; ++i) {
    std::string name = "k";
    name += std::to_string(i);
    map.try_emplace(name, std::make_unique<int>(i));
  }
  EXPECT_EQ(slot, &map.find("first")->second); // values do not move
  EXPECT_EQ(map["first"].get(), stable);
  EXPECT_EQ(map.size(), 1001u);
  // Subscripting an absent key adds an entry with a null pointer, hence the size of 1002.
  EXPECT_EQ(map["missing"], nullptr);
  EXPECT_EQ(map.size(), 1002u);

  int sum = 0;
  for (auto &entry : map)
    if (entry.getKey().starts_with("k"))
      sum += *entry.getValue();
  EXPECT_EQ(sum, 999 * 1000 / 2);
  EXPECT_TRUE(map.erase("k5"));
  EXPECT_FALSE(map.erase("k5"));
  EXPECT_EQ(map.count("k5"), 0u);
  map.insert({"", std::make_unique<int>(7)});
  EXPECT_EQ(*map.at(""), 7);
  StringMap<std::unique_ptr<int>> moved = std::move(map);
  // Erasing "k5" and adding the empty key cancel out, so the count is 1002 again.
  EXPECT_EQ(moved.size(), 1002u);
  EXPECT_TRUE(map.empty());
}

TEST(StringMapTest, CopiesDeeply) {
  StringMap<std::string> map = {{"a", "1"}, {"b", "2"}};
  StringMap<std::string> copy = map;
  // Writing to the copy must not reach the entry of the original.
  copy["a"] = "changed";
  EXPECT_EQ(map.lookup("a"), "1");
  EXPECT_EQ(copy.lookup("a"), "changed");
  EXPECT_EQ(copy.lookup("b"), "2");
}

TEST(TwineTest, Concatenates) {
  StringRef name = "op";
  Twine message = "unsupported version " + Twine(7) + " for '" + name + "'" + ':' +
                  Twine(uint64_t(18446744073709551615ULL)) + Twine(-3);
  // Nothing separates the two numbers at the end; the dash is the sign of -3.
  EXPECT_EQ(message.str(), "unsupported version 7 for 'op':18446744073709551615-3");
  EXPECT_EQ(Twine(std::string("s")).str(), "s");
  EXPECT_TRUE(Twine().isTriviallyEmpty());
}

} // namespace
