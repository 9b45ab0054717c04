#pragma once

#include <memory>

#include "services/ad_kits.h"
#include "services/analytics_kits.h"
#include "services/games_service.h"

namespace services {

// What the desktop runs in place of the phone kits: each answers "not available" and does nothing
// else, so the wrappers behave as on a device where the kit never comes up.
class NullInterstitialKit : public IInterstitialKit {
 public:
  std::unique_ptr<IInterstitialAd> CreateInterstitial(const std::string& unitId, InterstitialEvents events) override;
};

class NullRewardedVideoKit : public IRewardedVideoKit {
 public:
  bool IsSupported() override { return false; }
  void Initialize(const std::string&, bool, RewardedVideoEvents) override {}
  void Load(const std::string&) override {}
  void Show(const std::string&) override {}
};

class NullOfferWallKit : public IOfferWallKit {
 public:
  bool IsConnected() override { return false; }
  void SetUserId(const std::string&) override {}
  void SetHandlers(OfferWallHandlers) override {}
  void RequestContent(const std::string&) override {}
  void ShowContent(const std::string&) override {}
  void CompleteRequest(const std::string&) override {}
  void ShowDefaultEarnedCurrencyAlert() override {}
  void TrackPurchase(const std::string&, const std::string&, double, const std::optional<std::string>&) override {}
};

class NullAttributionKit : public IAttributionKit {
 public:
  void Initialize(const std::string&, const std::string&) override {}
  void Start() override {}
  void SetStoreName(const std::string&) override {}
  void SendEvent(const std::string&, const std::map<std::string, std::string>&) override {}
  void ReportInAppPurchase(const std::string&, const std::string&, const std::string&, const std::string&,
                           const std::string&) override {}
};

class NullSocialKit : public ISocialKit {
 public:
  bool IsInitialized() override { return false; }
  void Initialize(std::function<void()> onDone) override {
    if (onDone) onDone();
  }
  void ActivateApp() override {}
  void FetchDeferredAppLink(std::function<void(std::optional<std::string>)> onResult) override {
    if (onResult) onResult(std::nullopt);
  }
  void LogPurchase(float, const std::string&) override {}
};

class NullReferrerSource : public IReferrerSource {
 public:
  std::optional<std::string> GetReferrer() override { return std::nullopt; }
};

class NullGamesService : public IGamesService {
 public:
  void Activate() override {}
  bool HasLocalPlayer() override { return false; }
  bool IsAuthenticated() override { return false; }
  std::optional<std::string> PlayerId() override { return std::nullopt; }
  void Authenticate(std::function<void(bool)> onResult) override {
    if (onResult) onResult(false);
  }
};

// All of them, for the app to hand to the wrappers.
struct NullKits {
  NullInterstitialKit interstitials;
  NullRewardedVideoKit rewardedVideo;
  NullOfferWallKit offerWall;
  NullAttributionKit attribution;
  NullSocialKit social;
  NullReferrerSource referrer;
  NullGamesService games;
};

}  // namespace services
