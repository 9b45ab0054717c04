#include "backend/client/local_products.h"

namespace backend::client {

std::optional<std::vector<LocalProductEntry>> ConvertLocalProducts(
    const std::optional<std::vector<LocalProductRecord>>& records) {
  if (!records) return std::nullopt;
  std::vector<LocalProductEntry> entries;
  entries.reserve(records->size());
  for (const LocalProductRecord& record : *records) {
    LocalProductEntry entry;
    entry.key = std::make_shared<ProtectedValue<std::string>>(record.productKey.value_or(std::string()));
    entry.rubyPrice = std::make_shared<ProtectedValue<int32_t>>(record.rubyPrice);
    entry.ticketPrice = std::make_shared<ProtectedValue<int32_t>>(record.ticketPrice);
    entry.purchaseCount = std::make_shared<ProtectedValue<int32_t>>(record.purchaseCount);
    entry.dramaId = record.dramaId;
    entry.episodeId = record.episodeId;
    entry.chapterId = record.chapterId;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::vector<LocalProduct>> ConvertLocalProducts(
    const std::optional<std::vector<LocalProductEntry>>& entries) {
  if (!entries) return std::nullopt;
  std::vector<LocalProduct> views;
  views.reserve(entries->size());
  for (const LocalProductEntry& entry : *entries) views.push_back(static_cast<const LocalProduct&>(entry));
  return views;
}

}  // namespace backend::client
