/*
 * Chooses an advert banner by weighted chance in two passes, the first adding up the weights that
 * count, the second finding the banner drawn.
 */
#include "app/ad_banners.h"

#include <algorithm>
#include <cstdint>

namespace app {
namespace {

bool Weighs(const backend::client::AdBannerInfo& banner, backend::client::AdPlacement placement) {
  return banner.weight > 0 && banner.placements &&
         std::find(banner.placements->begin(), banner.placements->end(), placement) != banner.placements->end();
}

}  // namespace

std::optional<size_t> PickBanner(const std::vector<backend::client::AdBannerInfo>& banners,
                                 backend::client::AdPlacement placement, std::mt19937_64& random) {
  // 64 bits: even a list of int32 maxima cannot overflow it.
  uint64_t total = 0;
  for (const auto& banner : banners) {
    if (Weighs(banner, placement)) total += static_cast<uint64_t>(banner.weight);
  }
  if (total == 0) return std::nullopt;
  const uint64_t d = std::uniform_int_distribution<uint64_t>(1, total)(random);
  uint64_t sum = 0;
  // Weights 3, 0 and 5 give a total of 8: a draw of 1 to 3 takes index 0, one of 4 to 8 index 2.
  // Both passes must skip the same banners.
  for (size_t i = 0; i < banners.size(); ++i) {
    if (!Weighs(banners[i], placement)) continue;
    sum += static_cast<uint64_t>(banners[i].weight);
    if (sum >= d) return i;
  }
  return std::nullopt;
}

}  // namespace app
