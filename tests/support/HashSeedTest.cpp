// The seed of the host's hashes: it changes every hash, so keys crafted to
// collide under one seed spread under another, and it is fixed once per
// process.

#include "yolt/Hashing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace yolt;

namespace {

TEST(HashSeedTest, EverySeedGivesOtherHashes) {
  std::string buffer(200, 'q');
  for (size_t length = 0; length != buffer.size(); ++length)
    EXPECT_NE(detail::hashBytesWithSeed(buffer.data(), length, 1),
              detail::hashBytesWithSeed(buffer.data(), length, 2))
        << length << " bytes";
}

TEST(HashSeedTest, KeysCollidingUnderOneSeedSpreadUnderAnother) {
  // Keys that share the low 12 bits under seed 1, as an input crafted
  // against that seed would, land in many buckets under seed 2.
  for (size_t length : {6, 12, 40, 100}) {
    std::vector<std::string> flood;
    for (unsigned i = 0; flood.size() != 64; ++i) {
      std::string key = std::to_string(i);
      key.insert(0, length - std::min(length, key.size()), 'k');
      if ((detail::hashBytesWithSeed(key.data(), key.size(), 1) & 0xFFF) == 0)
        flood.push_back(key);
    }
    std::map<uint64_t, unsigned> buckets;
    for (const std::string &key : flood)
      ++buckets[detail::hashBytesWithSeed(key.data(), key.size(), 2) & 0xFFF];
    unsigned fullest = 0;
    for (const auto &[bucket, count] : buckets)
      fullest = std::max(fullest, count);
    EXPECT_LE(fullest, 3u) << length << "-byte keys";
  }
}

TEST(HashSeedTest, TheSeedIsFixedAtFirstUse) {
  (void)hashString("first use");
  uint64_t seed = detail::HashSeed.load();
  ASSERT_NE(seed, 0u);
  EXPECT_TRUE(seedHashingForTesting(seed));
  EXPECT_FALSE(seedHashingForTesting(seed + 1));
  EXPECT_FALSE(seedHashingForTesting(0));
  EXPECT_EQ(detail::HashSeed.load(), seed);
  EXPECT_EQ(hashBytes("abc", 3), detail::hashBytesWithSeed("abc", 3, seed));
}

} // namespace
