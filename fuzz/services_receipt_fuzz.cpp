// Feeds any bytes to the purchase report's reading of a store receipt and of a price text. Neither
// may throw or crash; a receipt over 64 KB is never read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/analytics_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto receipt = services::AnalyticsService::ReadReceipt(text);
  if (receipt && size > services::AnalyticsService::MaxReceiptBytes) std::abort();
  if (const auto price = services::AnalyticsService::FormatPrice(text)) {
    // At most two decimals.
    const size_t point = price->find('.');
    if (point != std::string::npos && price->size() - point - 1 > 2) std::abort();
  }
  return 0;
}
