/*
 * Wraps three advert kits behind one service, so that a caller asks for an advert and gets one
 * success or failure callback. The constructor starts the kits whose constants are set and hooks
 * their notifications to the service. Show stores the caller's two callbacks, and whichever
 * notification comes first settles them through OnVideoResult, which delivers at the end of the
 * frame. The offer wall keeps its own pair of callbacks and calls them directly. Kit notifications
 * and delayed routines reach the service through a weak handle, so late ones do nothing once it is
 * gone.
 */
#include "services/ads_service.h"

#include <algorithm>
#include <exception>

#include "platform/crash_report_metadata.h"
#include "platform/log.h"
#include "platform/routine_runner.h"
#include "services/obscured_constants.h"
#include "platform/out_of_memory.h"

namespace services {
namespace {

using platform::CrashReportMetadata;
constexpr const char* Tag = "services";

// `what` is a noun phrase that fits the sentence: "the loaded test" gives "Adverts: the loaded
// test failed: ...".
void LogKitFailure(const char* what, const std::exception& error) {
  platform::Log::Error(Tag, std::string("Adverts: ") + what + " failed: " + error.what());
}

// The outcome reaches the caller at the end of the frame, never inside the call that caused it.
platform::Routine CallAtEndOfFrame(std::function<void()> callback) {
  // The callback is a by-value parameter, so it lives in the coroutine's frame across this wait.
  // It does not depend on the service, and is still delivered if the service is destroyed in the
  // meantime.
  co_await platform::EndOfFrame{};
  if (callback) callback();
}

// Runs `action` on the service while it lives.
template <class Action>
auto WhileAlive(std::weak_ptr<AdsService*> self, Action action) {
  // The generic parameter list lets one wrapper fit the kits' different notification signatures.
  // The handle points to a pointer, hence the double dereference: the first gives the AdsService*,
  // the second the service.
  return [self = std::move(self), action](auto&&... arguments) {
    if (auto alive = self.lock()) action(**alive, arguments...);
  };
}

}  // namespace

// `_self` is set before the body runs, because the set-up calls below hand out weak copies of it.
// An empty constant or a null kit leaves that kit's enabled flag unset, and the flag is what later
// calls test before they touch the kit.
AdsService::AdsService(const ObscuredConstants& constants, Kits kits, std::string userId)
    : _kits(kits),
      _userId(std::move(userId)),
      _rewardedGameId(constants.RewardedVideoGameId()),
      _standardUnitId(constants.InterstitialUnitId()),
      _segmentedUnitId(constants.SegmentedInterstitialUnitId()),
      _self(std::make_shared<AdsService*>(this)) {
  if (!constants.OfferWallSwitch().empty() && _kits.offerWall) {
    _offerWallEnabled = true;
    InitOfferWall();
  }
  if (!constants.InterstitialSwitch().empty() && _kits.interstitials) {
    _interstitialsEnabled = true;
    PrepareInterstitial(true);
    PrepareInterstitial(false);
  }
  if (!_rewardedGameId.empty() && _kits.rewardedVideo) {
    _rewardedEnabled = true;
    InitRewardedVideo();
  }
}

// The handle goes before the members are destroyed, so a notification raised while the adverts are
// being torn down finds no service to run on.
AdsService::~AdsService() { _self.reset(); }

// Tests for support at once but initialises a frame later, so the constructor has returned before
// the kit can send its first notification. Loading then follows from the kit's own onInitialized.
void AdsService::InitRewardedVideo() {
  try {
    if (!_kits.rewardedVideo->IsSupported()) return;
  } catch (const std::exception& error) {
    // std::bad_alloc derives from std::exception and so lands in this handler too, which is why
    // RethrowOutOfMemory comes before the logging, itself a user of memory.
    platform::RethrowOutOfMemory();
    LogKitFailure("the rewarded-video support test", error);
    return;
  }
  struct Start {
    // A static function with the handle as a parameter, not a capturing lambda: a coroutine copies
    // its parameters into its frame, while captures would die with the lambda object.
    static platform::Routine NextFrame(std::weak_ptr<AdsService*> self) {
      co_await platform::NextFrame{};
      // The service may have been destroyed during the wait, so it is looked up only now. No
      // further suspension follows, so the reference stays good to the end.
      auto alive = self.lock();
      if (!alive) co_return;
      AdsService& service = **alive;
      RewardedVideoEvents events;
      events.onInitialized = WhileAlive(self, [](AdsService& s) {
        try {
          s._kits.rewardedVideo->Load(RewardedPlacement);
        } catch (const std::exception& error) {
          platform::RethrowOutOfMemory();
          LogKitFailure("the rewarded-video load", error);
        }
      });
      // Touches nothing of the service, so it needs no WhileAlive wrapper.
      events.onInitializationFailed = [](const std::string& message) {
        platform::Log::Info(Tag, "Rewarded video: the kit failed to initialise: " + message);
      };
      events.onLoaded = WhileAlive(self, [](AdsService& s, const std::string&) { s._rewardedLoaded = true; });
      events.onShowStart = WhileAlive(self, [](AdsService& s, const std::string&) { s._rewardedLoaded = false; });
      events.onShowComplete =
          WhileAlive(self, [](AdsService& s, const std::string&, RewardedShowCompletion completion) {
            // Skipped and Unknown both count as failure. The next video is requested whatever the
            // outcome.
            const bool completed = completion == RewardedShowCompletion::Completed;
            if (completed) platform::Log::Info(Tag, "Rewarded video watched to its end, on the kit's word");
            s.OnVideoResult(completed);
            try {
              s._kits.rewardedVideo->Load(RewardedPlacement);
            } catch (const std::exception& error) {
              platform::RethrowOutOfMemory();
              LogKitFailure("the rewarded-video load", error);
            }
          });
      events.onShowFailure =
          WhileAlive(self, [](AdsService& s, const std::string&, const std::string&) { s.OnVideoResult(false); });
      try {
        service._kits.rewardedVideo->Initialize(service._rewardedGameId, false, std::move(events));
      } catch (const std::exception& error) {
        platform::RethrowOutOfMemory();
        LogKitFailure("the rewarded-video initialisation", error);
      }
    }
  };
  platform::RoutineRunner::Run(Start::NextFrame(_self));
}

// The handlers cover two placements: the offer wall settles its own pair of callbacks, while the
// rewarded placement goes through OnVideoResult like the other adverts.
void AdsService::InitOfferWall() {
  std::weak_ptr<AdsService*> self = _self;
  OfferWallHandlers handlers;
  handlers.onConnectSuccess = WhileAlive(self, [](AdsService& s) { s._kits.offerWall->SetUserId(s._userId); });
  handlers.onRequestSuccess = WhileAlive(self, [](AdsService& s, const std::string& placement, bool hasContent) {
    if (hasContent) {
      if (placement == OfferWallPlacement || placement == RewardedPlacement) s._kits.offerWall->ShowContent(placement);
      return;
    }
    if (placement == RewardedPlacement) {
      s.OnVideoResult(false);
    } else if (placement == OfferWallPlacement) {
      // Nothing to show would leave the caller waiting: it is as unavailable as a failed request.
      CrashReportMetadata::SetAdvert("");
      s._onOfferWallClosed = nullptr;
      // The member is emptied before the call, so a callback that opens the offer wall again does
      // not have its new callbacks wiped afterwards.
      if (auto unavailable = std::exchange(s._onOfferWallUnavailable, nullptr)) unavailable();
    }
  });
  handlers.onRequestFailure =
      WhileAlive(self, [](AdsService& s, const std::string& placement, const std::string& error) {
        platform::Log::Info(Tag, "Offer wall: the request for " + placement + " failed: " + error);
        CrashReportMetadata::SetAdvert("");
        if (placement == OfferWallPlacement) {
          if (auto unavailable = std::exchange(s._onOfferWallUnavailable, nullptr)) unavailable();
        } else if (placement == RewardedPlacement) {
          s.OnVideoResult(false);
        }
      });
  handlers.onContentDismiss = WhileAlive(self, [](AdsService& s, const std::string& placement) {
    CrashReportMetadata::SetAdvert("");
    if (placement == OfferWallPlacement) {
      if (auto closed = std::exchange(s._onOfferWallClosed, nullptr)) closed();
    } else if (placement == RewardedPlacement) {
      platform::Log::Info(Tag, "Offer-wall video dismissed: counted as watched, on the kit's word");
      // A video that already reported its end has been settled by then, and this second success
      // finds no callback. Likewise, after a video error the earlier failure stands.
      s.OnVideoResult(true);
    }
  });
  handlers.onVideoComplete = WhileAlive(self, [](AdsService& s, const std::string& placement) {
    if (placement != RewardedPlacement) return;
    platform::Log::Info(Tag, "Offer-wall video complete, on the kit's word");
    s.OnVideoResult(true);
  });
  handlers.onVideoError =
      WhileAlive(self, [](AdsService& s, const std::string&, const std::string&) { s.OnVideoResult(false); });
  handlers.onPurchaseRequest = WhileAlive(
      self, [](AdsService& s, const std::string& placement, const std::string& requestId, const std::string& productId) {
        platform::Log::Info(Tag, "Offer wall: purchase request for " + productId + " in " + placement +
                                     " marked done without being handled");
        s._kits.offerWall->CompleteRequest(requestId);
      });
  handlers.onRewardRequest = WhileAlive(self, [](AdsService& s, const std::string& placement, const std::string& requestId,
                                                 const std::string& itemId, int quantity) {
    platform::Log::Info(Tag, "Offer wall: reward request for " + std::to_string(quantity) + " x " + itemId + " in " +
                                 placement + " marked done without being handled");
    s._kits.offerWall->CompleteRequest(requestId);
  });
  handlers.onEarnedCurrency = WhileAlive(
      self, [](AdsService& s, const std::string&, int) { s._kits.offerWall->ShowDefaultEarnedCurrencyAlert(); });
  try {
    // The kit connects by itself and may have done so before the handlers are set, in which case
    // onConnectSuccess would be missed. The user id is therefore given here as well.
    if (_kits.offerWall->IsConnected()) _kits.offerWall->SetUserId(_userId);
    _kits.offerWall->SetHandlers(std::move(handlers));
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    LogKitFailure("the offer-wall set-up", error);
  }
}

// Makes a new advert the current one of its unit and starts its load. A unit without an id gets no
// advert, so IsReady stays false for it.
void AdsService::PrepareInterstitial(bool segmented) {
  const std::string& unitId = segmented ? _segmentedUnitId : _standardUnitId;
  if (unitId.empty() || !_kits.interstitials) return;
  std::weak_ptr<AdsService*> self = _self;
  // The notifications name their advert, so that a failed load empties only its own field.
  auto identity = std::make_shared<IInterstitialAd*>(nullptr);
  InterstitialEvents events;
  // The impression arrives while the advert may still be on screen. It settles the outcome as
  // success, so the onClosed that follows reports a failure nobody is waiting for.
  events.onPaidImpression = WhileAlive(self, [segmented](AdsService& s) {
    platform::Log::Info(Tag, "Interstitial: a paid impression counts as a watched advert");
    s.OnVideoResult(true);
    s.PrepareInterstitial(segmented);
  });
  events.onClosed = WhileAlive(self, [segmented](AdsService& s) {
    s.OnVideoResult(false);
    s.PrepareInterstitial(segmented);
  });
  events.onFailedToShow = WhileAlive(self, [](AdsService& s) { s.OnVideoResult(false); });
  // Readiness is polled through IsLoaded. An empty lambda is set because calling an empty
  // std::function would throw.
  events.onLoaded = [] {};
  events.onFailedToLoad = WhileAlive(self, [segmented, identity](AdsService& s) {
    s.OnInterstitialFailedToLoad(segmented, *identity);
  });
  try {
    std::unique_ptr<IInterstitialAd> ad = _kits.interstitials->CreateInterstitial(unitId, std::move(events));
    if (!ad) return;
    *identity = ad.get();
    Unit& unit = UnitOf(segmented);
    // Plain assignment would destroy the old advert, perhaps while its own notification is the
    // very caller of this method. Moving it to `replaced` keeps it alive.
    if (unit.current) unit.replaced.push_back(std::move(unit.current));
    unit.current = std::move(ad);
    // The advert is stored, and its identity filled in, before the load starts, so a failure
    // reported from inside Load still finds it in `current`.
    unit.current->Load();
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    LogKitFailure("the interstitial preparation", error);
  }
}

// `ad` serves only for comparison and may be null if the failure came before creation finished.
// The retry is scheduled even when no held advert matches.
void AdsService::OnInterstitialFailedToLoad(bool segmented, IInterstitialAd* ad) {
  Unit& unit = UnitOf(segmented);
  std::unique_ptr<IInterstitialAd> failed;
  if (unit.current.get() == ad) {
    failed = std::move(unit.current);
  } else {
    // A late failure of an advert already replaced is looked up here, which leaves the newer
    // current one untouched.
    auto it = std::find_if(unit.replaced.begin(), unit.replaced.end(), [&](const auto& held) { return held.get() == ad; });
    if (it != unit.replaced.end()) {
      failed = std::move(*it);
      unit.replaced.erase(it);
    }
  }
  if (failed) {
    try {
      failed->Destroy();
    } catch (const std::exception& error) {
      platform::RethrowOutOfMemory();
      LogKitFailure("the interstitial's destruction", error);
    }
    // Its own notification is still running: the object goes at the retry, not now.
    unit.replaced.push_back(std::move(failed));
  }
  struct Retry {
    static platform::Routine After(std::weak_ptr<AdsService*> self, bool segmented, IInterstitialAd* failedAd) {
      co_await platform::WaitSeconds(InterstitialRetrySeconds);
      auto alive = self.lock();
      if (!alive) co_return;
      Unit& held = (*alive)->UnitOf(segmented);
      // Until this point the failed advert was still held, so no newer advert could share its
      // address and be erased by mistake.
      std::erase_if(held.replaced, [&](const auto& entry) { return entry.get() == failedAd; });
      (*alive)->PrepareInterstitial(segmented);
    }
  };
  platform::RoutineRunner::Run(Retry::After(_self, segmented, ad));
}

// An exception from the kit counts as not ready. The enabled flag is tested first, so a kit that
// is switched off is not asked.
bool AdsService::IsReady(AdKind kind) const {
  try {
    switch (kind) {
      case AdKind::SegmentedInterstitial:
        return _interstitialsEnabled && _segmented.current && _segmented.current->IsLoaded();
      case AdKind::Interstitial:
        return _interstitialsEnabled && _standard.current && _standard.current->IsLoaded();
      case AdKind::RewardedVideo: return _rewardedEnabled && _rewardedLoaded;
      case AdKind::None: return false;
    }
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    LogKitFailure("the loaded test", error);
  }
  return false;
}

// The order of the list is the preference: with both loaded, RewardedVideo wins.
// SegmentedInterstitial is not tried here, so a caller has to name it.
AdKind AdsService::GetFirstReadyKind() const {
  for (AdKind kind : {AdKind::RewardedVideo, AdKind::Interstitial}) {
    if (IsReady(kind)) return kind;
  }
  return AdKind::None;
}

// The callbacks are stored before the readiness test, so that a refusal takes the same path as a
// real outcome and also arrives at the end of the frame. The None case is not reached, since
// IsReady rejects it.
void AdsService::Show(AdKind kind, std::function<void()> onSuccess, std::function<void()> onFailure) {
  _onAdSuccess = std::move(onSuccess);
  _onAdFailure = std::move(onFailure);
  if (!IsReady(kind)) {
    OnVideoResult(false);
    return;
  }
  try {
    switch (kind) {
      case AdKind::RewardedVideo:
        CrashReportMetadata::SetAdvert("ua");
        // Cleared before the call, so the same video is not reported as ready again while it is
        // being shown.
        _rewardedLoaded = false;
        _kits.rewardedVideo->Show(RewardedPlacement);
        break;
      case AdKind::Interstitial:
        CrashReportMetadata::SetAdvert("am");
        _standard.current->Show();
        break;
      case AdKind::SegmentedInterstitial:
        CrashReportMetadata::SetAdvert("ams");
        _segmented.current->Show();
        break;
      case AdKind::None: break;
    }
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    LogKitFailure("showing the advert", error);
    OnVideoResult(false);
  }
}

void AdsService::OnVideoResult(bool success) {
  CrashReportMetadata::SetAdvert("");
  // Takes the matching callback and drops the other, so one Show gives at most one of them. Both
  // are empty before delivery, which leaves the callback free to call Show again.
  std::function<void()> callback = success ? std::move(_onAdSuccess) : std::move(_onAdFailure);
  _onAdSuccess = nullptr;
  _onAdFailure = nullptr;
  // A second outcome of the same advert finds no callback and only clears the breadcrumb.
  if (!callback) return;
  if (!platform::RoutineRunner::Run(CallAtEndOfFrame(std::move(callback)))) {
    platform::Log::Error(Tag, "Adverts: no world to deliver the outcome in");
  }
}

// Returns early only when the request went out; the handlers then settle it. A disabled kit, a
// missing connection or an exception falls through to the end, where onUnavailable runs inside
// this call, not at the end of the frame.
void AdsService::ShowOfferWall(std::function<void()> onClosed, std::function<void()> onUnavailable) {
  _onOfferWallClosed = std::move(onClosed);
  _onOfferWallUnavailable = std::move(onUnavailable);
  bool connected = false;
  if (_offerWallEnabled) {
    try {
      connected = _kits.offerWall->IsConnected();
      if (connected) {
        CrashReportMetadata::SetAdvert("tjw");
        _kits.offerWall->RequestContent(OfferWallPlacement);
        return;
      }
    } catch (const std::exception& error) {
      platform::RethrowOutOfMemory();
      LogKitFailure("the offer-wall request", error);
      CrashReportMetadata::SetAdvert("");
    }
  }
  _onOfferWallClosed = nullptr;
  if (auto unavailable = std::exchange(_onOfferWallUnavailable, nullptr)) unavailable();
}

// A kit failure is logged and goes no further, so it cannot disturb the purchase flow that called
// this.
void AdsService::TrackPurchase(const std::string& productId, const std::string& currencyCode, double price) {
  if (!_offerWallEnabled) return;
  try {
    _kits.offerWall->TrackPurchase(productId, currencyCode, price, std::nullopt);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    LogKitFailure("the offer-wall purchase tracking", error);
  }
}

}  // namespace services
