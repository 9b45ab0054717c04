#pragma once

// The paid choices of the loaded episode as the app holds them: each value behind a
// ProtectedValue, the facade's entries sharing their holders with the views handed out.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/protected_value.h"
#include "backend/records/local_product_records.h"

namespace backend::client {

struct LocalProduct {
  std::shared_ptr<ProtectedValue<std::string>> key;
  std::shared_ptr<ProtectedValue<int32_t>> rubyPrice;
  std::shared_ptr<ProtectedValue<int32_t>> ticketPrice;
  std::shared_ptr<ProtectedValue<int32_t>> purchaseCount;  // 1 or more: owned
};

// Where the product belongs, sent back when it is bought.
struct LocalProductEntry : LocalProduct {
  int32_t dramaId = 0;
  int32_t episodeId = 0;
  int32_t chapterId = 0;
};

std::optional<std::vector<LocalProductEntry>> ConvertLocalProducts(
    const std::optional<std::vector<LocalProductRecord>>& records);
// Views over the same holders, not copies.
std::optional<std::vector<LocalProduct>> ConvertLocalProducts(
    const std::optional<std::vector<LocalProductEntry>>& entries);

}  // namespace backend::client
