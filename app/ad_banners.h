#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <vector>

#include "backend/client/shop_records.h"

namespace app {

// A banner of `placement`, each chosen with the chance of its weight in the placement's total;
// none when that total is 0. Weights of 0 or less count as none: they cannot break the total.
std::optional<size_t> PickBanner(const std::vector<backend::client::AdBannerInfo>& banners,
                                 backend::client::AdPlacement placement, std::mt19937_64& random);

}  // namespace app
