/*
 * Pins down the eviction order of RecentlyUsedCache and what Get returns for keys it does not
 * hold. The tests fill a cache of capacity two, touch some keys, add one more and then see which
 * key is gone. Both a successful Get and an Add of a present key make that key the newest.
 */
#include "engine/recently_used_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using engine::RecentlyUsedCache;

TEST(RecentlyUsedCache, EvictsTheLeastRecentlyUsed) {
  RecentlyUsedCache<int> cache(2);
  cache.Add("A", 1);
  cache.Add("B", 2);
  // This read moves A ahead of B; without it, adding C would evict A.
  EXPECT_EQ(cache.Get("A"), 1);
  cache.Add("C", 3);
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(cache.Get("B"), 0) << "B was least recently used";
  EXPECT_EQ(cache.Get("C"), 3);
  EXPECT_EQ(cache.Get("A"), 1);
}

TEST(RecentlyUsedCache, AddingAPresentKeyReplacesAndRefreshesIt) {
  RecentlyUsedCache<std::string> cache(2);
  cache.Add("A", "old");
  cache.Add("B", "b");
  cache.Add("A", "new");
  EXPECT_EQ(cache.Count(), 2u);
  cache.Add("C", "c");  // evicts B, now the oldest
  EXPECT_EQ(cache.Get("A"), "new");
  EXPECT_EQ(cache.Get("B"), "");
}

TEST(RecentlyUsedCache, MissingOrAbsentKeysGiveTheDefaultAndLeaveTheOrder) {
  RecentlyUsedCache<std::shared_ptr<int>> cache(2);
  cache.Add("A", std::make_shared<int>(1));
  cache.Add("B", std::make_shared<int>(2));
  EXPECT_EQ(cache.Get("X"), nullptr);
  EXPECT_EQ(cache.Get(std::nullopt), nullptr);
  // An absent key is not stored: a third entry here would exceed the capacity and push out A.
  cache.Add(std::nullopt, std::make_shared<int>(9));
  EXPECT_EQ(cache.Count(), 2u);
  cache.Add("C", std::make_shared<int>(3));  // A is still the oldest
  EXPECT_EQ(cache.Get("A"), nullptr);
  // Ends the test on null before the next line dereferences the pointer.
  ASSERT_NE(cache.Get("B"), nullptr);
  EXPECT_EQ(*cache.Get("B"), 2);
  EXPECT_EQ(cache.Get(""), nullptr) << "the empty text is an ordinary key";
}

TEST(RecentlyUsedCache, CapacityZeroKeepsEverythingAndClearEmpties) {
  RecentlyUsedCache<int> cache(0);
  // Values start at 1, so that the default a missing key gives (0) cannot pass for a kept one.
  for (int i = 0; i < 100; ++i) cache.Add(std::to_string(i), i + 1);
  EXPECT_EQ(cache.Count(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(cache.Get(std::to_string(i)), i + 1) << i;
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Get("0"), 0);
  EXPECT_EQ(cache.Get("99"), 0);
}

}  // namespace
