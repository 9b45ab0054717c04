/*
 * Converts amounts between integer digits with a scale and plain decimal text, and fills the text
 * fields of the shop requests from numbers. InvariantText and Parse are counterparts: "4.99"
 * parses to 499 with scale 2 and prints as "4.99" again. The setters write one field each, so they
 * can be called in any order.
 */
#include "backend/records/shop_records.h"

#include <charconv>
#include <utility>

#include "backend/decimal_text.h"
#include "backend/records/records_internal.h"

namespace backend {

using detail::Element;

std::string DecimalAmount::InvariantText() const {
  const bool negative = unscaled < 0;
  // The magnitude as unsigned, so the lowest int64 has one too.
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(unscaled) : static_cast<uint64_t>(unscaled);
  std::string digits = std::to_string(magnitude);
  // A negative scale is treated as 0, so the digits are then printed without a point.
  const size_t places = scale > 0 ? static_cast<size_t>(scale) : 0;
  // Pads with zeros until one digit stands before the point. For 5 with scale 2, "5" becomes
  // "005", and the point goes in at index 1 to give "0.05".
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  if (places > 0) digits.insert(digits.size() - places, 1, '.');
  return negative ? "-" + digits : digits;
}

std::optional<DecimalAmount> DecimalAmount::Parse(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Refuses "", ".5" and "5.". At most 18 digits, leading zeros included, keep the value below
  // 10^18, so neither the loop nor the cast to int64 can overflow.
  if (whole.empty() || (point != std::string_view::npos && fraction.empty()) || whole.size() + fraction.size() > 18) {
    return std::nullopt;
  }
  uint64_t value = 0;
  for (const std::string_view part : {whole, fraction}) {
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  const auto signedValue = static_cast<int64_t>(value);
  // The scale is the count of fraction digits, trailing zeros included: "-0.50" gives -50 with
  // scale 2.
  return DecimalAmount{negative ? -signedValue : signedValue, static_cast<int32_t>(fraction.size())};
}

void ShopProductRequest::SetShopProductId(int32_t id) { Element(product).shop_product_id = DecimalText(id); }

void ExchangeRequest::SetAssetId(int32_t id) { Element(exchange).asset_id = DecimalText(id); }
void ExchangeRequest::SetAssetNum(int32_t amount) { Element(exchange).asset_num = DecimalText(amount); }
void ExchangeRequest::SetExchangeAssetGroupId(int32_t group) {
  Element(exchange).exchange_asset_group_id = DecimalText(group);
}
void ExchangeRequest::SetExchangeAssetNum(int32_t amount) { Element(exchange).exchange_asset_num = DecimalText(amount); }

void PurchaseTransactionsRequest::SetTransactionIds(std::optional<std::vector<std::string>> ids) {
  Element(transactions).transaction_ids = std::move(ids);
}

}  // namespace backend
