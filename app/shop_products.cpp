/*
 * Joins the backend's packs with the store's answers by product id, then appends the exchanges.
 * Each tile carries an onBuy that calls back with the record it was built from, and nothing is
 * kept between calls.
 */
#include "app/shop_products.h"

#include <unordered_map>

namespace app {

using backend::client::CurrencyKind;

std::string ConvertCurrency(CurrencyKind currency) {
  switch (currency) {
    case CurrencyKind::Ruby:
      return "ruby";
    case CurrencyKind::Ticket:
      return "ticket";
    case CurrencyKind::Point:
      return "pt";
  }
  // Reached when the value matches none of the cases above.
  return {};
}

std::vector<ui::menu::ShopProduct> BuildShopProducts(
    const std::vector<backend::client::ShopProduct>& packs,
    const std::vector<backend::client::ExchangeProduct>& exchanges, const std::vector<services::StoreProduct>& store,
    const std::function<void(const backend::client::ShopProduct&)>& purchase,
    const std::function<void(const backend::client::ExchangeProduct&)>& exchange) {
  // The first product of an id is the store's answer for it.
  std::unordered_map<std::string, const services::StoreProduct*> byId;
  // The map holds pointers into store, which stays in place for the whole call, so no product is
  // copied.
  byId.reserve(store.size());
  for (const services::StoreProduct& product : store) byId.try_emplace(product.id, &product);

  std::vector<ui::menu::ShopProduct> tiles;
  tiles.reserve(packs.size() + exchanges.size());
  for (const backend::client::ShopProduct& pack : packs) {
    if (!pack.productId) continue;
    const auto found = byId.find(*pack.productId);
    if (found == byId.end() || !found->second->purchasable) continue;
    // Whatever is not Ruby is shown as tickets, tab and currency alike.
    const bool rubies = pack.currency == CurrencyKind::Ruby;
    ui::menu::ShopProduct tile;
    tile.tab = rubies ? ui::menu::ShopTab::Rubies : ui::menu::ShopTab::Tickets;
    tile.currency = rubies ? ui::menu::ShopCurrency::Ruby : ui::menu::ShopCurrency::Ticket;
    tile.price = found->second->priceLabel;
    // Widened before adding: 2,000,000,000 + 500,000,000 gives 2,500,000,000, more than a signed
    // 32-bit sum can hold.
    tile.amount = int64_t{pack.amount} + int64_t{pack.bonus};
    tile.hot = pack.hotDeal;
    // Holds its own copies of the callback and the pack, because the tile can outlive the lists
    // passed in.
    tile.onBuy = [purchase, pack] {
      if (purchase) purchase(pack);
    };
    tiles.push_back(std::move(tile));
  }
  for (const backend::client::ExchangeProduct& offer : exchanges) {
    ui::menu::ShopProduct tile;
    tile.tab = ui::menu::ShopTab::Exchange;
    tile.currency = offer.currency == CurrencyKind::Ruby ? ui::menu::ShopCurrency::Ruby : ui::menu::ShopCurrency::Ticket;
    // The price comes from the offer, with no store lookup: a cost of 500 in Point reads "500 pt".
    tile.price = std::to_string(offer.cost) + " " + ConvertCurrency(offer.costCurrency);
    tile.amount = offer.amount;
    tile.onBuy = [exchange, offer] {
      if (exchange) exchange(offer);
    };
    tiles.push_back(std::move(tile));
  }
  return tiles;
}

}  // namespace app
