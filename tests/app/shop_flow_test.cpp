// The shop's purchases against the loopback backend, with the scriptable store.

#include "app/shop_flow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/application.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "tests/common/loopback_service.h"
#include "tests/common/log_capture.h"
#include "tests/common/pump_world.h"
#include "tools/loopback_backend.h"
#include "tools/loopback_endpoints_internal.h"

namespace {

using namespace backend::client;

// The server checks receipts against this key, so a receipt made with it is genuine and one made
// with other text is forged.
constexpr const char* StoreKey = "store-key-0c41d2";

using testing_support::FixedDevice;
using testing_support::LoopbackConstants;

tools::LoopbackBackend::Options ServerOptions() {
  tools::LoopbackBackend::Options options;
  options.dramaDir = NARRIO_SHOP_DRAMA_DIR;
  options.testStoreKey = StoreKey;
  return options;
}

// The order id sets purchases apart and also gives the token: "GPA.1" gets "token-GPA.1". Reusing
// an order would stand for the same purchase, not a new one.
std::string Receipt(const std::string& key, const std::string& order) {
  return tools::loopback::MakeTestReceipt(key, order, "ruby_pack_1", "token-" + order);
}

class ShopFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("narrio-shopflow-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    platform::Application::Configure({folder / "data", folder / "cache"});
    world = std::make_unique<platform::World>();
    ASSERT_NE(server.Start(), 0) << server.LastError();
    service = testing_support::MakeLoopbackService(constants, device, "user-51aa", "pass-0d3e");
  }
  void TearDown() override {
    // The shop works through a reference to the service, so it goes first, followed by one step of
    // the world while the service still exists. `shop` is null in a test that stopped before
    // making one.
    if (shop) world->Destroy(shop);
    world->Step(0.0);
    service.reset();
    world.reset();
    platform::WebRequest::CloseIdleConnections();
    server.Stop();
    // Runs after each test of the fixture, and only once the server has stopped, so that lines
    // logged during the shutdown are checked too.
    for (const auto& line : log.Lines()) {
      EXPECT_EQ(line.text.find("\"signature\""), std::string::npos) << "a receipt reached the log: " << line.text;
    }
    std::filesystem::remove_all(folder);
  }

  bool Pump(const std::function<bool()>& done) { return testing_support::PumpWorld(*world, done); }

  void Login() {
    const testing_support::LoginOutcome outcome = testing_support::LoginOnLoopback(*service, *world);
    ASSERT_TRUE(outcome.answered);
    ASSERT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.status);
    // The starting balance, from which the tests take `before`.
    rubies = outcome.status->ruby;
  }

  // A shop whose next store is a fake holding `pending` from an earlier run.
  void MakeShop() {
    app::ShopFlow::Host host;
    // Tiles and retry arrive together and replace the earlier pair. No tiles with a retry means
    // the lists could not be had; tiles with an empty retry mean the shop is filled.
    host.setShopProducts = [this](std::optional<std::vector<ui::menu::ShopProduct>> items,
                                  std::function<void(std::function<void()>)> again) {
      tiles = std::move(items);
      retry = std::move(again);
    };
    host.showMessage = [this](const std::string& key) { messages.push_back(key); };
    host.setLoading = [this](bool shown) { loading = shown; };
    host.updateStatus = [this](const UserStatusInfo& status) { rubies = status.ruby; };
    host.hasPoints = [this](int64_t points) { return points <= pointsHeld; };
    // The packs passed in are ignored: the store sells ruby_pack_1 whatever the backend lists, so
    // the drama's other packs have no match.
    host.makeStore = [this](const std::vector<backend::client::ShopProduct>&) {
      auto kit = std::make_unique<services::FakeStoreKit>();
      services::StoreProduct sold;
      sold.id = "ruby_pack_1";
      sold.priceLabel = "USD 1.50";
      sold.localizedPrice = "1.50";
      sold.currencyCode = "USD";
      kit->catalogue = {sold};
      // Copied when a store is made and not cleared afterwards, so it must be set before Init, and
      // a second Init hands the same purchases to the new store.
      kit->pending = pendingForNextStore;
      kit->onShutDown = [this] { ++storesShutDown; };
      ++storesMade;
      // The shop owns the store. This pointer follows the newest one, so it must be read again
      // after each Init.
      store = kit.get();
      return kit;
    };
    shop = world->CreateObject("shop")->AddComponent<app::ShopFlow>(*service, std::move(host));
  }

  void Init() {
    bool finished = false;
    shop->InitIAP([&] { finished = true; });
    ASSERT_TRUE(Pump([&] { return finished; }));
  }

  // Finds the pack by the price label that the fake store gives it. The pointer leads into `tiles`
  // and ends when the shop sets new ones, so callers ask again instead of keeping it. Null when
  // there are no tiles or none has that price.
  const ui::menu::ShopProduct* PackTile() const {
    if (!tiles) return nullptr;
    for (const auto& tile : *tiles) {
      if (tile.price == "USD 1.50") return &tile;
    }
    return nullptr;
  }

  std::filesystem::path folder;
  tools::LoopbackBackend server{ServerOptions()};
  LoopbackConstants constants{server};
  FixedDevice device;
  std::unique_ptr<platform::World> world;
  testing_support::LogCapture log;
  std::unique_ptr<BackendService> service;
  app::ShopFlow* shop = nullptr;
  services::FakeStoreKit* store = nullptr;
  int64_t pointsHeld = 0;
  int storesMade = 0;
  int storesShutDown = 0;
  // Purchases the next store reports as paid but not yet confirmed.
  std::vector<services::StoreProduct> pendingForNextStore;
  std::optional<std::vector<ui::menu::ShopProduct>> tiles;
  std::function<void(std::function<void()>)> retry;
  std::vector<std::string> messages;
  bool loading = false;
  int32_t rubies = -1;
};

TEST_F(ShopFlowTest, WithoutShopListsTheShopRetriesWhenOpenedAndStartGoesOn) {
  MakeShop();
  Init();  // before the login there are no lists
  EXPECT_FALSE(tiles);
  ASSERT_TRUE(retry);
  Login();
  bool opened = false;
  // A copy is called because a successful retry replaces `retry`, and a function object must not
  // be overwritten while it runs.
  auto again = retry;
  again([&] { opened = true; });
  ASSERT_TRUE(Pump([&] { return opened; }));
  EXPECT_FALSE(loading);
  ASSERT_TRUE(tiles);
  EXPECT_FALSE(retry);
}

TEST_F(ShopFlowTest, APurchaseIsConfirmedOnlyAfterTheBackendAcceptsItsReceipt) {
  Login();
  const int32_t before = rubies;
  MakeShop();
  Init();
  ASSERT_TRUE(tiles);
  // The store sells one of the drama's four packs; the exchanges follow it.
  ASSERT_NE(PackTile(), nullptr);
  EXPECT_EQ(PackTile()->amount, 120);
  EXPECT_EQ(PackTile()->tab, ui::menu::ShopTab::Rubies);
  // The store is asked about all four packs, though it sells just one of them.
  EXPECT_EQ(store->setUpIds.size(), 4u);

  PackTile()->onBuy();
  // Nothing has been pumped yet, so the loading sign must come up within onBuy itself.
  EXPECT_TRUE(loading);
  ASSERT_EQ(store->purchases, std::vector<std::string>{"ruby_pack_1"});
  store->Complete("ruby_pack_1", Receipt(StoreKey, "GPA.1"));
  // The store has reported the payment, but the backend has not answered yet. Confirming now would
  // close the purchase with no rubies credited.
  EXPECT_TRUE(store->confirmed.empty());
  ASSERT_TRUE(Pump([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), "PURCHASE_COMPLETE");
  EXPECT_EQ(store->confirmed.size(), 1u);
  EXPECT_EQ(rubies, before + 120);
  EXPECT_FALSE(loading);
}

TEST_F(ShopFlowTest, AForgedReceiptIsRefusedAndStaysUnconfirmed) {
  Login();
  const int32_t before = rubies;
  MakeShop();
  Init();
  ASSERT_NE(PackTile(), nullptr);
  PackTile()->onBuy();
  store->Complete("ruby_pack_1", Receipt("not-the-key", "GPA.2"));
  ASSERT_TRUE(Pump([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), "PURCHASE_FAILED");
  EXPECT_TRUE(store->confirmed.empty());
  // The refused purchase stays pending in the store, so it is not lost and can be handed over
  // again.
  EXPECT_EQ(store->pending.size(), 1u);
  EXPECT_EQ(rubies, before);
  EXPECT_FALSE(loading);

  // The message is the same as the one before, so this check alone cannot show that a new one
  // came; the count of 3 further down does: the refusal, this failure and the oversized receipt.
  store->Fail("ruby_pack_1", "cancelled by the user");
  EXPECT_EQ(messages.back(), "PURCHASE_FAILED");

  // A receipt over 64 KB is not even sent.
  const size_t requests = server.ApiRequestCount();
  // 65,537 characters, one more than the limit of 65,536. The answer must come at once, as nothing
  // is pumped before the checks.
  store->Complete("ruby_pack_1", std::string(64 * 1024 + 1, 'x'));
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages.back(), "PURCHASE_FAILED");
  EXPECT_EQ(server.ApiRequestCount(), requests);
  EXPECT_TRUE(store->confirmed.empty());
}

// An answer that lacks the status or the transactions: the shop shows the balance the backend
// holds, and a purchase the wallet shows credited is delivered, not left to come again.
TEST_F(ShopFlowTest, APurchaseAnswerLackingItsMembersEndsWithTheTrueBalance) {
  Login();
  const int32_t before = rubies;
  MakeShop();
  Init();
  ASSERT_NE(PackTile(), nullptr);
  // `gained` counts from the balance before the first case, so the second case expects 120 + 120 =
  // 240.
  const struct {
    const char* omit;
    const char* order;
    int32_t gained;
  } cases[] = {{"050001", "GPA.4", 120}, {"060006", "GPA.5", 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.omit);
    // The wait below ends on the first message, so one left from the case before would end it at
    // once.
    messages.clear();
    server.SetOmit(c.omit, 1);
    PackTile()->onBuy();
    store->Complete("ruby_pack_1", Receipt(StoreKey, c.order));
    ASSERT_TRUE(Pump([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.back(), "PURCHASE_COMPLETE");
    EXPECT_EQ(rubies, before + c.gained);
    // Empty pending means the purchase was confirmed despite the gap in the answer, so the store
    // will not bring it back.
    EXPECT_TRUE(store->pending.empty());
    EXPECT_FALSE(loading);
  }
  EXPECT_EQ(store->confirmed.size(), 2u);
}

TEST_F(ShopFlowTest, AnUnconfirmedPurchaseComesAgainAfterARestartAndIsCreditedOnce) {
  Login();
  const int32_t before = rubies;
  services::StoreProduct paid;
  paid.id = "ruby_pack_1";
  paid.currencyCode = "USD";
  paid.localizedPrice = "1.50";
  paid.receipt = Receipt(StoreKey, "GPA.3");
  // Set before MakeShop and Init, since the store takes its copy when it is made.
  pendingForNextStore = {paid};
  MakeShop();
  Init();
  // Nobody calls onBuy here: the message comes from the purchase the store was already holding.
  ASSERT_TRUE(Pump([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), "PURCHASE_COMPLETE");
  EXPECT_EQ(rubies, before + 120);
  EXPECT_TRUE(store->pending.empty());

  // The store handed it again (its confirmation lost): the backend credits nothing twice.
  Init();
  EXPECT_EQ(storesMade, 2);
  EXPECT_EQ(storesShutDown, 1) << "the old store still listens";
  // The repeat still ends with a message of its own, so the wait is for two and the balance is
  // read only after the second answer.
  ASSERT_TRUE(Pump([&] { return messages.size() == 2; }));
  EXPECT_EQ(rubies, before + 120);
}

}  // namespace

namespace {

TEST_F(ShopFlowTest, ExchangesCostTheirPriceAndFailWithoutFunds) {
  Login();
  MakeShop();
  Init();
  ASSERT_TRUE(tiles);
  // These point into `tiles`, so they hold only as long as the shop does not set new tiles.
  std::vector<const ui::menu::ShopProduct*> exchanges;
  for (const auto& tile : *tiles) {
    if (tile.tab == ui::menu::ShopTab::Exchange) exchanges.push_back(&tile);
  }
  ASSERT_EQ(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[0]->price, "5 ruby");
  const int32_t before = rubies;
  exchanges[0]->onBuy();
  EXPECT_TRUE(loading);
  ASSERT_TRUE(Pump([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), "EXCHANGE_COMPLETE");
  EXPECT_EQ(rubies, before - 5);
  EXPECT_FALSE(loading);

  exchanges[2]->onBuy();  // a thousand rubies
  // The first message is still in the list, so waiting for a non-empty list would end before the
  // second exchange is answered.
  ASSERT_TRUE(Pump([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages.back(), "EXCHANGE_FAILED");
  EXPECT_FALSE(loading);

  // Points are checked here before anything is sent.
  ExchangeProduct forPoints;
  forPoints.id = "0";
  forPoints.costCurrency = CurrencyKind::Point;
  forPoints.cost = 50;
  // One point short of the cost of 50, the closest balance that must be refused.
  pointsHeld = 49;
  const size_t requests = server.ApiRequestCount();
  shop->Exchange(forPoints);
  // Checked without pumping: the refusal is given inside Exchange, and the unchanged request count
  // shows that the server was not asked.
  EXPECT_EQ(messages.back(), "MS_NOT_ENOUGH_POINT");
  EXPECT_EQ(server.ApiRequestCount(), requests);
  EXPECT_FALSE(loading);
}

}  // namespace
