#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace services {

// The published advert kits, reduced to what the advert wrapper uses. Every notification comes on
// the main thread. The desktop has none of them: the null kits in null_kits.h stand in, and a kit
// whose constant is empty is never touched at all.

// One interstitial advert of an ad unit.
class IInterstitialAd {
 public:
  virtual ~IInterstitialAd() = default;
  virtual void Load() = 0;  // a plain request: no keywords, targeting or extras
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;
};

struct InterstitialEvents {
  std::function<void()> onPaidImpression;
  std::function<void()> onClosed;
  std::function<void()> onFailedToShow;
  std::function<void()> onLoaded;
  std::function<void()> onFailedToLoad;
};

class IInterstitialKit {
 public:
  virtual ~IInterstitialKit() = default;
  virtual std::unique_ptr<IInterstitialAd> CreateInterstitial(const std::string& unitId, InterstitialEvents events) = 0;
};

enum class RewardedShowCompletion { Completed, Skipped, Unknown };

struct RewardedVideoEvents {
  std::function<void()> onInitialized;
  std::function<void(const std::string& message)> onInitializationFailed;
  std::function<void(const std::string& placement)> onLoaded;
  std::function<void(const std::string& placement, const std::string& message)> onFailedToLoad;
  std::function<void(const std::string& placement)> onShowStart;
  std::function<void(const std::string& placement, RewardedShowCompletion completion)> onShowComplete;
  std::function<void(const std::string& placement, const std::string& message)> onShowFailure;
};

class IRewardedVideoKit {
 public:
  virtual ~IRewardedVideoKit() = default;
  virtual bool IsSupported() = 0;
  // The events stay with the kit for the rest of the process.
  virtual void Initialize(const std::string& gameId, bool testMode, RewardedVideoEvents events) = 0;
  virtual void Load(const std::string& placement) = 0;
  virtual void Show(const std::string& placement) = 0;
};

struct OfferWallHandlers {
  std::function<void()> onConnectSuccess;
  std::function<void(const std::string& placement, bool hasContent)> onRequestSuccess;
  std::function<void(const std::string& placement, const std::string& error)> onRequestFailure;
  std::function<void(const std::string& placement)> onContentDismiss;
  std::function<void(const std::string& placement)> onVideoComplete;
  std::function<void(const std::string& placement, const std::string& error)> onVideoError;
  std::function<void(const std::string& placement, const std::string& requestId, const std::string& productId)>
      onPurchaseRequest;
  std::function<void(const std::string& placement, const std::string& requestId, const std::string& itemId,
                     int quantity)>
      onRewardRequest;
  std::function<void(const std::string& currencyName, int amount)> onEarnedCurrency;
};

// The offer-wall kit connects from its own configuration; the wrapper never starts it.
class IOfferWallKit {
 public:
  virtual ~IOfferWallKit() = default;
  virtual bool IsConnected() = 0;
  virtual void SetUserId(const std::string& userId) = 0;
  virtual void SetHandlers(OfferWallHandlers handlers) = 0;
  // Creates the placement and asks for its content; the answer comes through the handlers.
  virtual void RequestContent(const std::string& placement) = 0;
  virtual void ShowContent(const std::string& placement) = 0;
  virtual void CompleteRequest(const std::string& requestId) = 0;
  virtual void ShowDefaultEarnedCurrencyAlert() = 0;
  virtual void TrackPurchase(const std::string& productId, const std::string& currencyCode, double price,
                             const std::optional<std::string>& campaignId) = 0;
};

}  // namespace services
