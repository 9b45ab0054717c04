#include "services/store_kit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"
#include "tools/loopback_endpoints_internal.h"

namespace {

using services::DesktopTestStore;
using services::StoreProduct;

// A test store whose dialog answers are held until the test gives them.
struct StoreRig {
  explicit StoreRig(const std::filesystem::path& folder, std::string key = "k-1")
      : store(DesktopTestStore::Options{key, folder / DesktopTestStore::PendingFileName},
              [this](const std::string& id, std::function<void(bool)> answer) {
                asked.push_back(id);
                answers.push_back(std::move(answer));
              }) {}

  void SetUp(std::vector<std::string> ids = {"pack_a", "pack_b"}) {
    services::StoreCallbacks callbacks;
    callbacks.onSetUp = [this](std::vector<StoreProduct> list) { products = std::move(list); };
    callbacks.onSetUpFailed = [this](const std::string& e) { errors.push_back(e); };
    callbacks.onPurchased = [this](const StoreProduct& p) { purchased.push_back(p); };
    callbacks.onPurchaseFailed = [this](const std::string& id, const std::string& e) {
      failed.push_back(id + ": " + e);
    };
    store.SetUp(ids, std::move(callbacks));
  }

  std::vector<std::string> asked;
  std::vector<std::function<void(bool)>> answers;
  std::vector<StoreProduct> products;
  std::vector<StoreProduct> purchased;
  std::vector<std::string> failed;
  std::vector<std::string> errors;
  DesktopTestStore store;
};

std::string InnerField(const std::string& receipt, const char* key) {
  const auto outer = nlohmann::json::parse(receipt);
  return nlohmann::json::parse(outer["json"].get<std::string>())[key].get<std::string>();
}

TEST(DesktopTestStore, APurchaseWaitsForTheUsersYesAndItsReceiptIsTheLoopbacks) {
  testing_support::TempDir dir;
  StoreRig rig(dir.Path());
  rig.SetUp();
  ASSERT_EQ(rig.products.size(), 2u);
  EXPECT_EQ(rig.products[0].id, "pack_a");
  EXPECT_TRUE(rig.products[0].purchasable);
  EXPECT_FALSE(rig.products[0].priceLabel.empty());

  rig.store.Purchase("pack_b");
  ASSERT_EQ(rig.asked, std::vector<std::string>{"pack_b"});
  EXPECT_TRUE(rig.purchased.empty());
  rig.answers[0](true);
  ASSERT_EQ(rig.purchased.size(), 1u);
  const std::string& receipt = rig.purchased[0].receipt;
  EXPECT_EQ(InnerField(receipt, "productId"), "pack_b");
  // The loopback signs the same fields the same way: what it accepts is what this store makes.
  EXPECT_EQ(receipt, tools::loopback::MakeTestReceipt("k-1", InnerField(receipt, "orderId"), "pack_b",
                                                      InnerField(receipt, "purchaseToken")));
  EXPECT_NE(receipt, tools::loopback::MakeTestReceipt("k-2", InnerField(receipt, "orderId"), "pack_b",
                                                      InnerField(receipt, "purchaseToken")));

  // Two purchases are two transactions.
  rig.store.Purchase("pack_b");
  rig.answers[1](true);
  ASSERT_EQ(rig.purchased.size(), 2u);
  EXPECT_NE(InnerField(rig.purchased[0].receipt, "orderId"), InnerField(rig.purchased[1].receipt, "orderId"));
}

TEST(DesktopTestStore, RefusedUnknownAndUnsetPurchasesFail) {
  testing_support::TempDir dir;
  StoreRig rig(dir.Path());
  rig.store.Purchase("pack_a");  // before set-up: nobody listens, nothing is asked
  EXPECT_TRUE(rig.asked.empty());
  rig.SetUp();
  rig.store.Purchase("pack_z");
  rig.store.Purchase("pack_a");
  rig.answers.at(0)(false);
  EXPECT_EQ(rig.failed, (std::vector<std::string>{"pack_z: unknown product",
                                                   "pack_a: cancelled"}));
  EXPECT_TRUE(rig.purchased.empty());
  EXPECT_TRUE(rig.store.Pending().empty());
}

TEST(DesktopTestStore, UnconfirmedPurchasesPersistOwnerOnlyAndComeAgainAtTheNextSetUp) {
  testing_support::TempDir dir;
  std::string first;
  std::string second;
  {
    StoreRig rig(dir.Path());
    rig.SetUp();
    rig.store.Purchase("pack_a");
    rig.answers[0](true);
    rig.store.Purchase("pack_b");
    rig.answers[1](true);
    first = rig.purchased[0].receipt;
    second = rig.purchased[1].receipt;
    rig.store.Confirm(rig.purchased[0]);
    EXPECT_EQ(rig.store.Pending().size(), 1u);
  }
  const auto file = dir / DesktopTestStore::PendingFileName;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  StoreRig again(dir.Path());
  again.SetUp();
  ASSERT_EQ(again.purchased.size(), 1u);
  EXPECT_EQ(again.purchased[0].receipt, second);
  EXPECT_EQ(again.purchased[0].id, "pack_b");
  again.store.Confirm(again.purchased[0]);

  StoreRig third(dir.Path());
  third.SetUp();
  EXPECT_TRUE(third.purchased.empty());
}

TEST(DesktopTestStore, ShutDownSilencesTheOldStoreAndDropsALateYes) {
  testing_support::TempDir dir;
  StoreRig rig(dir.Path());
  rig.SetUp();
  rig.store.Purchase("pack_a");
  rig.store.ShutDown();
  rig.answers[0](true);
  EXPECT_TRUE(rig.purchased.empty());
  EXPECT_TRUE(rig.store.Pending().empty());
}

TEST(DesktopTestStore, AnUnreadablePendingFileIsSetAsideNotOverwritten) {
  testing_support::TempDir dir;
  testing_support::LogCapture log;
  const auto file = dir / DesktopTestStore::PendingFileName;
  std::ofstream(file) << "[{\"product\":\"pack_a\",\"receipt\":";
  StoreRig rig(dir.Path());
  EXPECT_TRUE(rig.store.Pending().empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "store_pending.json.unreadable"));
  EXPECT_GE(log.Count(platform::Log::Level::Error), 1u);

  // Entries without a readable receipt are skipped, the rest kept.
  const std::string good = DesktopTestStore::MakeReceipt("k-1", "TEST.1", "pack_a", "t");
  std::ofstream(file, std::ios::trunc) << nlohmann::json::array(
                                              {{{"product", "pack_a"}, {"receipt", "{}"}},
                                               {{"product", 3}, {"receipt", good}},
                                               {{"product", "pack_a"}, {"receipt", good}}})
                                              .dump();
  StoreRig next(dir.Path());
  ASSERT_EQ(next.store.Pending().size(), 1u);
  EXPECT_EQ(next.store.Pending()[0].receipt, good);
  EXPECT_EQ(DesktopTestStore::OrderIdOf(std::string(DesktopTestStore::MaxReceiptBytes + 1, ' ')), "");
}

TEST(DesktopTestStore, TheDesktopStoreIsOffWithoutAKey) {
  testing_support::TempDir dir;
  std::vector<std::string> errors;
  services::StoreCallbacks callbacks;
  callbacks.onSetUpFailed = [&](const std::string& e) { errors.push_back(e); };
  auto off = services::MakeDesktopStoreKit("", dir.Path(), {});
  off->SetUp({"pack_a"}, callbacks);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(dynamic_cast<DesktopTestStore*>(off.get()), nullptr);
  auto on = services::MakeDesktopStoreKit("key", dir.Path(), {});
  EXPECT_NE(dynamic_cast<DesktopTestStore*>(on.get()), nullptr);
}

TEST(DesktopTestStore, QuotesTheListedPriceOfAProductAndItsOwnForTheOthers) {
  testing_support::TempDir dir;
  auto store = services::MakeDesktopStoreKit("key", dir.Path(), {}, {{"pack_a", "4.99"}});
  std::vector<StoreProduct> products;
  services::StoreCallbacks callbacks;
  callbacks.onSetUp = [&](std::vector<StoreProduct> list) { products = std::move(list); };
  store->SetUp({"pack_a", "pack_b"}, callbacks);
  ASSERT_EQ(products.size(), 2u);
  EXPECT_EQ(products[0].localizedPrice, "4.99");
  EXPECT_EQ(products[0].priceLabel, "USD 4.99");
  EXPECT_EQ(products[1].localizedPrice, "0.99");
  EXPECT_EQ(products[1].priceLabel, "USD 0.99");
}

TEST(FakeStoreKit, HoldsPurchasesUntilScriptedAndRedeliversUnconfirmedOnes) {
  services::FakeStoreKit kit;
  StoreProduct pack;
  pack.id = "pack_a";
  pack.priceLabel = "1,99 €";
  kit.catalogue = {pack};
  std::vector<StoreProduct> purchased;
  services::StoreCallbacks callbacks;
  callbacks.onPurchased = [&](const StoreProduct& p) { purchased.push_back(p); };
  kit.SetUp({"pack_a"}, callbacks);
  kit.Purchase("pack_a");
  EXPECT_EQ(kit.purchases, std::vector<std::string>{"pack_a"});
  kit.Complete("pack_a", "r-1");
  ASSERT_EQ(purchased.size(), 1u);
  EXPECT_EQ(purchased[0].priceLabel, "1,99 €");
  kit.SetUp({"pack_a"}, callbacks);
  EXPECT_EQ(purchased.size(), 2u);
  kit.Confirm(purchased[0]);
  kit.SetUp({"pack_a"}, callbacks);
  EXPECT_EQ(purchased.size(), 2u);
  EXPECT_EQ(kit.confirmed, std::vector<std::string>{"r-1"});
}

}  // namespace
