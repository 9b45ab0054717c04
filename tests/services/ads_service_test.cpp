/*
 * Runs AdsService against fake ad kits and checks which of a caller's two callbacks runs, how
 * often and when. A test shows an advert, fires the kit's notification by hand through the events
 * or handlers the service gave the fake, then calls Step to run a frame. Interstitial and video
 * outcomes arrive at the end of that frame, while offer wall outcomes arrive inside the call or
 * the notification. The breadcrumb read through CrashReportMetadata is static state shared by the
 * tests, and it is cleared at the notification, before the frame ends.
 */
#include "services/ads_service.h"

#include <gtest/gtest.h>

#include "tests/services/service_fakes.h"
#include "tests/services/services_fixture.h"

namespace {

using platform::CrashReportMetadata;
using services::AdKind;
using services::AdsService;
using services::RewardedShowCompletion;
using services_test::FakeInterstitial;
using services_test::FakeInterstitialKit;
using services_test::FakeOfferWallKit;
using services_test::FakeRewardedVideoKit;

constexpr const char* StandardUnit = "unit-standard";
constexpr const char* SegmentedUnit = "unit-segmented";

// Counts the callbacks of one show. Both lambdas hold a raw pointer to this object, so it must
// stay in place and alive for as long as either of them may still run.
struct Outcomes {
  int successes = 0;
  int failures = 0;
  std::function<void()> Success() {
    return [this] { ++successes; };
  }
  std::function<void()> Failure() {
    return [this] { ++failures; };
  }
  int total() const { return successes + failures; }
};

class AdsServiceTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    auto& kits = constants.Kits();
    kits.interstitialSwitch = "on";
    kits.interstitialUnitId = StandardUnit;
    kits.segmentedInterstitialUnitId = SegmentedUnit;
    kits.rewardedVideoGameId = "game-1";
    kits.offerWallSwitch = "on";
  }

  // Each call builds a new service over the same fakes. Their counters and lists therefore grow
  // across services, which is why tests use Latest and compare counts with an earlier value.
  std::unique_ptr<AdsService> Make() {
    return std::make_unique<AdsService>(constants, AdsService::Kits{&interstitials, &rewarded, &offerWall}, "user-1");
  }

  // Initialises the rewarded-video kit (one frame later) and loads its video.
  void LoadRewardedVideo() {
    // Taken as a baseline because a test may make several services over this one fake, and each of
    // them initialises it again.
    const int before = rewarded.initializations;
    Step();
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_EQ(rewarded.initializations, before + 1);
    rewarded.events.onInitialized();
    ASSERT_EQ(rewarded.loads.back(), AdsService::RewardedPlacement);
    rewarded.events.onLoaded(AdsService::RewardedPlacement);
  }

  // The service gets the addresses of these fakes. As fixture members they are destroyed after the
  // locals of a test body, so they outlive a service held there.
  FakeInterstitialKit interstitials;
  FakeRewardedVideoKit rewarded;
  FakeOfferWallKit offerWall;
};

TEST_F(AdsServiceTest, EachKindCallsBackOnceAfterTheCallAtTheEndOfTheFrame) {
  struct Case {
    AdKind kind;
    const char* breadcrumb;
  };
  for (const Case& c : {Case{AdKind::RewardedVideo, "ua"}, Case{AdKind::Interstitial, "am"},
                        Case{AdKind::SegmentedInterstitial, "ams"}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    auto ads = Make();
    LoadRewardedVideo();
    // Both units are loaded in each pass, so showing the wrong one is caught by the show count of
    // the expected unit.
    interstitials.Latest(StandardUnit)->loaded = true;
    interstitials.Latest(SegmentedUnit)->loaded = true;
    ASSERT_TRUE(ads->IsReady(c.kind));

    Outcomes outcomes;
    ads->Show(c.kind, outcomes.Success(), outcomes.Failure());
    EXPECT_EQ(CrashReportMetadata::Get("ad"), c.breadcrumb);
    if (c.kind == AdKind::RewardedVideo) {
      EXPECT_EQ(rewarded.shows.back(), AdsService::RewardedPlacement);
      rewarded.events.onShowStart(AdsService::RewardedPlacement);
      rewarded.events.onShowComplete(AdsService::RewardedPlacement, RewardedShowCompletion::Completed);
    } else {
      // Fetched before the notification, because an outcome brings a fresh load and Latest would
      // then return the new advert.
      FakeInterstitial* shown = interstitials.Latest(c.kind == AdKind::Interstitial ? StandardUnit : SegmentedUnit);
      EXPECT_EQ(shown->shows, 1);
      // No close follows: a paid impression is enough for success.
      shown->events.onPaidImpression();
    }
    EXPECT_EQ(outcomes.total(), 0) << "never inside the kit's notification";
    EXPECT_EQ(CrashReportMetadata::Get("ad"), "");
    Step();
    EXPECT_EQ(outcomes.successes, 1);
    EXPECT_EQ(outcomes.failures, 0);
    // A second frame would expose a callback that had been queued twice or not removed after it
    // ran.
    Step();
    EXPECT_EQ(outcomes.total(), 1);
  }
}

// Nothing is loaded here, and the rewarded kit never reports that it is initialised, so no kind
// can be ready. None takes the same path as the real kinds: the failure waits for the frame and
// does not run inside Show.
TEST_F(AdsServiceTest, AKindThatIsNotReadyFailsOnceAfterTheCall) {
  auto ads = Make();
  for (AdKind kind : {AdKind::RewardedVideo, AdKind::Interstitial, AdKind::SegmentedInterstitial, AdKind::None}) {
    Outcomes outcomes;
    ads->Show(kind, outcomes.Success(), outcomes.Failure());
    EXPECT_EQ(outcomes.total(), 0);
    Step();
    EXPECT_EQ(outcomes.failures, 1);
    EXPECT_EQ(outcomes.successes, 0);
  }
}

// One pair of callbacks is held at a time. A caller that shows again before the outcome gives up
// its first pair, which hears neither success nor failure.
TEST_F(AdsServiceTest, ALaterShowReplacesThePendingPair) {
  auto ads = Make();
  interstitials.Latest(StandardUnit)->loaded = true;
  Outcomes first, second;
  ads->Show(AdKind::Interstitial, first.Success(), first.Failure());
  ads->Show(AdKind::Interstitial, second.Success(), second.Failure());
  interstitials.Latest(StandardUnit)->events.onPaidImpression();
  Step();
  EXPECT_EQ(first.total(), 0);
  EXPECT_EQ(second.successes, 1);
}

TEST_F(AdsServiceTest, ASkippedVideoFailsAndTheNextOneLoads) {
  auto ads = Make();
  LoadRewardedVideo();
  const size_t loads = rewarded.loads.size();
  Outcomes outcomes;
  ads->Show(AdKind::RewardedVideo, outcomes.Success(), outcomes.Failure());
  EXPECT_FALSE(ads->IsReady(AdKind::RewardedVideo)) << "taken by the show";
  rewarded.events.onShowComplete(AdsService::RewardedPlacement, RewardedShowCompletion::Skipped);
  Step();
  EXPECT_EQ(outcomes.failures, 1);
  EXPECT_EQ(rewarded.loads.size(), loads + 1);
}

TEST_F(AdsServiceTest, APaidImpressionThenACloseSucceedsOnceAndLoadsTwoFreshAdverts) {
  auto ads = Make();
  FakeInterstitial* shown = interstitials.Latest(StandardUnit);
  shown->loaded = true;
  Outcomes outcomes;
  ads->Show(AdKind::Interstitial, outcomes.Success(), outcomes.Failure());
  shown->events.onPaidImpression();
  // The paid impression has already cleared the breadcrumb. It is set again so that the check
  // after the close proves that the close clears it too.
  CrashReportMetadata::SetAdvert("am");
  shown->events.onClosed();
  EXPECT_EQ(CrashReportMetadata::Get("ad"), "") << "the second outcome still clears the breadcrumb";
  Step();
  EXPECT_EQ(outcomes.successes, 1);
  EXPECT_EQ(outcomes.failures, 0);
  EXPECT_EQ(interstitials.CountFor(StandardUnit), 3) << "the first advert and one fresh load per outcome";
  EXPECT_NE(interstitials.Latest(StandardUnit), shown);
  EXPECT_EQ(interstitials.Latest(StandardUnit)->loads, 1);
  EXPECT_TRUE(log.Contains("paid impression counts as a watched advert"));
  // The advert in use belongs to the service until the service ends, so the check that each one
  // was deleted has to follow the reset.
  ads.reset();
  for (const auto& ad : interstitials.created) EXPECT_TRUE(ad->deleted) << "replaced adverts are owned, not leaked";
}

// Kinds become ready from the least to the most preferred, so each answer shows one rule:
// segmented alone gives None, the standard unit then gives Interstitial, and the video finally
// wins over both.
TEST_F(AdsServiceTest, FirstReadyKindPrefersTheVideoAndNeverOffersTheSegmentedUnit) {
  auto ads = Make();
  interstitials.Latest(SegmentedUnit)->loaded = true;
  EXPECT_EQ(ads->GetFirstReadyKind(), AdKind::None);
  interstitials.Latest(StandardUnit)->loaded = true;
  EXPECT_EQ(ads->GetFirstReadyKind(), AdKind::Interstitial);
  LoadRewardedVideo();
  EXPECT_EQ(ads->GetFirstReadyKind(), AdKind::RewardedVideo);
}

TEST_F(AdsServiceTest, EmptyConstantsLeaveEveryKitUntouched) {
  constants = services::ObscuredConstants();
  auto ads = Make();
  // The rewarded kit is initialised one frame after construction, so without this step a count of
  // zero would prove nothing.
  Step();
  EXPECT_TRUE(interstitials.created.empty());
  EXPECT_EQ(rewarded.initializations, 0);
  EXPECT_FALSE(offerWall.handlers.onConnectSuccess);
  EXPECT_EQ(ads->GetFirstReadyKind(), AdKind::None);
  ads->TrackPurchase("p", "EUR", 1.99);
  EXPECT_TRUE(offerWall.purchases.empty());
}

TEST_F(AdsServiceTest, AnInterstitialThatFailsToLoadIsRetriedEveryTenMinutes) {
  auto ads = Make();
  FakeInterstitial* failing = interstitials.Latest(StandardUnit);
  failing->events.onFailedToLoad();
  EXPECT_TRUE(failing->destroyed);
  EXPECT_FALSE(failing->deleted) << "not inside its own notification";
  EXPECT_FALSE(ads->IsReady(AdKind::Interstitial));
  // 599 seconds stay just under the ten minutes, and the next second completes 600. The failed
  // advert is destroyed at once but deleted later, because its own callback is still running when
  // the failure is reported.
  Step(599.0);
  EXPECT_EQ(interstitials.CountFor(StandardUnit), 1);
  Step(1.0);
  ASSERT_EQ(interstitials.CountFor(StandardUnit), 2);
  EXPECT_TRUE(failing->deleted);
  // A second failure starts a new full wait, so the retry is not limited to one attempt.
  interstitials.Latest(StandardUnit)->events.onFailedToLoad();
  Step(600.0);
  EXPECT_EQ(interstitials.CountFor(StandardUnit), 3);
}

TEST_F(AdsServiceTest, OfferWallAnswersUnavailableWhenOffNotConnectedOrWithoutContent) {
  struct Case {
    const char* name;
    bool enabled;
    bool connected;
  };
  // Each case breaks a single condition: the first is connected but switched off, the second is
  // switched on but not connected.
  for (const Case& c : {Case{"off", false, true}, Case{"not connected", true, false}}) {
    SCOPED_TRACE(c.name);
    constants.Kits().offerWallSwitch = c.enabled ? "on" : "";
    offerWall.connected = c.connected;
    auto ads = Make();
    Outcomes outcomes;
    ads->ShowOfferWall(outcomes.Success(), outcomes.Failure());
    EXPECT_EQ(outcomes.failures, 1) << "during the call";
    EXPECT_TRUE(offerWall.requests.empty());
  }

  offerWall.connected = true;
  constants.Kits().offerWallSwitch = "on";
  auto ads = Make();
  Outcomes empty;
  ads->ShowOfferWall(empty.Success(), empty.Failure());
  ASSERT_EQ(offerWall.requests, std::vector<std::string>{AdsService::OfferWallPlacement});
  EXPECT_EQ(CrashReportMetadata::Get("ad"), "tjw");
  offerWall.handlers.onRequestSuccess(AdsService::OfferWallPlacement, false);
  EXPECT_EQ(empty.failures, 1) << "a request without content ends like a failed one";
  EXPECT_EQ(CrashReportMetadata::Get("ad"), "");
  // A late dismissal finds no pending pair, so the total stays at one.
  offerWall.handlers.onContentDismiss(AdsService::OfferWallPlacement);
  EXPECT_EQ(empty.total(), 1);

  Outcomes shown;
  ads->ShowOfferWall(shown.Success(), shown.Failure());
  offerWall.handlers.onRequestSuccess(AdsService::OfferWallPlacement, true);
  // A single entry also proves that the earlier request without content put nothing on screen.
  EXPECT_EQ(offerWall.shown, std::vector<std::string>{AdsService::OfferWallPlacement});
  offerWall.handlers.onContentDismiss(AdsService::OfferWallPlacement);
  EXPECT_EQ(shown.successes, 1);

  Outcomes failed;
  ads->ShowOfferWall(failed.Success(), failed.Failure());
  offerWall.handlers.onRequestFailure(AdsService::OfferWallPlacement, "no fill");
  EXPECT_EQ(failed.failures, 1);
}

TEST_F(AdsServiceTest, OfferWallGetsTheUserIdOnConnectionAndItsRequestsAreMarkedDone) {
  auto ads = Make();
  EXPECT_TRUE(offerWall.userIds.empty()) << "not connected yet";
  offerWall.handlers.onConnectSuccess();
  EXPECT_EQ(offerWall.userIds, std::vector<std::string>{"user-1"});
  offerWall.handlers.onPurchaseRequest("OfferWall", "req-1", "gems");
  offerWall.handlers.onRewardRequest("OfferWall", "req-2", "ticket", 3);
  // Both kinds of request are completed by their request id, in the order in which they came.
  EXPECT_EQ(offerWall.completed, (std::vector<std::string>{"req-1", "req-2"}));
  EXPECT_TRUE(log.Contains("marked done without being handled"));
  offerWall.handlers.onEarnedCurrency("points", 5);
  EXPECT_EQ(offerWall.alerts, 1);
  ads->TrackPurchase("pack", "EUR", 4.99);
  ASSERT_EQ(offerWall.purchases.size(), 1u);
  // The first nine characters and the ending are compared, which leaves the text form of the price
  // open.
  EXPECT_EQ(offerWall.purchases[0].substr(0, 9), "pack|EUR|");
  EXPECT_TRUE(offerWall.purchases[0].ends_with("|-")) << "no campaign";

  offerWall.connected = true;
  auto connected = Make();
  EXPECT_EQ(offerWall.userIds.back(), "user-1") << "given at once when connected";
}

TEST_F(AdsServiceTest, OutcomesAfterTheServiceIsGoneReachNobody) {
  auto ads = Make();
  FakeInterstitial* shown = interstitials.Latest(StandardUnit);
  shown->loaded = true;
  Outcomes outcomes;
  ads->Show(AdKind::Interstitial, outcomes.Success(), outcomes.Failure());
  auto events = shown->events;  // the kit's copy outlives the wrapper's adverts
  ads.reset();
  // The notification now reaches callbacks whose service is destroyed. They must not run the
  // caller's pair, and the following frame shows that nothing was left queued either.
  events.onPaidImpression();
  Step();
  EXPECT_EQ(outcomes.total(), 0);
}

}  // namespace
