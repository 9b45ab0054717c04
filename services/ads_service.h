#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/ad_kits.h"

namespace services {

class ObscuredConstants;

enum class AdKind : int32_t { None = 0, RewardedVideo = 1, Interstitial = 2, SegmentedInterstitial = 3 };

// Interstitials, rewarded video and the offer wall behind a few operations. The wrapper credits
// nothing itself: it tells its caller whether an advert was seen (on the kits' word) or the offer
// wall closed, and the caller asks the backend. Outcomes reach the caller at the end of a frame,
// never during the call. Main thread only; every kit notification is expected there.
class AdsService {
 public:
  static constexpr const char* RewardedPlacement = "rewardedVideo";
  static constexpr const char* OfferWallPlacement = "OfferWall";
  static constexpr double InterstitialRetrySeconds = 600.0;

  struct Kits {
    IInterstitialKit* interstitials = nullptr;  // each may be null: that kind is off
    IRewardedVideoKit* rewardedVideo = nullptr;
    IOfferWallKit* offerWall = nullptr;
  };

  // `userId` is the installation's first identifier, the offer wall's user id. The kits must
  // outlive the service.
  AdsService(const ObscuredConstants& constants, Kits kits, std::string userId);
  ~AdsService();
  AdsService(const AdsService&) = delete;
  AdsService& operator=(const AdsService&) = delete;

  bool isNewUser = false;  // set from the login; read by the play start

  bool IsReady(AdKind kind) const;
  // A loaded rewarded video before a loaded interstitial; never the segmented interstitial.
  AdKind GetFirstReadyKind() const;
  // At most one of the two is called, at the end of the frame once the outcome is known; a later
  // Show before that replaces the pair.
  void Show(AdKind kind, std::function<void()> onSuccess, std::function<void()> onFailure);
  void ShowOfferWall(std::function<void()> onClosed, std::function<void()> onUnavailable);
  void TrackPurchase(const std::string& productId, const std::string& currencyCode, double price);

 private:
  struct Unit {
    std::unique_ptr<IInterstitialAd> current;
    // Replaced adverts stay subscribed (a late notification may still come) and owned here.
    std::vector<std::unique_ptr<IInterstitialAd>> replaced;
  };

  void InitOfferWall();
  void InitRewardedVideo();
  void PrepareInterstitial(bool segmented);
  void OnInterstitialFailedToLoad(bool segmented, IInterstitialAd* ad);
  void OnVideoResult(bool success);
  Unit& UnitOf(bool segmented) { return segmented ? _segmented : _standard; }

  std::function<void()> _onOfferWallClosed;
  std::function<void()> _onOfferWallUnavailable;
  std::function<void()> _onAdSuccess;
  std::function<void()> _onAdFailure;
  bool _offerWallEnabled = false;
  bool _interstitialsEnabled = false;
  bool _rewardedEnabled = false;
  bool _rewardedLoaded = false;
  Unit _standard;
  Unit _segmented;
  Kits _kits;
  std::string _userId;
  std::string _rewardedGameId;
  std::string _standardUnitId;
  std::string _segmentedUnitId;
  std::shared_ptr<AdsService*> _self;
};

}  // namespace services
