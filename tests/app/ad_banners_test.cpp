/*
 * Draws from PickBanner with fixed seeds, so a result repeats from run to run. The tests cover the
 * share each weight gets, the inputs that leave nothing to pick, and a weight total beyond 32
 * bits. The result is an index into the whole list, counting banners of other placements too.
 */
#include "app/ad_banners.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

using backend::client::AdBannerInfo;
using backend::client::AdPlacement;
using app::PickBanner;

AdBannerInfo Banner(int32_t weight, std::vector<AdPlacement> placements = {AdPlacement::AtMenu}) {
  AdBannerInfo banner;
  banner.weight = weight;
  banner.placements = std::move(placements);
  return banner;
}

TEST(PickBanner, WeightsOneToThreeOverFourThousandDraws) {
  std::mt19937_64 random(11);
  // The AtBack banner's 5 must not join the total: 1 + 3 = 4 gives shares of 1/4 and 3/4, so 1000
  // and 3000 of 4000.
  const std::vector<AdBannerInfo> banners = {Banner(1), Banner(5, {AdPlacement::AtBack}), Banner(3)};
  int counts[3] = {};
  for (int i = 0; i < 4000; ++i) ++counts[PickBanner(banners, AdPlacement::AtMenu, random).value()];
  EXPECT_NEAR(counts[0], 1000, 120);
  EXPECT_EQ(counts[1], 0);
  EXPECT_NEAR(counts[2], 3000, 120);
}

TEST(PickBanner, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<AdBannerInfo> banners;
    std::optional<size_t> picked;
  };
  AdBannerInfo noPlacements = Banner(4);
  noPlacements.placements.reset();
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"one of weight 1", {Banner(1)}, 0},
      {"other placement only", {Banner(9, {AdPlacement::AtSlot})}, std::nullopt},
      {"no placement list", {noPlacements}, std::nullopt},
      {"total of 0", {Banner(0), Banner(0)}, std::nullopt},
      {"negative weights ignored", {Banner(-5), Banner(2), Banner(-100)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(3);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(PickBanner(c.banners, AdPlacement::AtMenu, random), c.picked);
    }
  }
}

TEST(PickBanner, TheLargestWeightsAddUpWithoutOverflow) {
  std::mt19937_64 random(5);
  // Three times INT32_MAX is 6442450941, too big even for an unsigned 32-bit sum.
  const std::vector<AdBannerInfo> banners(3, Banner(INT32_MAX));
  std::set<size_t> seen;
  for (int i = 0; i < 200; ++i) seen.insert(PickBanner(banners, AdPlacement::AtMenu, random).value());
  EXPECT_EQ(seen, (std::set<size_t>{0, 1, 2}));
}

}  // namespace
