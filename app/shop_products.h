#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/client/shop_records.h"
#include "services/store_kit.h"
#include "platform/game_object.h"  // the menu header keeps handles of objects
#include "ui/menu/menu_ui.h"

namespace app {

// The short label of a currency ("ruby", "ticket", "pt"); empty for any other.
std::string ConvertCurrency(backend::client::CurrencyKind currency);

// The shop's tiles: each pack the store sells and can sell now (the store's first product of
// its id), in the backend's order, then every exchange.
std::vector<ui::menu::ShopProduct> BuildShopProducts(
    const std::vector<backend::client::ShopProduct>& packs,
    const std::vector<backend::client::ExchangeProduct>& exchanges, const std::vector<services::StoreProduct>& store,
    const std::function<void(const backend::client::ShopProduct&)>& purchase,
    const std::function<void(const backend::client::ExchangeProduct&)>& exchange);

}  // namespace app
