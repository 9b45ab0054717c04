// The shop page of the menu layout: tiles, icons, hot deals, tabs, the header and the texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"
#include "ui/layout_sprites.h"
#include "ui/menu/menu_ui.h"
#include "ui/menu/shop_ui.h"

namespace {

using platform::GameObject;
using namespace ui::menu;

// NARRIO_UI_DATA is a macro the build must define as the data directory. The fonts, the menu
// layout and the resource provider below all start from this one path.
const std::filesystem::path DataDir = NARRIO_UI_DATA;

// Defaults fit the tests that only look at tiles: not hot, and an empty callback. A test that taps
// a tile or banner has to pass onBuy.
ShopProduct Product(ShopTab tab, ShopCurrency currency, std::string price, int64_t amount, bool hot = false,
                    std::function<void()> onBuy = nullptr) {
  ShopProduct p;
  p.tab = tab;
  p.currency = currency;
  p.price = std::move(price);
  p.amount = amount;
  p.hot = hot;
  p.onBuy = std::move(onBuy);
  return p;
}

// A sprite told apart from the others by its rectangle's x.
platform::Sprite Icon(float x) {
  platform::Sprite sprite;
  // Only x varies, so a test can compare a whole row of tiles as a plain list of floats.
  sprite.rect = {x, 0.0f, 8.0f, 8.0f};
  return sprite;
}

// Each test gets a fresh fixture, and so its own world and its own copy of the real menu layout.
// The texts are static state shared by the whole process, which is why both SetUp and TearDown
// reset them.
class ShopTest : public testing::Test {
 protected:
  void SetUp() override {
    ui::I18nText::Reset();
    // The placeholder takes the product's amount, so a ruby product of 10 reads "10 rubies". There
    // is no plural handling: an amount of 1 gives "1 rubies", and the tests expect exactly that.
    ui::I18nText::SetI18N({{"SHOP_RUBY_AMOUNT", "{0} rubies"}, {"SHOP_TICKET_AMOUNT", "{0} tickets"},
                           {"SHOP_EARN_POINTS", "Earn points"}, {"SHOP_TITLE", "Shop"},
                           {"SHOP_TAB_RUBIES", "Rubies"}});
    std::string error;
    // A failed ASSERT here leaves SetUp at once and gtest skips the test body, so no test runs
    // with null pointers from a layout that did not load. TearDown still runs.
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
    // Runs once per test within one process, so registering the same kinds again has to stay
    // harmless.
    ui::RegisterLayoutKinds();
    auto layout = platform::ui::LayoutFile::Load(DataDir / "menu.json", error);
    ASSERT_TRUE(layout) << error;
    root = layout->Instantiate(world, nullptr, sprites.Source(), error);
    ASSERT_TRUE(root) << error;
    // The paths must match object names in menu.json; renaming an object there means changing it
    // here too.
    shop = platform::ui::FindByPath(root, "Pages/Shop")->GetComponent<ShopUI>();
    header = platform::ui::FindByPath(root, "Header")->GetComponent<ShopHeaderUI>();
    ASSERT_TRUE(shop && header);
    Frame();
  }
  void TearDown() override { ui::I18nText::Reset(); }
  void Frame() { world.Step(1.0 / 30.0); }
  // Opens the shop page and lets it start.
  void Open() {
    shop->SetVisible(true);
    Frame();
  }
  // Texts in tile order, so one comparison checks the number of tiles, their order and the product
  // filter together.
  std::vector<std::string> Infos() const {
    std::vector<std::string> infos;
    for (ShopItemUI* tile : shop->Tiles()) infos.push_back(tile->Info()->Text());
    return infos;
  }
  // A null view counts as not shown, so a missing banner and a hidden one give the same answer.
  static bool Shown(platform::Component* view) { return view && view->Owner()->ActiveSelf(); }

  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(DataDir)};
  // This pointer and the two below are not owned: the fixture never deletes them, and they are
  // only good while world lives.
  GameObject* root = nullptr;
  ShopUI* shop = nullptr;
  ShopHeaderUI* header = nullptr;
};

TEST_F(ShopTest, ProductsSetBeforeThePageWasShownBuildTheTabsTilesAtOnceFromHiddenTemplates) {
  ASSERT_FALSE(shop->IsVisible());
  shop->SetProducts({Product(ShopTab::Rubies, ShopCurrency::Ruby, "$0.99", 10),
                     Product(ShopTab::Tickets, ShopCurrency::Ticket, "$1.99", 12),
                     Product(ShopTab::Rubies, ShopCurrency::Ruby, "$4.99", 60)});
  // No frame runs between SetProducts and this check, so the tiles must be built inside the call.
  // Rubies is the starting tab, hence the ticket product of 12 is left out.
  EXPECT_EQ(Infos(), (std::vector<std::string>{"10 rubies", "60 rubies"}));
  GameObject* prototypes = shop->PrototypeRoot();
  ASSERT_TRUE(prototypes);
  EXPECT_EQ(prototypes->Name(), "prototype root");
  EXPECT_FALSE(prototypes->ActiveSelf());
  // The templates sit beside the page, not under it.
  EXPECT_EQ(prototypes->Parent(), shop->Owner()->Parent());
  EXPECT_EQ(prototypes->Children().size(), 4u);
  for (ShopItemUI* tile : shop->Tiles()) EXPECT_TRUE(tile->Owner()->ActiveSelf());
}

// The count runs per currency, not per tile. Rubies a, c, d are numbers 0, 1, 2 and get icons 1,
// 2, 2; tickets b and e are numbers 0 and 1 and both get the single icon 10.
TEST_F(ShopTest, TheKthTileOfACurrencyGetsTheKthIconAndTheLastIconRepeats) {
  shop->SetIcons({Icon(1), Icon(2)}, {Icon(10)});
  shop->SetProducts({Product(ShopTab::Rubies, ShopCurrency::Ruby, "a", 1),
                     Product(ShopTab::Rubies, ShopCurrency::Ticket, "b", 2),
                     Product(ShopTab::Rubies, ShopCurrency::Ruby, "c", 3),
                     Product(ShopTab::Rubies, ShopCurrency::Ruby, "d", 4),
                     Product(ShopTab::Rubies, ShopCurrency::Ticket, "e", 5)});
  std::vector<float> shown;
  for (ShopItemUI* tile : shop->Tiles()) shown.push_back(tile->Icon()->GetSprite()->rect.x);
  EXPECT_EQ(shown, (std::vector<float>{1, 10, 2, 2, 10}));
}

TEST_F(ShopTest, HotDealBannerPerTab) {
  int bought = 0;
  // n is copied into the callback while bought is captured by reference, so each product reports
  // its own number into the same variable.
  const auto buy = [&bought](int n) { return [&bought, n] { bought = n; }; };
  struct Case {
    const char* name;
    ShopTab tab;
    std::vector<ShopProduct> products;
    int banner;  // 0 none, 1 ruby, 2 ticket
    std::string title;
    int boughtByBanner;
  };
  // Deals are picked among the selected tab's products only. In the second case the hot ticket
  // belongs to another tab, so the first ruby product, 7, takes the banner. The product's
  // currency, not the tab, decides which banner shows.
  const std::vector<Case> cases = {
      {"two hot: the later",
       ShopTab::Tickets,
       {Product(ShopTab::Tickets, ShopCurrency::Ticket, "1", 5, false, buy(1)),
        Product(ShopTab::Tickets, ShopCurrency::Ticket, "2", 10, true, buy(2)),
        Product(ShopTab::Tickets, ShopCurrency::Ticket, "3", 20, true, buy(3)),
        Product(ShopTab::Tickets, ShopCurrency::Ticket, "4", 40, false, buy(4))},
       2, "20 tickets", 3},
      {"none hot: the first",
       ShopTab::Rubies,
       {Product(ShopTab::Tickets, ShopCurrency::Ticket, "1", 5, true, buy(1)),
        Product(ShopTab::Rubies, ShopCurrency::Ruby, "2", 7, false, buy(2)),
        Product(ShopTab::Rubies, ShopCurrency::Ruby, "3", 9, false, buy(3))},
       1, "7 rubies", 2},
      {"a ticket deal on the rubies tab shows the ticket banner",
       ShopTab::Rubies,
       {Product(ShopTab::Rubies, ShopCurrency::Ticket, "1", 3, true, buy(1))},
       2, "3 tickets", 1},
      {"exchange: never a banner",
       ShopTab::Exchange,
       {Product(ShopTab::Exchange, ShopCurrency::Ruby, "50 pt", 1, true, buy(1))},
       0, "", 0},
      {"a tab without products",
       ShopTab::Tickets,
       {Product(ShopTab::Rubies, ShopCurrency::Ruby, "1", 3, true, buy(1))},
       0, "", 0},
  };
  // The page is opened once and the cases run on it in turn, so each one also checks that the
  // banner of the case before has gone.
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, a tap that does nothing could pass on the number left by an earlier
    // case.
    bought = 0;
    shop->SetProducts(c.products);
    shop->SelectTab(c.tab);
    Frame();
    EXPECT_EQ(shop->Tab(), c.tab);
    EXPECT_EQ(Shown(shop->RubyHotDeal()), c.banner == 1);
    EXPECT_EQ(Shown(shop->TicketHotDeal()), c.banner == 2);
    EXPECT_EQ(Shown(shop->EarnPoints()), c.tab == ShopTab::Exchange);
    if (c.banner == 0) {
      if (c.tab != ShopTab::Exchange) EXPECT_TRUE(shop->Tiles().empty());
      // With no banner there is nothing to tap, so title and boughtByBanner go unused in these
      // rows.
      continue;
    }
    ShopHotDealUI* banner = c.banner == 1 ? shop->RubyHotDeal() : shop->TicketHotDeal();
    EXPECT_EQ(banner->Title()->Text(), c.title);
    banner->OnClick();
    EXPECT_EQ(bought, c.boughtByBanner);
  }
}

TEST_F(ShopTest, ExchangeTilesUseTheExchangeTemplatesAndATapBuys) {
  int bought = 0;
  Open();
  shop->SetProducts({Product(ShopTab::Exchange, ShopCurrency::Ruby, "50 pt", 1, false, [&] { bought = 1; }),
                     Product(ShopTab::Exchange, ShopCurrency::Ticket, "50 pt", 2, false, [&] { bought = 2; })});
  shop->SelectTab(ShopTab::Exchange);
  Frame();
  // An ASSERT, because the tap below indexes the second tile.
  ASSERT_EQ(Infos(), (std::vector<std::string>{"1 rubies", "2 tickets"}));
  shop->Tiles()[1]->OnClick();
  EXPECT_EQ(bought, 2);
  // Both currencies show on the exchange tab.
  EXPECT_TRUE(header->RubyRect()->ActiveSelf());
  EXPECT_TRUE(header->TicketRect()->ActiveSelf());
}

TEST_F(ShopTest, PricesGetNoBreakSpacesOnTilesOnlyAndRebuildsLeaveNoOldTiles) {
  shop->SetProducts({Product(ShopTab::Rubies, ShopCurrency::Ruby, "1 299,00 \xE2\x82\xBD", 100)});
  Open();
  ASSERT_EQ(shop->Tiles().size(), 1u);
  // The literal is split because a hex escape swallows every hex digit after it: unsplit, the
  // digits 299 would join \xA0. The bytes C2 A0 are a no-break space in UTF-8.
  EXPECT_EQ(shop->Tiles()[0]->Price()->Text(), "1\xC2\xA0" "299,00\xC2\xA0\xE2\x82\xBD");
  // The product is not hot but is the tab's first, so it also fills the banner, where the price
  // keeps its plain spaces.
  EXPECT_EQ(shop->RubyHotDeal()->Price()->Text(), "1 299,00 \xE2\x82\xBD");
  shop->SetProducts({Product(ShopTab::Rubies, ShopCurrency::Ruby, "x", 1), Product(ShopTab::Rubies, ShopCurrency::Ruby, "y", 2)});
  Frame();
  // Counted after a frame: two children, not three, shows that the first product's tile has left
  // the container.
  EXPECT_EQ(shop->Content()->Children().size(), 2u);
}

TEST_F(ShopTest, ATabSelectedBeforeTheFirstFrameIsTheOneShownAndTheHeaderFollowsTheTab) {
  shop->SelectTab(ShopTab::Tickets);
  EXPECT_FALSE(shop->TabToggle(ShopTab::Tickets)->IsOn());  // only remembered
  EXPECT_EQ(shop->Tab(), ShopTab::Tickets);
  shop->SetProducts({Product(ShopTab::Rubies, ShopCurrency::Ruby, "a", 1), Product(ShopTab::Tickets, ShopCurrency::Ticket, "b", 2)});
  Open();
  EXPECT_EQ(shop->Tab(), ShopTab::Tickets);
  EXPECT_TRUE(shop->TabToggle(ShopTab::Tickets)->IsOn());
  EXPECT_FALSE(shop->TabToggle(ShopTab::Rubies)->IsOn());
  EXPECT_EQ(Infos(), (std::vector<std::string>{"2 tickets"}));
  EXPECT_FALSE(header->RubyRect()->ActiveSelf());
  EXPECT_TRUE(header->TicketRect()->ActiveSelf());
  // A tap on another tab's switch rebuilds for that tab.
  shop->TabToggle(ShopTab::Rubies)->SetIsOn(true);
  // The switch rebuilds the tiles and updates the header within the call; no frame is needed in
  // between.
  EXPECT_EQ(Infos(), (std::vector<std::string>{"1 rubies"}));
  EXPECT_TRUE(header->RubyRect()->ActiveSelf());
  EXPECT_FALSE(header->TicketRect()->ActiveSelf());
}

TEST_F(ShopTest, TheMenuOpensTheShopOnATabAndFeedsItsProductsAndPoints) {
  MenuUI* menu = root->GetComponent<MenuUI>();
  int earned = 0;
  menu->SetShopProducts({Product(ShopTab::Exchange, ShopCurrency::Ruby, "50 pt", 1)}, [&] { ++earned; });
  // Points and products are handed over while the shop is still hidden, and must be there once it
  // opens.
  menu->SetPoints(340);
  menu->ShowShop(ShopTab::Exchange);
  Frame();
  EXPECT_TRUE(shop->IsVisible());
  EXPECT_EQ(shop->Tab(), ShopTab::Exchange);
  EXPECT_EQ(Infos(), (std::vector<std::string>{"1 rubies"}));
  EXPECT_EQ(shop->EarnPoints()->Points()->Text(), "340");
  shop->EarnPoints()->OnClick();
  // A counter and not a flag, so a callback fired twice by one tap would fail too.
  EXPECT_EQ(earned, 1);
}

TEST_F(ShopTest, TextsLaidOutAsKeysFollowALanguageChangeMadeWhileHidden) {
  Open();
  GameObject* tabLabel = platform::ui::FindByPath(shop->Owner(), "Tabs/Rubies/Label");
  auto* label = tabLabel->GetComponent<platform::ui::Label>();
  shop->SelectTab(ShopTab::Exchange);
  Frame();
  // Localised, with plain or no-break spaces by who wrote it last.
  EXPECT_EQ(shop->EarnPoints()->ButtonText()->Text().substr(0, 4), "Earn");
  shop->SetVisible(false);
  // The new table has no amount texts, which is fine here because this test sets no products.
  ui::I18nText::SetI18N({{"SHOP_TAB_RUBIES", "Rubine"}, {"SHOP_TITLE", "Laden"}, {"SHOP_EARN_POINTS", "Punkte"}});
  shop->SetVisible(true);
  Frame();
  // The label was looked up before the change, so the same object must have been rewritten on
  // showing the page again.
  EXPECT_EQ(label->Text(), "Rubine");
}

TEST_F(ShopTest, HeaderWritesBalancesAndTheRefillCountdown) {
  header->SetRubies(1234);
  // A negative balance is written as it is, not clamped to zero.
  header->SetTickets(-3);
  header->SetVisible(true);
  // 3661 seconds is 3600 + 60 + 1, giving one hour, one minute and one second, each padded to two
  // digits.
  header->SetTicketTimer(3661);
  EXPECT_EQ(header->Rubies()->Text(), "1234");
  EXPECT_EQ(header->Tickets()->Text(), "-3");
  ASSERT_TRUE(header->Counter());
  EXPECT_EQ(header->Counter()->Text()->Text(), "01:01:01");
  header->ShowRubies(false);
  EXPECT_FALSE(header->RubyRect()->ActiveSelf());
}

}  // namespace
