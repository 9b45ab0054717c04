/*
 * Holds the kits' state in public fields, so a test sets flags before a call and reads the records
 * after it. Calls that would finish later on a phone only park their callback here; nothing
 * happens until the test invokes it. The fail flags make a call throw KitFailure, and whether the
 * call is recorded before or after the throw differs between methods. State is not reset between
 * calls, so counters and lists cover the whole life of a fake.
 */
#pragma once

// Scriptable stand-ins for the phone kits: each records what the wrappers ask of it and lets a
// test deliver the kit's notifications, or make a call throw.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/ad_kits.h"
#include "services/analytics_kits.h"
#include "services/games_service.h"
#include "services/notification_centre.h"

namespace services_test {

// Being a runtime_error, it reaches any handler for std::exception, with the text available
// through what(); the tests look for such texts in the log.
struct KitFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a test sees of one interstitial; it outlives the advert, which the wrapper owns.
struct FakeInterstitial {
  // The kit fills this struct by position with the unit and the events, so these two must remain
  // the first members, in this order.
  std::string unitId;
  services::InterstitialEvents events;
  // Load only counts; the test sets this flag when the advert is meant to be ready.
  bool loaded = false;
  bool destroyed = false;
  // Set by the advert's destructor, whereas destroyed is set by an explicit Destroy. A test can
  // thus tell whether the wrapper did both.
  bool deleted = false;
  int loads = 0;
  int shows = 0;
};

// The object handed to the wrapper. It shares its state with the kit's list, so the record can
// still be read once the wrapper has deleted the advert.
class FakeInterstitialAd : public services::IInterstitialAd {
 public:
  explicit FakeInterstitialAd(std::shared_ptr<FakeInterstitial> state) : _state(std::move(state)) {}
  ~FakeInterstitialAd() override { _state->deleted = true; }
  void Load() override { ++_state->loads; }
  // A destroyed advert reports not loaded even while the test's flag is still true.
  bool IsLoaded() const override { return _state->loaded && !_state->destroyed; }
  void Show() override { ++_state->shows; }
  void Destroy() override { _state->destroyed = true; }

 private:
  std::shared_ptr<FakeInterstitial> _state;
};

class FakeInterstitialKit : public services::IInterstitialKit {
 public:
  std::unique_ptr<services::IInterstitialAd> CreateInterstitial(const std::string& unitId,
                                                                services::InterstitialEvents events) override {
    // The events move into the record, which is where a test invokes them as the kit would.
    created.push_back(std::make_shared<FakeInterstitial>(FakeInterstitial{unitId, std::move(events)}));
    return std::make_unique<FakeInterstitialAd>(created.back());
  }
  // The newest advert of a unit.
  FakeInterstitial* Latest(const std::string& unitId) const {
    // Searches from the back: after units a, b, a it returns the third record, and null for a unit
    // that was not requested. The pointer survives growth of the list, because the vector holds
    // shared pointers and not the records themselves.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      if ((*it)->unitId == unitId) return it->get();
    }
    return nullptr;
  }
  int CountFor(const std::string& unitId) const {
    int count = 0;
    // Each comparison adds 0 or 1. Destroyed and deleted adverts count too, as no method here
    // removes a record.
    for (const auto& ad : created) count += ad->unitId == unitId;
    return count;
  }
  std::vector<std::shared_ptr<FakeInterstitial>> created;
};

class FakeRewardedVideoKit : public services::IRewardedVideoKit {
 public:
  bool IsSupported() override { return supported; }
  void Initialize(const std::string& id, bool test, services::RewardedVideoEvents e) override {
    gameId = id;
    testMode = test;
    events = std::move(e);
    // A repeated call replaces the id, mode and events; only this counter shows that it happened.
    ++initializations;
  }
  void Load(const std::string& placement) override { loads.push_back(placement); }
  void Show(const std::string& placement) override { shows.push_back(placement); }

  bool supported = true;
  std::string gameId;
  // Starts as true, so reading false shows that Initialize was called with test mode off.
  bool testMode = true;
  int initializations = 0;
  services::RewardedVideoEvents events;
  std::vector<std::string> loads;
  std::vector<std::string> shows;
};

class FakeOfferWallKit : public services::IOfferWallKit {
 public:
  bool IsConnected() override { return connected; }
  void SetUserId(const std::string& id) override { userIds.push_back(id); }
  // A later set replaces the earlier one as a whole.
  void SetHandlers(services::OfferWallHandlers h) override { handlers = std::move(h); }
  void RequestContent(const std::string& placement) override { requests.push_back(placement); }
  void ShowContent(const std::string& placement) override { shown.push_back(placement); }
  void CompleteRequest(const std::string& requestId) override { completed.push_back(requestId); }
  void ShowDefaultEarnedCurrencyAlert() override { ++alerts; }
  void TrackPurchase(const std::string& productId, const std::string& currency, double price,
                     const std::optional<std::string>& campaign) override {
    // Joined into one text for comparing: product p, EUR, 1.99 and no campaign give
    // "p|EUR|1.990000|-". std::to_string writes six decimals.
    purchases.push_back(productId + "|" + currency + "|" + std::to_string(price) + "|" + campaign.value_or("-"));
  }

  bool connected = false;
  services::OfferWallHandlers handlers;
  std::vector<std::string> userIds, requests, shown, completed, purchases;
  int alerts = 0;
};

class FakeAttributionKit : public services::IAttributionKit {
 public:
  struct Event {
    std::string name;
    std::map<std::string, std::string> values;
  };
  void Initialize(const std::string& key, const std::string& appId) override {
    // Thrown before anything is stored, so after a failure the key and app id keep their previous
    // values.
    if (failInitialize) throw KitFailure("no network");
    developerKey = key;
    initializedWith = appId;
  }
  void Start() override { started = true; }
  void SetStoreName(const std::string& name) override { storeName = name; }
  void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) override {
    // A refused event leaves no trace in the list.
    if (failEvents) throw KitFailure("event refused");
    events.push_back({name, values});
  }
  void ReportInAppPurchase(const std::string& receiptKey, const std::string& signature, const std::string& data,
                           const std::string& price, const std::string& currency) override {
    if (failPurchaseReport) throw KitFailure("purchase report refused");
    // Each row keeps the parameter order: 0 receipt key, 1 signature, 2 data, 3 price, 4 currency.
    purchaseReports.push_back({receiptKey, signature, data, price, currency});
  }

  bool failInitialize = false;
  bool failEvents = false;
  bool failPurchaseReport = false;
  std::string developerKey, initializedWith, storeName;
  bool started = false;
  std::vector<Event> events;
  std::vector<std::vector<std::string>> purchaseReports;
};

class FakeSocialKit : public services::ISocialKit {
 public:
  bool IsInitialized() override { return initialized; }
  // Parks the callback and leaves initialized alone. To finish the start, a test sets that flag
  // and invokes pendingInit.
  void Initialize(std::function<void()> onDone) override { pendingInit = std::move(onDone); }
  void ActivateApp() override { ++activations; }
  void FetchDeferredAppLink(std::function<void(std::optional<std::string>)> onResult) override {
    // Only the newest callback is kept; a second fetch replaces the first.
    pendingLink = std::move(onResult);
  }
  void LogPurchase(float price, const std::string& currency) override {
    // 0.99 in EUR becomes "0.990000 EUR", again with six decimals.
    purchases.push_back(std::to_string(price) + " " + currency);
  }

  bool initialized = false;
  int activations = 0;
  std::function<void()> pendingInit;
  std::function<void(std::optional<std::string>)> pendingLink;
  std::vector<std::string> purchases;
};

class FakeReferrerSource : public services::IReferrerSource {
 public:
  std::optional<std::string> GetReferrer() override {
    // Counted before the throw, so failed attempts are included.
    ++asked;
    if (fail) throw KitFailure("class not found");
    return referrer;
  }
  std::optional<std::string> referrer;
  bool fail = false;
  int asked = 0;
};

class FakeGamesService : public services::IGamesService {
 public:
  void Activate() override { ++activations; }
  bool HasLocalPlayer() override { return hasLocalPlayer; }
  bool IsAuthenticated() override { return authenticated; }
  std::optional<std::string> PlayerId() override { return playerId; }
  void Authenticate(std::function<void(bool)> onResult) override {
    // Thrown before the callback is stored, so one from an earlier call stays in place and can
    // still be invoked.
    if (failAuthenticate) throw KitFailure("sign-in refused");
    pendingAuthentication = std::move(onResult);
  }

  int activations = 0;
  // With these defaults a sign-in finds a local player who is not yet authenticated, which leads
  // to Authenticate.
  bool hasLocalPlayer = true;
  bool authenticated = false;
  bool failAuthenticate = false;
  std::optional<std::string> playerId;
  // Invoking it does not clear it, so a test can deliver the same result twice.
  std::function<void(bool)> pendingAuthentication;
};

class FakeNotificationCentre : public services::INotificationCentre {
 public:
  void RegisterChannel(const services::NotificationChannel& channel) override {
    // Recorded before the throw, so a refused registration still counts as an attempt.
    channels.push_back(channel);
    if (failRegistration) throw KitFailure("channel refused");
  }
  void Schedule(int32_t id, const services::LocalNotification& notification) override {
    // Here the throw comes first, so a refused notification leaves no entry and an older one under
    // that id stays.
    if (failSchedule) throw KitFailure("schedule refused");
    // Scheduling an id again replaces its notification, so there is at most one per id.
    scheduled[id] = notification;
  }
  // Erasing an id that is not scheduled does nothing.
  void Cancel(int32_t id) override { scheduled.erase(id); }

  bool failRegistration = false;
  bool failSchedule = false;
  std::vector<services::NotificationChannel> channels;
  std::map<int32_t, services::LocalNotification> scheduled;
};

}  // namespace services_test
