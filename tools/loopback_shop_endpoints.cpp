// The shop: the wallet every balance change goes through, one product (060003) and exchanges
// (060004).

#include <charconv>
#include <limits>

#include "tools/loopback_endpoints_internal.h"

namespace tools::loopback {

// The names are the keys under which the user's status holds its balances. An unknown group gives
// an empty name, which Receipt, Exchange and ChangeBalance each treat as a refusal.
std::string_view CurrencyOfGroup(int64_t group) {
  switch (group) {
    case 2: return "ruby";
    case 3: return "ticket";
    case 4: return "point";
    default: return {};
  }
}

// The two limits behave differently: a debit below zero fails, while a credit above the int32
// maximum is cut to it and still succeeds. From 100, a change of -30 stores 70 and a change of
// -130 returns false. A missing balance counts as 0.
bool ChangeBalance(Json& status, std::string_view currency, int64_t delta) {
  const std::string key(currency);
  if (key.empty() || !status.is_object()) return false;
  const Json& now = status[key];
  const int64_t balance = now.is_number_integer() ? now.get<int64_t>() : 0;
  int64_t next = balance + delta;  // both within int32, so no overflow here
  if (next < 0) return false;
  next = std::min<int64_t>(next, std::numeric_limits<int32_t>::max());
  status[key] = next;
  return true;
}

// The whole text must be the number: from_chars takes no leading space or plus sign, and the end
// test refuses trailing characters. "12" gives 12, while "+12" and "12a" give nothing. The int32
// range lets callers negate and add the result in int64 without overflow.
std::optional<int64_t> ParseInteger(const std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return value;
}

namespace {

// No drama, no such key and a value that is no array all give null, so callers have one case to
// test. The pointer leads into the configuration and is not a copy.
const Json* ConfigArray(const State& state, const char* key) {
  if (!state.drama) return nullptr;
  const auto list = state.drama->config.find(key);
  return list != state.drama->config.end() && list->is_array() ? &*list : nullptr;
}

int64_t IntOf(const Json& value, const char* key) {
  const auto it = value.find(key);
  return it != value.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

// 060003: only a product that exists; what it grants comes with a store receipt.
std::optional<Json> ShopProduct(const Json& params, CallContext& context) {
  const std::optional<int64_t> id = ParseInteger(TextOf(params, "shop_product_id"));
  const Json* products = ConfigArray(context.state, "shop_products");
  bool known = false;
  if (id && products) {
    for (const Json& product : *products) {
      // Element 0 is the id compared here, whereas a receipt finds its product by element 4 of the
      // same rows.
      if (product.is_array() && !product.empty() && product[0].is_number_integer() && product[0].get<int64_t>() == *id) {
        known = true;
      }
    }
  }
  if (!known) context.refused = true;
  return std::nullopt;
}

// 060004: the four numbers must name an offer of the list; the cost is paid first, so an offer
// past the balance changes nothing.
std::optional<Json> Exchange(const Json& params, CallContext& context) {
  const std::optional<int64_t> assetId = ParseInteger(TextOf(params, "asset_id"));
  const std::optional<int64_t> assetNum = ParseInteger(TextOf(params, "asset_num"));
  const std::optional<int64_t> costGroup = ParseInteger(TextOf(params, "exchange_asset_group_id"));
  const std::optional<int64_t> costNum = ParseInteger(TextOf(params, "exchange_asset_num"));
  const Json* offers = ConfigArray(context.state, "exchange_offers");
  const Json* match = nullptr;
  if (assetId && assetNum && costGroup && costNum && offers) {
    for (const Json& offer : *offers) {
      // All four numbers must agree, so a request carrying an outdated price finds no offer and is
      // never charged a different one.
      if (offer.is_object() && IntOf(offer, "asset_id") == *assetId && IntOf(offer, "asset_num") == *assetNum &&
          IntOf(offer, "ex_asset_group_id") == *costGroup && IntOf(offer, "ex_asset_num") == *costNum) {
        match = &offer;
        break;
      }
    }
  }
  const std::string_view given = match ? CurrencyOfGroup(IntOf(*match, "asset_group_id")) : std::string_view();
  const std::string_view paid = match ? CurrencyOfGroup(*costGroup) : std::string_view();
  if (!match || given.empty() || paid.empty() || *assetNum < 0 || *costNum < 0) {
    context.refused = true;
    return std::nullopt;
  }
  // Both changes are made on a copy, which replaces the wallet only when both succeed. With 5
  // tickets, an offer costing 10 tickets fails even if it would give tickets back.
  Json status = context.user.status;
  if (!ChangeBalance(status, paid, -*costNum) || !ChangeBalance(status, given, *assetNum)) {
    context.refused = true;
    return std::nullopt;
  }
  context.user.status = std::move(status);
  return std::nullopt;
}

}  // namespace

void AddShopEndpoints(EndpointTable& table) {
  table["060003"] = ShopProduct;
  table["060004"] = Exchange;
}

}  // namespace tools::loopback
