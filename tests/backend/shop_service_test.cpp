// The facade's shop, purchase, paid choice, minigame, banner and link operations against the
// loopback backend serving the test drama.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "backend/client/backend_service.h"
#include "platform/application.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "tests/backend/loopback_fixture.h"
#include "tests/common/log_capture.h"
#include "tests/common/loopback_service.h"
#include "tools/loopback_backend.h"
#include "tools/loopback_endpoints_internal.h"

namespace {

using testing_support::FixedDevice;
using testing_support::LoopbackConstants;

using namespace backend::client;
using backend::DecimalAmount;
using Json = nlohmann::json;

constexpr const char* StoreKey = "store-key-5a1e77";
constexpr const char* Package = "com.narrio.test";

tools::LoopbackBackend::Options ServerOptions() {
  tools::LoopbackBackend::Options options;
  options.dramaDir = NARRIO_TEST_DATA_DIR "/drama";
  options.testStoreKey = StoreKey;
  options.minigameSeed = 7;
  return options;
}

class ShopServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("narrio-shop-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    platform::Application::Configure({folder / "data", folder / "cache"});
    world = std::make_unique<platform::World>();
    ASSERT_NE(server.Start(), 0) << server.LastError();
    BackendServiceSettings settings;
    settings.web.connectTimeoutSeconds = 5.0;
    settings.web.transferTimeoutSeconds = 5.0;
    service = std::make_unique<BackendService>(Package, "user-3c9d", "pass-77e1", nullptr, constants, device, nullptr,
                                               settings);
  }
  void TearDown() override {
    service.reset();
    world.reset();
    platform::WebRequest::CloseIdleConnections();
    server.Stop();
    for (const auto& line : log.Lines()) {
      EXPECT_EQ(line.text.find("pass-77e1"), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find("\"signature\""), std::string::npos) << "a receipt reached the log: " << line.text;
    }
    std::filesystem::remove_all(folder);
  }

  bool Pump(const std::function<bool()>& done) { return backend_test::PumpWorld(*world, done); }
  void Settle() { backend_test::SettleWorld(*world); }

  void UsePackage(std::string package) {
    packageName = std::move(package);
    service.reset();
    BackendServiceSettings settings;
    settings.web.connectTimeoutSeconds = 5.0;
    service = std::make_unique<BackendService>(packageName, "user-3c9d", "pass-77e1", nullptr, constants, device,
                                               nullptr, settings);
  }

  void Login() {
    bool done = false;
    std::string error;
    const auto fail = [&](const std::string& text) {
      error = text;
      done = true;
    };
    service->DownloadLanguageList(
        [&](const std::vector<std::string>&) {
          service->SetLanguage(
              "English",
              [&] {
                service->Login(
                    std::nullopt, packageName, std::nullopt,
                    [&](std::shared_ptr<engine::DramaData>, const AppConstants&, const LoginData&,
                        const UserStatusInfo&) { done = true; },
                    fail);
              },
              fail);
        },
        fail);
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_EQ(error, "");
  }

  UserStatusInfo Status() {
    std::optional<UserStatusInfo> status;
    std::string error;
    service->GetUserStatus([&](const UserStatusInfo& info) { status = info; },
                           [&](const std::string& text) { error = text; });
    EXPECT_TRUE(Pump([&] { return status.has_value() || !error.empty(); }));
    return status.value_or(UserStatusInfo{});
  }

  struct PurchaseOutcome {
    bool done = false;
    std::vector<std::string> ids;
    std::optional<UserStatusInfo> status;
    std::optional<std::string> error;
    size_t requestsAtFinish = 0;
  };
  PurchaseOutcome Buy(const std::string& receipt) {
    PurchaseOutcome outcome;
    service->RequestPurchase(
        "ruby_pack_1", receipt, "USD", DecimalAmount{150, 2},
        [&](const std::vector<std::string>& ids, const std::optional<UserStatusInfo>& status) {
          outcome.ids = ids;
          outcome.status = status;
          outcome.requestsAtFinish = server.ApiRequestCount();
          outcome.done = true;
        },
        [&](const std::string& text) {
          outcome.error = text;
          outcome.done = true;
        });
    EXPECT_TRUE(Pump([&] { return outcome.done; }));
    Settle();
    return outcome;
  }

  size_t CountRequests(const std::string& code) {
    size_t count = 0;
    for (const auto& request : server.ApiRequests()) {
      if (request.json.find("\"" + code + "\"") != std::string::npos) ++count;
    }
    return count;
  }

  std::string packageName = Package;
  std::filesystem::path folder;
  tools::LoopbackBackend server{ServerOptions()};
  LoopbackConstants constants{server};
  FixedDevice device;
  std::unique_ptr<platform::World> world;
  testing_support::LogCapture log;
  std::unique_ptr<BackendService> service;
};

TEST_F(ShopServiceTest, ShopListsComeFromTheLogin) {
  bool called = false;
  service->GetShopProducts(
      [&](const auto& products, const auto& offers) {
        called = true;
        EXPECT_FALSE(products);
        EXPECT_FALSE(offers);
      },
      nullptr);
  EXPECT_TRUE(called);

  Login();
  std::optional<std::vector<ShopProduct>> products;
  std::optional<std::vector<ExchangeProduct>> offers;
  service->GetShopProducts(
      [&](const auto& p, const auto& o) {
        products = p;
        offers = o;
      },
      nullptr);
  ASSERT_TRUE(products && offers);
  ASSERT_EQ(products->size(), 4u);
  const ShopProduct& pack = products->at(3);
  EXPECT_EQ(pack.productId, "ruby_pack_1");
  EXPECT_EQ(pack.currency, CurrencyKind::Ruby);
  EXPECT_EQ(pack.amount, 100);
  EXPECT_EQ(pack.bonus, 20);
  EXPECT_EQ(pack.title, "Pack of rubies");
  EXPECT_EQ(pack.description, "100 rubies and 20 more");
  EXPECT_EQ(pack.priceText, "1.50");
  EXPECT_EQ(products->at(2).currency, CurrencyKind::Ticket);
  EXPECT_TRUE(products->at(1).hotDeal);
  ASSERT_EQ(offers->size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(offers->at(i).id, std::to_string(i));
  EXPECT_EQ(offers->at(1).currency, CurrencyKind::Ticket);
  EXPECT_EQ(offers->at(1).costCurrency, CurrencyKind::Ruby);
  EXPECT_EQ(offers->at(1).amount, 3);
  EXPECT_EQ(offers->at(1).cost, 12);
  EXPECT_EQ(offers->at(1).title, "Three tickets");
}

TEST(CurrencyConversion, GroupsTwoToFourAreCurrencies) {
  const struct {
    int32_t group;
    CurrencyKind kind;
  } cases[] = {{1, NoCurrency}, {2, CurrencyKind::Ruby}, {3, CurrencyKind::Ticket}, {4, CurrencyKind::Point},
               {5, NoCurrency}, {0, NoCurrency},         {-2, NoCurrency}};
  for (const auto& c : cases) EXPECT_EQ(Convert(static_cast<backend::AssetGroup>(c.group)), c.kind) << c.group;
}

TEST_F(ShopServiceTest, ATestReceiptCreditsOnceAndIsAcknowledgedAfterTheCaller) {
  Login();
  const std::string receipt = tools::loopback::MakeTestReceipt(StoreKey, "GPA.1", "ruby_pack_1", "tok-1");
  const PurchaseOutcome first = Buy(receipt);
  ASSERT_FALSE(first.error) << *first.error;
  EXPECT_EQ(first.ids, (std::vector<std::string>{"GPA.1"}));
  ASSERT_TRUE(first.status);
  EXPECT_EQ(first.status->ruby, 20 + 120);
  // The caller heard first; the acknowledgement followed with the same ids.
  EXPECT_EQ(first.requestsAtFinish, server.ApiRequestCount() - 1);
  const auto requests = server.ApiRequests();
  const Json ack = Json::parse(requests.back().json);
  EXPECT_EQ(ack[0]["id"], "060008");
  EXPECT_EQ(ack[0]["transaction_ids"], Json::array({"GPA.1"}));
  // The receipt went with the store's price text and no product id.
  const Json upload = Json::parse(requests[requests.size() - 2].json);
  EXPECT_EQ(upload[0]["localized_price"], "1.50");
  EXPECT_EQ(upload[0]["currency_code"], "USD");
  EXPECT_FALSE(upload[0].contains("productId"));

  const PurchaseOutcome replay = Buy(receipt);
  ASSERT_FALSE(replay.error);
  EXPECT_EQ(replay.ids, (std::vector<std::string>{"GPA.1"}));
  EXPECT_EQ(replay.status->ruby, 140);

  // The store's wrapped form reads the same.
  const std::string wrapped =
      Json{{"Payload", tools::loopback::MakeTestReceipt(StoreKey, "GPA.2", "ruby_pack_1", "tok-2")}}.dump();
  const PurchaseOutcome third = Buy(wrapped);
  ASSERT_FALSE(third.error);
  EXPECT_EQ(third.status->ruby, 260);
}

TEST_F(ShopServiceTest, BadReceiptsAreRefusedWithTheWalletUnchanged) {
  Login();
  Json forged = Json::parse(tools::loopback::MakeTestReceipt(StoreKey, "GPA.9", "ruby_pack_1", "t"));
  forged["json"] = Json{{"orderId", "GPA.9"}, {"productId", "rubies_60"}, {"purchaseToken", "t"}}.dump();
  const std::string cases[] = {
      tools::loopback::MakeTestReceipt("another-key", "GPA.3", "ruby_pack_1", "t"),
      forged.dump(),
      tools::loopback::MakeTestReceipt(StoreKey, "GPA.4", "no_such_product", "t"),
      tools::loopback::MakeTestReceipt(StoreKey, "GPA.5", "ruby_pack_1", std::string(20000, 'x')),
      "not json",
  };
  for (const std::string& receipt : cases) {
    const PurchaseOutcome outcome = Buy(receipt);
    EXPECT_TRUE(outcome.error) << receipt.substr(0, 60);
  }
  EXPECT_EQ(Status().ruby, 20);
  EXPECT_EQ(CountRequests("060008"), 0u);
  // The request log keeps the failed request; the platform log shows no receipt (TearDown).
  EXPECT_FALSE(server.RequestLogs().empty());
  EXPECT_TRUE(log.Contains("(redacted)"));
}

TEST_F(ShopServiceTest, AFailedAcknowledgementIsOnlyLogged) {
  Login();
  const std::string receipt = tools::loopback::MakeTestReceipt(StoreKey, "GPA.7", "ruby_pack_1", "t");
  bool finished = false;
  std::optional<std::string> error;
  service->RequestPurchase(
      "ruby_pack_1", receipt, "USD", DecimalAmount{150, 2},
      [&](const std::vector<std::string>&, const std::optional<UserStatusInfo>&) {
        server.SetFault(tools::LoopbackBackend::Fault::ServerError, 1);
        finished = true;
      },
      [&](const std::string& text) { error = text; });
  ASSERT_TRUE(Pump([&] { return log.Contains("RequestPurchaseComplete Error "); }));
  EXPECT_TRUE(finished);
  EXPECT_FALSE(error);
}

TEST_F(ShopServiceTest, ExchangesTakeTheOfferByPosition) {
  Login();
  const auto exchange = [&](const std::string& id) {
    std::optional<UserStatusInfo> status;
    std::optional<std::string> error;
    bool done = false;
    service->RequestExchange(
        id,
        [&](const std::optional<UserStatusInfo>& s) {
          status = s;
          done = true;
        },
        [&](const std::string& text) {
          error = text;
          done = true;
        });
    EXPECT_TRUE(Pump([&] { return done; }));
    return std::pair{status, error};
  };
  for (const std::string bad : {"3", "-1", "a", "", "1a", "99999999999"}) {
    const size_t before = server.ApiRequestCount();
    const auto [status, error] = exchange(bad);
    EXPECT_EQ(error, "Product with id " + bad + " not Found");
    EXPECT_EQ(server.ApiRequestCount(), before) << "sent for " << bad;
  }
  const auto [status, error] = exchange(" 1 ");
  ASSERT_FALSE(error) << *error;
  ASSERT_TRUE(status);
  EXPECT_EQ(status->ruby, 8);
  EXPECT_EQ(status->ticket, 8);
  const Json sent = Json::parse(server.ApiRequests().back().json);
  EXPECT_EQ(sent[0], (Json{{"id", "060004"}, {"asset_id", "2"}, {"asset_num", "3"}, {"exchange_asset_group_id", "2"},
                           {"exchange_asset_num", "12"}}));

  // Past the balance: refused, nothing changes.
  const auto [after, refused] = exchange("+2");
  EXPECT_TRUE(refused);
  EXPECT_EQ(Status().ruby, 8);

}

std::vector<backend::LocalProductRecord> EpisodeTwo(int32_t count) {
  return {backend::LocalProductRecord{1, "ep2-unlock", 0, 42, 102, 1, 12, 2, count}};
}

TEST_F(ShopServiceTest, ALocalPurchaseRefreshesTheListAndOwnsTheProduct) {
  Login();
  std::string error;
  service->GetLocalProducts(nullptr, [&](const std::string& text) { error = text; });
  EXPECT_EQ(error, "Unable to get local products");
  service->RequestLocalPurchase(nullptr, 1, nullptr, [&](const std::string& text) { error = text; });
  EXPECT_EQ(error, "Invalid local product");
  const auto missing = std::make_shared<backend::ProtectedValue<std::string>>("ep2-unlock");
  service->RequestLocalPurchase(missing, 1, nullptr, [&](const std::string& text) { error = text; });
  EXPECT_EQ(error, "Local product not found");

  service->SetLocalProducts(BackendService::ConvertLocalProducts(EpisodeTwo(0)));
  const auto buy = [&](const std::string& key) {
    std::optional<std::vector<LocalProduct>> list;
    std::optional<UserStatusInfo> status;
    std::optional<std::string> failure;
    service->RequestLocalPurchase(
        std::make_shared<backend::ProtectedValue<std::string>>(key), 1,
        [&](const std::vector<LocalProduct>& products, const std::optional<UserStatusInfo>& s) {
          list = products;
          status = s;
        },
        [&](const std::string& text) { failure = text; });
    EXPECT_TRUE(Pump([&] { return list.has_value() || failure.has_value(); }));
    return std::tuple{list, status, failure};
  };
  auto [list, status, failure] = buy("ep2-unlock");
  ASSERT_FALSE(failure) << *failure;
  ASSERT_TRUE(list && status);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->at(0).purchaseCount->Value(), 1);
  EXPECT_EQ(status->ruby, 20 - 12);
  const Json sent = Json::parse(server.ApiRequests().back().json);
  EXPECT_EQ(sent[0]["drama_id"], "42");
  EXPECT_EQ(sent[0]["episode_id"], "102");
  EXPECT_EQ(sent[0]["chapter_id"], "1");
  EXPECT_EQ(sent[1]["episode_id"], "102");
  std::optional<std::vector<LocalProduct>> held;
  service->GetLocalProducts([&](const std::vector<LocalProduct>& products) { held = products; }, nullptr);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->at(0).purchaseCount, service->LocalProducts()->at(0).purchaseCount) << "a view shares its holders";

  // Owned: nothing more to pay.
  auto [again, againStatus, againFailure] = buy("ep2-unlock");
  ASSERT_FALSE(againFailure);
  EXPECT_EQ(againStatus->ruby, 8);

  // An answer without the list, and a second ask that brings none either: the held list stays,
  // owned choices included, and the caller is told the answer could not be read.
  server.SetOmit("080001", 2);
  auto [kept, keptStatus, keptFailure] = buy("ep2-unlock");
  EXPECT_EQ(keptFailure, "invalid response data");
  EXPECT_FALSE(kept);
  EXPECT_EQ(service->LocalProducts()->at(0).purchaseCount->Value(), 1);
  EXPECT_TRUE(log.Contains("the old list is kept"));
}

TEST_F(ShopServiceTest, TicketPricedProductsCostTicketsAndTooFewRefuse) {
  Login();
  service->SetLocalProducts(BackendService::ConvertLocalProducts(
      std::vector<backend::LocalProductRecord>{{2, "ep1-rose", 0, 42, 101, 2, 0, 2, 0}}));
  std::optional<UserStatusInfo> status;
  service->RequestLocalPurchase(std::make_shared<backend::ProtectedValue<std::string>>("ep1-rose"), 1,
                                [&](const auto&, const std::optional<UserStatusInfo>& s) { status = s; }, nullptr);
  ASSERT_TRUE(Pump([&] { return status.has_value(); }));
  EXPECT_EQ(status->ticket, 3);
  EXPECT_EQ(status->ruby, 20);
  std::optional<std::string> error;
  service->RequestLocalPurchase(std::make_shared<backend::ProtectedValue<std::string>>("ep1-rose"), 0, nullptr,
                                [&](const std::string& text) { error = text; });
  ASSERT_TRUE(Pump([&] { return error.has_value(); }));  // owned, but a count below 1 is refused first
}

struct RewardOutcome {
  std::optional<bool> granted;
  std::optional<UserStatusInfo> status;
  std::optional<std::string> error;
};

TEST_F(ShopServiceTest, RefillAndVideoBonusGrantOnlyWhenDue) {
  constexpr int64_t Now = 1'800'000'000;
  server.SetNow(Now);
  Login();
  const auto claim = [&](bool refill) {
    RewardOutcome outcome;
    const auto finished = [&](bool granted, const std::optional<UserStatusInfo>& status) {
      outcome.granted = granted;
      outcome.status = status;
    };
    const auto failed = [&](const std::string& text) { outcome.error = text; };
    if (refill) {
      service->RequestTicketRefill(finished, failed);
    } else {
      service->RequestVideoBonus(finished, failed);
    }
    EXPECT_TRUE(Pump([&] { return outcome.granted.has_value() || outcome.error.has_value(); }));
    EXPECT_FALSE(outcome.error) << *outcome.error;
    return outcome;
  };
  // Spend two of the five tickets, so the refill has something to give back.
  service->SetLocalProducts(BackendService::ConvertLocalProducts(
      std::vector<backend::LocalProductRecord>{{2, "ep1-rose", 0, 42, 101, 2, 0, 2, 0}}));
  std::optional<UserStatusInfo> spent;
  service->RequestLocalPurchase(std::make_shared<backend::ProtectedValue<std::string>>("ep1-rose"), 1,
                                [&](const auto&, const std::optional<UserStatusInfo>& s) { spent = s; }, nullptr);
  ASSERT_TRUE(Pump([&] { return spent.has_value(); }));
  ASSERT_EQ(spent->ticket, 3);

  const RewardOutcome refill = claim(true);
  EXPECT_TRUE(refill.granted.value_or(false));
  ASSERT_TRUE(refill.status);
  EXPECT_EQ(refill.status->ticket, 5);
  EXPECT_EQ(refill.status->freeTicketTimeStamp, Now + 4 * 3600);
  const RewardOutcome early = claim(true);
  EXPECT_FALSE(early.granted.value_or(true));
  ASSERT_TRUE(early.status);
  EXPECT_EQ(early.status->ticket, 5);

  // Due again with a full count: granted, but the count only tops up to the refill amount.
  server.SetNow(Now + 4 * 3600);
  const RewardOutcome full = claim(true);
  EXPECT_TRUE(full.granted.value_or(false));
  EXPECT_EQ(full.status->ticket, 5);

  const RewardOutcome video = claim(false);
  EXPECT_TRUE(video.granted.value_or(false));
  ASSERT_TRUE(video.status);
  EXPECT_EQ(video.status->ticket, 6);
  EXPECT_EQ(video.status->videoBonusTimeStamp, Now + 4 * 3600 + 3600);
  const RewardOutcome again = claim(false);
  EXPECT_FALSE(again.granted.value_or(true));
  EXPECT_EQ(again.status->ticket, 6);
  EXPECT_EQ(Status().ticket, 6);
}

TEST_F(ShopServiceTest, RefusedRewardAndChatCallsReachTheErrorCallbackOnly) {
  Login();
  const std::vector<std::function<void(std::function<void()>, BackendService::FailureCallback)>> calls = {
      [&](auto finished, auto failed) {
        service->RequestTicketRefill([finished](bool, const std::optional<UserStatusInfo>&) { finished(); }, failed);
      },
      [&](auto finished, auto failed) {
        service->RequestVideoBonus([finished](bool, const std::optional<UserStatusInfo>&) { finished(); }, failed);
      },
      [&](auto finished, auto failed) {
        service->RequestAIChat("c", "m", "p", 0, 0, "hi", [finished](const AiChatReply&) { finished(); }, failed);
      }};
  // Until changed: a refusal's own request log must not take the next call's refusal.
  server.SetFault(tools::LoopbackBackend::Fault::ServerError, -1);
  for (size_t i = 0; i < calls.size(); ++i) {
    bool finished = false;
    std::optional<std::string> error;
    calls[i]([&] { finished = true; }, [&](const std::string& text) { error = text; });
    ASSERT_TRUE(Pump([&] { return finished || error.has_value(); })) << i;
    EXPECT_FALSE(finished) << i;
    EXPECT_FALSE(error.value_or("").empty()) << i;
  }
  Settle();
  server.SetFault(tools::LoopbackBackend::Fault::None);
  EXPECT_EQ(Status().ticket, 5) << "nothing granted";
}

TEST_F(ShopServiceTest, AiChatSendsTheDramaAndHandsTheAnswer) {
  Login();
  std::optional<AiChatReply> reply;
  std::optional<std::string> error;
  service->RequestAIChat("conv-1", "cmd-7", "profile-2", 1, 40, "hello there",
                         [&](const AiChatReply& r) { reply = r; }, [&](const std::string& text) { error = text; });
  ASSERT_TRUE(Pump([&] { return reply.has_value() || error.has_value(); }));
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(reply->message, "hello there");
  EXPECT_EQ(reply->emotion, "neutral");
  EXPECT_FALSE(reply->finished);
  bool sent = false;
  for (const auto& request : server.ApiRequests()) {
    if (request.json.find("\"090001\"") == std::string::npos) continue;
    sent = true;
    const Json params = Json::parse(request.json)[0];
    EXPECT_EQ(params["drama_id"], service->DramaId());
    EXPECT_EQ(params["conversation_id"], "conv-1");
    EXPECT_EQ(params["command_id"], "cmd-7");
    EXPECT_EQ(params["profile_id"], "profile-2");
    EXPECT_EQ(params["type"], 1);
    EXPECT_EQ(params["affection"], 40);
  }
  EXPECT_TRUE(sent);

  server.SetOmit("090001", 1);
  reply.reset();
  service->RequestAIChat("conv-1", "cmd-7", "profile-2", 1, 40, "again", [&](const AiChatReply& r) { reply = r; },
                         [&](const std::string& text) { error = text; });
  ASSERT_TRUE(Pump([&] { return reply.has_value() || error.has_value(); }));
  EXPECT_FALSE(reply);
  EXPECT_EQ(error.value_or(""), "invalid response data");
}

TEST_F(ShopServiceTest, MinigameAndItsOneAdvertBonus) {
  Login();
  std::optional<MinigameStartResult> result;
  std::optional<UserStatusInfo> status;
  service->RequestMinigameStart(
      [&](const MinigameStartResult& r, const std::optional<UserStatusInfo>& s) {
        result = r;
        status = s;
      },
      nullptr);
  ASSERT_TRUE(Pump([&] { return result.has_value(); }));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->point, result->points);
  EXPECT_EQ(result->ad, 1);
  EXPECT_FALSE(result->isAvailable);
  EXPECT_GT(result->availableAt, 0);

  const auto claim = [&] {
    std::optional<UserStatusInfo> after;
    std::optional<std::string> error;
    service->RequestMinigameAdBonus([&](const std::optional<UserStatusInfo>& s) { after = s; },
                                    [&](const std::string& text) { error = text; });
    EXPECT_TRUE(Pump([&] { return after.has_value() || error.has_value(); }));
    return std::pair{after, error};
  };
  const auto [bonus, none] = claim();
  ASSERT_FALSE(none);
  EXPECT_EQ(bonus->point, 2 * result->points);
  const auto [twice, refused] = claim();
  EXPECT_TRUE(refused);

  // The cooldown refuses a second play.
  std::optional<std::string> error;
  service->RequestMinigameStart(nullptr, [&](const std::string& text) { error = text; });
  EXPECT_TRUE(Pump([&] { return error.has_value(); }));
}

// Answers that lack what the call reads, or their status, while the backend acted on the call:
// the facade asks for the true status before the caller hears anything, and tells the caller
// what that status shows. The cases run in order on one wallet (20 rubies, 5 tickets, 0 points).
TEST_F(ShopServiceTest, AnswersLackingTheirMembersAreSettledByTheTrueStatus) {
  Login();
  struct Outcome {
    bool done = false;
    std::optional<bool> granted;
    std::optional<UserStatusInfo> status;
    std::optional<std::string> error;
    std::vector<std::string> ids;
    std::optional<int32_t> points;
    std::optional<int32_t> owned;
  };
  const auto finished = [](Outcome& out) {
    return [&out](const std::optional<UserStatusInfo>& status) {
      out.status = status;
      out.done = true;
    };
  };
  const auto granted = [](Outcome& out) {
    return [&out](bool yes, const std::optional<UserStatusInfo>& status) {
      out.granted = yes;
      out.status = status;
      out.done = true;
    };
  };
  const auto failed = [](Outcome& out) {
    return [&out](const std::string& text) {
      out.error = text;
      out.done = true;
    };
  };
  const auto buy = [&](const std::string& orderId) {
    return [&, orderId](Outcome& out) {
      service->RequestPurchase(
          "ruby_pack_1", tools::loopback::MakeTestReceipt(StoreKey, orderId, "ruby_pack_1", "t"), "USD",
          DecimalAmount{150, 2},
          [&out](const std::vector<std::string>& ids, const std::optional<UserStatusInfo>& status) {
            out.ids = ids;
            out.status = status;
            out.done = true;
          },
          failed(out));
    };
  };
  service->SetLocalProducts(BackendService::ConvertLocalProducts(EpisodeTwo(0)));
  int32_t won = 0;
  const struct Case {
    const char* name;
    const char* omit;
    std::function<void(Outcome&)> call;
    std::function<void(const Outcome&)> check;
    int32_t ruby, ticket;
    size_t acknowledgements;  // 060008 requests so far
  } cases[] = {
      {"video bonus without its grant", "050018", [&](Outcome& out) { service->RequestVideoBonus(granted(out), failed(out)); },
       [](const Outcome& out) { EXPECT_EQ(out.granted, true); }, 20, 6, 0},
      {"video bonus not due, without its grant", "050018",
       [&](Outcome& out) { service->RequestVideoBonus(granted(out), failed(out)); },
       [](const Outcome& out) { EXPECT_EQ(out.granted, false); }, 20, 6, 0},
      {"ticket refill without its status", "050001",
       [&](Outcome& out) { service->RequestTicketRefill(granted(out), failed(out)); },
       [](const Outcome& out) { EXPECT_EQ(out.granted, true) << "the answer's own word"; }, 20, 6, 0},
      {"local purchase without its list", "080001",
       [&](Outcome& out) {
         service->RequestLocalPurchase(
             std::make_shared<backend::ProtectedValue<std::string>>("ep2-unlock"), 1,
             [&out](const std::vector<LocalProduct>& products, const std::optional<UserStatusInfo>& status) {
               if (!products.empty()) out.owned = products[0].purchaseCount->Value();
               out.status = status;
               out.done = true;
             },
             failed(out));
       },
       [&](const Outcome& out) {
         EXPECT_EQ(out.owned, 1);
         EXPECT_EQ(service->LocalProducts()->at(0).purchaseCount->Value(), 1);
       },
       8, 6, 0},
      {"exchange without its status", "050001",
       [&](Outcome& out) { service->RequestExchange("0", finished(out), failed(out)); }, [](const Outcome&) {}, 3, 7, 0},
      {"minigame without its result", "013001",
       [&](Outcome& out) {
         service->RequestMinigameStart(
             [&out](const MinigameStartResult& result, const std::optional<UserStatusInfo>& status) {
               out.points = result.points;
               EXPECT_FALSE(result.symbol);
               EXPECT_EQ(result.ad, 0);
               out.status = status;
               out.done = true;
             },
             failed(out));
       },
       [&](const Outcome& out) {
         ASSERT_TRUE(out.points && out.status);
         EXPECT_EQ(*out.points, out.status->point);
         EXPECT_GT(*out.points, 0);
         won = *out.points;
       },
       3, 7, 0},
      {"advert bonus without its status", "050001",
       [&](Outcome& out) { service->RequestMinigameAdBonus(finished(out), failed(out)); },
       [&](const Outcome& out) { EXPECT_EQ(out.status->point, 2 * won); }, 3, 7, 0},
      {"store purchase without its transactions", "060006", buy("GPA.20"),
       [](const Outcome& out) { EXPECT_TRUE(out.ids.empty()); }, 123, 7, 0},
      {"the same receipt again: nothing credited, not confirmed", "060006", buy("GPA.20"),
       [](const Outcome& out) { EXPECT_EQ(out.error, "Purchase not confirmed by the backend"); }, 123, 7, 0},
      {"store purchase without its status", "050001", buy("GPA.21"),
       [](const Outcome& out) { EXPECT_EQ(out.ids, (std::vector<std::string>{"GPA.21"})); }, 243, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetOmit(c.omit, 1);
    const size_t before = server.ApiRequestCount();
    Outcome out;
    c.call(out);
    ASSERT_TRUE(Pump([&] { return out.done; }));
    Settle();
    c.check(out);
    // The true status was asked for after the call's own request, and handed over.
    bool asked = false;
    const auto requests = server.ApiRequests();
    for (size_t i = before + 1; i < requests.size(); ++i) {
      const Json body = Json::parse(requests[i].json, nullptr, false);
      if (!body.is_array()) continue;
      for (const Json& params : body) {
        if (params.is_object() && params.value("id", "") == "050001") asked = true;
      }
    }
    EXPECT_TRUE(asked);
    if (!out.error) {
      ASSERT_TRUE(out.status);
      EXPECT_EQ(out.status->ruby, c.ruby);
      EXPECT_EQ(out.status->ticket, c.ticket);
    }
    const UserStatusInfo truth = Status();
    EXPECT_EQ(truth.ruby, c.ruby);
    EXPECT_EQ(truth.ticket, c.ticket);
    EXPECT_EQ(CountRequests("060008"), c.acknowledgements);
  }
}

TEST_F(ShopServiceTest, BannersOfOtherAppsWithWebLinks) {
  bool before = false;
  service->GetAdBanners([&](const auto& banners) { before = !banners.has_value(); }, nullptr);
  EXPECT_TRUE(before);
  Login();
  std::optional<std::vector<AdBannerInfo>> banners;
  service->GetAdBanners([&](const auto& list) { banners = list; }, nullptr);
  ASSERT_TRUE(banners);
  // Own package dropped; a relative image and a javascript: link dropped; a missing package kept.
  ASSERT_EQ(banners->size(), 1u);
  EXPECT_EQ(banners->at(0).url, "https://example.invalid/third");
  EXPECT_FALSE(banners->at(0).packageName);
  EXPECT_EQ(banners->at(0).placements, (std::vector<AdPlacement>{AdPlacement::AtMenu, AdPlacement::AtSlot}));
  EXPECT_EQ(ConvertPlacement("Launch"), AdPlacement::Unknown);
  EXPECT_EQ(ConvertPlacement("launch"), AdPlacement::AtLaunch);
}

TEST_F(ShopServiceTest, SocialLinksFollowTheDramaAndLanguage) {
  Login();
  std::optional<SocialUrls> urls;
  service->GetSocialUrls([&](const SocialUrls& u) { urls = u; }, nullptr);
  ASSERT_TRUE(urls);
  const SocialLinkSettings defaults;
  EXPECT_EQ(urls->facebookUrl, defaults.female.facebookUrl);
  EXPECT_EQ(urls->facebookAppUrl, defaults.facebookAppPrefix + defaults.female.facebookPageId);
  EXPECT_FALSE(urls->instagramAppUrl);
  EXPECT_FALSE(urls->twitterAppUrl);
  EXPECT_FALSE(urls->vkUrl) << "English is not language 6";
  EXPECT_FALSE(urls->appListUrl) << "no text table is held yet";
  EXPECT_EQ(urls->storeUrl, defaults.storeAppPrefix + Package);
}

TEST_F(ShopServiceTest, BlPackagesGetTheBlPagesWithoutAppLinks) {
  UsePackage("olvane.stories");
  Login();
  std::optional<SocialUrls> urls;
  service->GetSocialUrls([&](const SocialUrls& u) { urls = u; }, nullptr);
  ASSERT_TRUE(urls);
  const SocialLinkSettings defaults;
  EXPECT_EQ(urls->facebookUrl, defaults.bl.facebookUrl);
  EXPECT_EQ(urls->twitterUrl, defaults.bl.twitterUrl);
  EXPECT_FALSE(urls->facebookAppUrl);
  EXPECT_FALSE(urls->instagramAppUrl);
  EXPECT_FALSE(urls->twitterAppUrl);
  EXPECT_EQ(urls->storeUrl, defaults.storeAppPrefix + "olvane.stories");
}

TEST_F(ShopServiceTest, TheAppListLinkNeedsItsTextAndCarriesTheUser) {
  Login();
  std::optional<std::map<std::string, std::string>> texts;
  service->DownloadI18N([&](const std::map<std::string, std::string>& t) { texts = t; }, nullptr);
  ASSERT_TRUE(Pump([&] { return texts.has_value(); }));
  std::optional<SocialUrls> urls;
  service->GetSocialUrls([&](const SocialUrls& u) { urls = u; }, nullptr);
  ASSERT_TRUE(urls && service->UserId());
  EXPECT_EQ(urls->appListUrl, "https://apps.example.invalid/list?from=app&appname=com.narrio.test&userid=" +
                                  QueryStringBuilder::Escape(*service->UserId()) + "&lang=1");
}

TEST(MinigameResult, PrizesNameSymbolsAndPointsNeverGoNegative) {
  const struct {
    int32_t prize;
    std::vector<std::string> symbols;  // empty: none
  } cases[] = {{0, {}}, {1, {"cherry", "heart"}}, {2, {"lemon", "rabbit"}}, {3, {"vantor"}}, {4, {"kun", "chan"}},
               {5, {"seven"}}, {6, {}}, {-1, {}}};
  for (const auto& c : cases) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
      const MinigameStartResult result = ConvertMinigameResult({12, c.prize, 1, "n", true, 5});
      EXPECT_EQ(result.points, 12);
      if (c.symbols.empty()) {
        EXPECT_FALSE(result.symbol) << c.prize;
      } else {
        ASSERT_TRUE(result.symbol) << c.prize;
        seen.insert(*result.symbol);
      }
    }
    EXPECT_EQ(seen, std::set<std::string>(c.symbols.begin(), c.symbols.end())) << "prize " << c.prize;
  }
  const MinigameStartResult negative = ConvertMinigameResult({-5, 3, 2, std::nullopt, false, 1700000000});
  EXPECT_EQ(negative.points, 0);
  EXPECT_EQ(negative.ad, 2);
  EXPECT_FALSE(negative.isAvailable);
  EXPECT_EQ(negative.availableAt, 1700000000);
}

TEST(LoopbackWallet, NeverNegativeAndSaturatesCredits) {
  Json status{{"ruby", 10}, {"ticket", INT32_MAX - 1}, {"point", 0}};
  EXPECT_FALSE(tools::loopback::ChangeBalance(status, "ruby", -11));
  EXPECT_EQ(status["ruby"], 10);
  EXPECT_TRUE(tools::loopback::ChangeBalance(status, "ruby", -10));
  EXPECT_EQ(status["ruby"], 0);
  EXPECT_TRUE(tools::loopback::ChangeBalance(status, "ticket", 1000));
  EXPECT_EQ(status["ticket"], INT32_MAX);
  EXPECT_FALSE(tools::loopback::ChangeBalance(status, "", 5));
  EXPECT_EQ(tools::loopback::CurrencyOfGroup(2), "ruby");
  EXPECT_EQ(tools::loopback::CurrencyOfGroup(1), "");
  EXPECT_EQ(tools::loopback::CurrencyOfGroup(5), "");
}

TEST(SocialLinkSettings, ReadFromTheBackendFile) {
  const auto file = std::filesystem::temp_directory_path() / ("narrio-social-" + std::to_string(::getpid()) + ".json");
  {
    std::ofstream out(file);
    out << R"({"api_address": "x", "social_links": {"vk_url": "https://vk.example/p", "bl_package_prefix": 5,
               "male": {"twitter_url": "https://t.example/m"}}})";
  }
  const SocialLinkSettings settings = SocialLinkSettings::Load(file);
  EXPECT_EQ(settings.vkUrl, "https://vk.example/p");
  EXPECT_EQ(settings.blPackagePrefix, "olvane");
  EXPECT_EQ(settings.male.twitterUrl, "https://t.example/m");
  EXPECT_EQ(settings.female.twitterUrl, SocialLinkSettings{}.female.twitterUrl);
  std::filesystem::remove(file);
}

}  // namespace
