/*
 * Checks how the backend's packs and exchange offers are joined with the store's products into
 * shop tiles, and how the test store words its question. Pack and Sold build the two sides of the
 * join, and the tests compare the finished tiles and press their buy actions. The question depends
 * on the language table, which is shared state, so the test that sets it also resets it at the
 * end.
 */
#include "app/shop_products.h"
#include "app/shop_wiring.h"
#include "ui/i18n_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using backend::client::CurrencyKind;
using backend::client::ExchangeProduct;
using backend::client::ShopProduct;
using services::StoreProduct;
using ui::menu::ShopCurrency;
using ui::menu::ShopTab;

// Sets no title, so without a language table such a pack is named by its product id.
ShopProduct Pack(std::string id, CurrencyKind currency, int32_t amount, int32_t bonus, bool hot = false) {
  ShopProduct pack;
  pack.productId = std::move(id);
  pack.currency = currency;
  pack.amount = amount;
  pack.bonus = bonus;
  pack.hotDeal = hot;
  return pack;
}

StoreProduct Sold(std::string id, std::string price, bool purchasable = true) {
  StoreProduct product;
  product.id = std::move(id);
  product.priceLabel = std::move(price);
  product.purchasable = purchasable;
  return product;
}

TEST(ShopProducts, CurrencyLabels) {
  EXPECT_EQ(app::ConvertCurrency(CurrencyKind::Ruby), "ruby");
  EXPECT_EQ(app::ConvertCurrency(CurrencyKind::Ticket), "ticket");
  EXPECT_EQ(app::ConvertCurrency(CurrencyKind::Point), "pt");
  // A value without a label gives an empty text, not an error.
  EXPECT_EQ(app::ConvertCurrency(static_cast<CurrencyKind>(3)), "");
  EXPECT_EQ(app::ConvertCurrency(backend::client::NoCurrency), "");
}

TEST(ShopProducts, TilesComeOnlyForPacksTheStoreSellsThenEveryExchange) {
  std::vector<ShopProduct> packs = {
      Pack("tickets_10", CurrencyKind::Ticket, 10, 2, true),
      Pack("missing", CurrencyKind::Ruby, 5, 0),
      Pack("rubies_5", CurrencyKind::Ruby, 5, 1),
      Pack("closed", CurrencyKind::Ruby, 1, 0),
      Pack("points", CurrencyKind::Point, 3, 0),  // not rubies: the tickets tab
      Pack("huge", CurrencyKind::Ruby, INT32_MAX, INT32_MAX),
  };
  // With no id there is nothing to look up in the store, so it must give no tile.
  packs.push_back(ShopProduct{});  // no store id at all
  std::vector<StoreProduct> store = {Sold("rubies_5", "$0.99"), Sold("tickets_10", "$1.99"),
                                     Sold("tickets_10", "$9.99"),  // a repeat: the first wins
                                     Sold("closed", "$1", false), Sold("points", ""), Sold("huge", "$99")};
  ExchangeProduct offer;
  offer.id = "0";
  offer.currency = CurrencyKind::Ticket;
  offer.amount = 3;
  offer.costCurrency = CurrencyKind::Point;
  offer.cost = 50;
  // A copy of the offer, so it also gives 3 for 50; only its id and currencies differ.
  ExchangeProduct odd = offer;
  odd.id = "1";
  odd.currency = CurrencyKind::Ruby;
  odd.costCurrency = static_cast<CurrencyKind>(3);

  std::vector<std::string> bought;
  // The buy action reads the product id without testing it, which works because a pack without an
  // id never gets a tile.
  const auto tiles = app::BuildShopProducts(
      packs, {offer, odd}, store, [&](const ShopProduct& p) { bought.push_back(*p.productId); },
      [&](const ExchangeProduct& x) { bought.push_back("exchange " + x.id); });

  struct Expected {
    ShopTab tab;
    ShopCurrency currency;
    std::string price;
    // 64 bits wide, because amount plus bonus may pass the 32-bit range.
    int64_t amount;
    bool hot;
    std::string bought;
  };
  // The order is that of the packs, not of the store. The amount includes the bonus: 10 + 2 = 12
  // tickets, and twice 2,147,483,647 gives 4,294,967,294 without wrapping. "missing" is not sold
  // and "closed" cannot be bought, so neither appears, while "points" keeps its tile despite an
  // empty price. The last price ends in a space because its currency has no label.
  const std::vector<Expected> expected = {
      {ShopTab::Tickets, ShopCurrency::Ticket, "$1.99", 12, true, "tickets_10"},
      {ShopTab::Rubies, ShopCurrency::Ruby, "$0.99", 6, false, "rubies_5"},
      {ShopTab::Tickets, ShopCurrency::Ticket, "", 3, false, "points"},
      {ShopTab::Rubies, ShopCurrency::Ruby, "$99", int64_t{INT32_MAX} * 2, false, "huge"},
      {ShopTab::Exchange, ShopCurrency::Ticket, "50 pt", 3, false, "exchange 0"},
      {ShopTab::Exchange, ShopCurrency::Ruby, "50 ", 3, false, "exchange 1"},
  };
  ASSERT_EQ(tiles.size(), expected.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tiles[i].tab, expected[i].tab);
    EXPECT_EQ(tiles[i].currency, expected[i].currency);
    EXPECT_EQ(tiles[i].price, expected[i].price);
    EXPECT_EQ(tiles[i].amount, expected[i].amount);
    EXPECT_EQ(tiles[i].hot, expected[i].hot);
    // Pressing each tile shows that its action is bound to its own product and not to a
    // neighbour's.
    tiles[i].onBuy();
    EXPECT_EQ(bought.back(), expected[i].bought);
  }
}

TEST(ShopProducts, AThousandProductsAreBuiltInOrder) {
  std::vector<ShopProduct> packs;
  std::vector<StoreProduct> store;
  for (int i = 0; i < 1000; ++i) {
    packs.push_back(Pack("p" + std::to_string(i), CurrencyKind::Ruby, i, 0));
    // The store lists the packs backwards, p999 first, so matching by position would pair the
    // wrong ones and following the store's order would put amount 0 last.
    store.push_back(Sold("p" + std::to_string(999 - i), "$1"));
  }
  const auto tiles = app::BuildShopProducts(packs, {}, store, {}, {});
  ASSERT_EQ(tiles.size(), 1000u);
  EXPECT_EQ(tiles[999].amount, 999);
  tiles[0].onBuy();  // no action given: nothing happens
}

// The test store's question names a pack as its tile does, never by the store's product id.
TEST(ShopProducts, TheTestStoreAsksForThePackAsTheShopNamesIt) {
  // The pack has both a title and a bonus, so the cases show which one names it: with a table it
  // is the amount, 50 + 10 = 60 rubies, and without one the title.
  ShopProduct titled = Pack("chest_60", CurrencyKind::Ruby, 50, 10);
  titled.title = "Chest of rubies";
  struct Case {
    bool table;
    ShopProduct pack;
    std::string question;
  };
  const std::vector<Case> cases = {
      {true, Pack("rubies_10", CurrencyKind::Ruby, 10, 0), "Buy 10 rubies in the test store, please?"},
      {true, titled, "Buy 60 rubies in the test store, please?"},
      {true, Pack("tickets_5", CurrencyKind::Ticket, 5, 2), "Buy 7 tickets in the test store, please?"},
      {false, titled, "Buy Chest of rubies in the test store?"},
      {false, Pack("rubies_10", CurrencyKind::Ruby, 10, 0), "Buy rubies_10 in the test store?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    if (c.table) {
      ui::I18nText::SetI18N({{"SHOP_RUBY_AMOUNT", std::string("{0} rubies")},
                             {"SHOP_TICKET_AMOUNT", std::string("{0} tickets")},
                             {"TEST_STORE_CONFIRM", std::string("Buy {0} in the test store, please?")}});
    } else {
      // An empty table removes the texts of the earlier cases, so the built-in wording without
      // "please" has to appear.
      ui::I18nText::SetI18N({});
    }
    EXPECT_EQ(app::TestStoreQuestion(app::PackName(c.pack)), c.question);
  }
  // The table is shared by the whole process; left in place, it would reach tests that run later.
  ui::I18nText::Reset();
}

}  // namespace
