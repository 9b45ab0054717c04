// The menu's advert actions against the loopback backend and scripted advert kits: every road of
// the offer wall and of the advert bonus ends with the story running again, the busy indicator
// hidden and the right message shown.

#include "app/ad_actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/game_object.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "services/obscured_constants.h"
#include "tests/common/loopback_service.h"
#include "tests/common/log_capture.h"
#include "tests/common/pump_world.h"
#include "tests/services/service_fakes.h"
#include "tools/loopback_backend.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"
#include "ui/layout_sprites.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/menu_ui.h"

namespace {

using namespace backend::client;
using platform::GameObject;
using ui::menu::LoadingUI;

const std::filesystem::path UiDir = std::filesystem::path(NARRIO_SOURCE_DIR) / "data/ui";
// SetUp configures this unit and CurrentAdvert looks it up in the fake kit, so both must use the
// same text.
constexpr const char* StandardUnit = "unit-standard";

using testing_support::FixedDevice;
using testing_support::LoopbackConstants;

// The story as the actions see it: its per-frame work and its pause.
struct FakeStory {
  bool active = true;
  bool paused = false;
  // Counts calls that ask for a pause, not resumes, so a test can tell that the story was paused
  // and released again.
  int pauses = 0;
};

tools::LoopbackBackend::Options ServerOptions() {
  tools::LoopbackBackend::Options options;
  options.dramaDir = NARRIO_SHOP_DRAMA_DIR;
  return options;
}

// Wires the advert actions to a real menu, a loopback backend and fake advert kits, with `story`
// in place of the engine. SetUp builds the screens, logs in and sets the message texts; each test
// then calls Install, acts on the menu and, where an advert or the wall comes up, plays its side
// by firing the fakes' events. Pump runs the world until a condition holds, here that the busy
// indicator is gone, and ExpectSettled checks the common end state.
class AdActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time in separate folders;
    // remove_all clears what an earlier process with the same id left.
    folder = std::filesystem::temp_directory_path() / ("narrio-ads-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    platform::Application::Configure({folder / "data", folder / "cache"});
    LoadingUI::ResetFlags();
    std::string error;
    ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(UiDir / "fonts.json", error)) << error;
    ui::RegisterLayoutKinds();
    // The order matters: LoadingRoot takes roots[0] and MenuRoot roots[1].
    for (const char* file : {"loading.json", "menu.json"}) {
      auto layout = platform::ui::LayoutFile::Load(UiDir / file, error);
      ASSERT_TRUE(layout) << error;
      roots.push_back(layout->Instantiate(world, nullptr, sprites.Source(), error));
      ASSERT_TRUE(roots.back()) << error;
    }
    world.Step(1.0 / 30.0);
    LoadingUI::SetScreenVisible(false);
    ASSERT_NE(server.Start(), 0) << server.LastError();
    service = testing_support::MakeLoopbackService(constants, device, "user-5a1d", "pass-07c3");
    adConstants.Kits().interstitialSwitch = "on";
    adConstants.Kits().interstitialUnitId = StandardUnit;
    adConstants.Kits().offerWallSwitch = "on";
    ads = std::make_unique<services::AdsService>(
        adConstants, services::AdsService::Kits{&interstitials, nullptr, &offerWall}, "user-5a1d");
    menu = std::make_unique<app::MainMenuController>(nullptr);
    ASSERT_TRUE(menu->Dialogs());
    Login();
    ui::I18nText::Reset();
    // Each message has its own text, so the tests can tell from the text alone which one came up.
    // {0} takes the points: an offer of 3 reads "Watch a video for 3 points?".
    ui::I18nText::SetI18N({{"NO_AD_ERROR", std::string("No video right now")},
                           {"GET_ADBONUS_POINT", std::string("Watch a video for {0} points?")},
                           {"POINT_GET_COMPLETE", std::string("You got {0} points")},
                           {"NETWORK_DEFAULT_ERROR", std::string("Network trouble")}});
  }
  // Controllers go before the screens they use, and the service before its server. This also runs
  // when an assertion in SetUp failed, so `menu`, `ads` or a root may be null here.
  void TearDown() override {
    menu.reset();
    ads.reset();
    for (GameObject* root : roots) {
      if (root) root->Destroy();
    }
    world.Step(0.0);
    service.reset();
    platform::WebRequest::CloseIdleConnections();
    server.Stop();
    ui::I18nText::Reset();
    LoadingUI::ResetFlags();
    std::filesystem::remove_all(folder);
  }

  bool Pump(const std::function<bool()>& done) { return testing_support::PumpWorld(world, done); }

  // Keeps the status the backend gave at login as `loginStatus`, the baseline from which the bonus
  // test derives the points shown before an advert.
  void Login() {
    const testing_support::LoginOutcome outcome = testing_support::LoginOnLoopback(*service, world);
    ASSERT_TRUE(outcome.answered);
    ASSERT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.status);
    loginStatus = *outcome.status;
  }

  // Builds a fresh host on each call, so a test can call it again to rewire the menu. The
  // callbacks of every host write to the same `story` and counter.
  void Install(int32_t adBonusPoints) {
    app::AdActionsHost host;
    host.backend = service.get();
    host.menu = menu.get();
    host.ads = ads.get();
    // Counts the update and then passes it to the real menu together with `onDone`, so the
    // action's next step still waits for the menu.
    host.updateStatus = [this](const std::optional<UserStatusInfo>& status, std::function<void()> onDone) {
      ++statusUpdates;
      menu->UpdateUserStatus(status, std::move(onDone));
    };
    host.setEngineActive = [this](bool active) { story.active = active; };
    host.setEnginePaused = [this](bool paused) {
      story.paused = paused;
      story.pauses += paused;
    };
    host.enginePaused = [this] { return story.paused; };
    app::InstallAdActions(std::move(host), adBonusPoints);
  }

  GameObject* MenuRoot() const { return roots[1]; }
  GameObject* LoadingRoot() const { return roots[0]; }
  static void Press(GameObject* root, const char* path) {
    GameObject* object = platform::ui::FindByPath(root, path);
    ASSERT_TRUE(object) << path;
    object->GetComponent<platform::ui::Button>()->Press();
  }
  void TapVideo() {
    GameObject* button = menu->Menu()->VideoButton()->Owner();
    ASSERT_TRUE(button->ActiveSelf());
    button->GetComponent<platform::ui::Button>()->Press();
  }
  bool ConfirmShown() const { return menu->Dialogs()->Confirm()->Owner()->ActiveInHierarchy(); }
  // The menu's message dialog text, when it shows.
  std::optional<std::string> MenuMessage() const {
    auto* view = menu->Dialogs()->MessageView();
    if (!view->Owner()->ActiveInHierarchy()) return std::nullopt;
    return view->MessageLabel()->Text();
  }
  std::optional<std::string> LoadingMessage() const {
    auto* modal = LoadingUI::Instance()->Modal();
    if (!modal->HasModals()) return std::nullopt;
    return modal->MessageView()->MessageLabel()->Text();
  }
  // The advert the wrapper would show now (a shown one is replaced by a fresh one).
  services_test::FakeInterstitial* CurrentAdvert() const { return interstitials.Latest(StandardUnit); }
  // Nothing left waiting: the story runs, nothing is busy and no dialog is up.
  void ExpectSettled() const {
    EXPECT_TRUE(story.active);
    EXPECT_FALSE(story.paused);
    EXPECT_FALSE(LoadingUI::HudShown());
    EXPECT_FALSE(menu->Dialogs()->HasModals());
    EXPECT_FALSE(LoadingUI::Instance()->Modal()->HasModals());
  }

  std::filesystem::path folder;
  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(UiDir)};
  std::vector<GameObject*> roots;
  tools::LoopbackBackend server{ServerOptions()};
  LoopbackConstants constants{server};
  FixedDevice device;
  testing_support::LogCapture log;
  std::unique_ptr<BackendService> service;
  services::ObscuredConstants adConstants;
  services_test::FakeInterstitialKit interstitials;
  services_test::FakeOfferWallKit offerWall;
  std::unique_ptr<services::AdsService> ads;
  std::unique_ptr<app::MainMenuController> menu;
  UserStatusInfo loginStatus;
  FakeStory story;
  int statusUpdates = 0;
};

// Runs each road of the bonus: tap, question, answer, advert event, backend answer, message. A
// road that ends early skips the later steps, and the flags in Case say which. The pause begins
// with the question, so only the case without a ready advert expects none.
TEST_F(AdActionsTest, EveryAdvertBonusRoadGivesTheStoryBackAfterItsMessage) {
  enum class Answer { Status, NoStatus, Failure };
  struct Case {
    const char* name;
    bool advertReady;
    bool confirmed;
    bool watched;
    Answer answer;
    int32_t pointsGained;  // by the bonus's status over the one shown before
    std::optional<std::string> menuMessage;
    std::optional<std::string> errorMessage;  // the app-wide error dialog
    int pauses;
    int statusUpdates;
  };
  const Case cases[] = {
      {"no advert ready", false, false, false, Answer::Status, 0, "No video right now", std::nullopt, 0, 0},
      {"declined", true, false, false, Answer::Status, 0, std::nullopt, std::nullopt, 1, 0},
      {"watched, points gained", true, true, true, Answer::Status, 5, "You got 5 points", std::nullopt, 1, 1},
      {"watched, nothing gained", true, true, true, Answer::Status, 0, std::nullopt, std::nullopt, 1, 1},
      // The backend is asked for the true status before anything is shown.
      {"watched, an answer without a status", true, true, true, Answer::NoStatus, 5, "You got 5 points", std::nullopt, 1, 1},
      {"watched, the backend refuses", true, true, true, Answer::Failure, 0, std::nullopt, std::nullopt, 1, 0},
      {"advert failed", true, true, false, Answer::Status, 0, std::nullopt, "Network trouble", 1, 0},
  };
  Install(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    story = {};
    statusUpdates = 0;
    UserStatusInfo before = loginStatus;
    // Showing the menu fewer points than the backend holds makes the gain: with a login balance of
    // P the menu starts at P - 5, the true status brings P, and the message says 5, not the 3
    // offered in the question.
    before.point -= c.pointsGained;
    menu->UpdateUserStatus(before, nullptr);
    menu->Menu()->SetVideoTimer(0);
    // Held from before the tap, because CurrentAdvert gives the replacement once this one has been
    // shown, while the count and events used below belong to this one.
    services_test::FakeInterstitial* advert = CurrentAdvert();
    advert->loaded = c.advertReady;

    TapVideo();
    if (c.advertReady) {
      ASSERT_TRUE(ConfirmShown());
      EXPECT_EQ(menu->Dialogs()->Confirm()->MessageLabel()->Text(), "Watch a video for 3 points?");
      EXPECT_TRUE(story.paused);
      Press(MenuRoot(), c.confirmed ? "Modal/Confirm/Yes" : "Modal/Confirm/No");
    }
    if (c.confirmed) {
      EXPECT_EQ(advert->shows, 1);
      EXPECT_TRUE(LoadingUI::HudShown());
      EXPECT_FALSE(story.active);
      EXPECT_TRUE(story.paused);
      // Set only now, with the login past, so that the request following the advert's event meets
      // the fault or the omission.
      if (c.answer == Answer::Failure) server.SetFault(tools::LoopbackBackend::Fault::ServerError);
      if (c.answer == Answer::NoStatus) server.SetOmit("050001");
      // A paid impression counts as watched. Closing without one is the failed advert, which ends
      // in the network message and no status update.
      if (c.watched) {
        advert->events.onPaidImpression();
      } else {
        advert->events.onClosed();
      }
      ASSERT_TRUE(Pump([] { return !LoadingUI::HudShown(); }));
      // A few more frames after the indicator is gone give a late or unwanted message time to show
      // up before the checks.
      testing_support::SettleWorld(world, 3);
      EXPECT_TRUE(story.active);
    } else {
      EXPECT_EQ(advert->shows, 0);
    }
    EXPECT_EQ(MenuMessage(), c.menuMessage);
    EXPECT_EQ(LoadingMessage(), c.errorMessage);
    EXPECT_EQ(statusUpdates, c.statusUpdates);
    EXPECT_EQ(story.pauses, c.pauses);
    // The story waits for the message's answer when one came up after the pause.
    if (c.pauses > 0 && (c.menuMessage || c.errorMessage)) {
      EXPECT_TRUE(story.paused);
    }
    if (c.menuMessage) Press(MenuRoot(), "Modal/Message/OK");
    if (c.errorMessage) Press(LoadingRoot(), "Modal/Message/OK");
    ExpectSettled();
  }
  EXPECT_TRUE(log.Contains("video reward"));
}

// Plays the kit's side of the offer wall: request, content or none, dismissal. A status update is
// expected only after a dismissal whose status request succeeds. The wall stops the story through
// `active` and not through the pause, hence no pauses in any case.
TEST_F(AdActionsTest, EveryOfferWallRoadGivesTheStoryBack) {
  struct Case {
    const char* name;
    bool connected;
    bool hasContent;
    bool statusFails;
    int statusUpdates;
  };
  const Case cases[] = {
      {"closed", true, true, false, 1},
      {"closed, the status request fails", true, true, true, 0},
      {"nothing to show", true, false, false, 0},
      {"not connected", false, false, false, 0},
  };
  Install(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    story = {};
    statusUpdates = 0;
    offerWall.connected = c.connected;
    // The fake kit lives through all cases and keeps its records, so they are emptied before each.
    offerWall.requests.clear();
    offerWall.shown.clear();
    ASSERT_TRUE(menu->onEarnPoints);
    menu->onEarnPoints();
    if (c.connected) {
      EXPECT_FALSE(story.active);
      EXPECT_TRUE(LoadingUI::HudShown());
      ASSERT_EQ(offerWall.requests, std::vector<std::string>{"OfferWall"});
      if (c.statusFails) server.SetFault(tools::LoopbackBackend::Fault::ServerError);
      offerWall.handlers.onRequestSuccess("OfferWall", c.hasContent);
      if (c.hasContent) {
        EXPECT_EQ(offerWall.shown, std::vector<std::string>{"OfferWall"});
        EXPECT_FALSE(story.active);
        offerWall.handlers.onContentDismiss("OfferWall");
      }
    }
    // Checked before pumping: the story runs again as soon as the wall is gone, without waiting
    // for the backend.
    EXPECT_TRUE(story.active);
    ASSERT_TRUE(Pump([] { return !LoadingUI::HudShown(); }));
    testing_support::SettleWorld(world, 3);
    EXPECT_EQ(statusUpdates, c.statusUpdates);
    EXPECT_EQ(story.pauses, 0);
    ExpectSettled();
  }
}

TEST_F(AdActionsTest, ATapWhileADialogHoldsTheStoryDoesNothing) {
  Install(3);
  menu->Menu()->SetVideoTimer(0);
  // With an advert ready, the lack of one cannot be the reason that the tap shows nothing.
  CurrentAdvert()->loaded = true;
  // Set directly and not through the host, so `pauses` stays 0 unless the action pauses by itself.
  story.paused = true;
  TapVideo();
  testing_support::SettleWorld(world, 3);
  EXPECT_FALSE(menu->Dialogs()->HasModals());
  EXPECT_EQ(CurrentAdvert()->shows, 0);
  EXPECT_EQ(story.pauses, 0);
  EXPECT_TRUE(story.paused);
  EXPECT_TRUE(story.active);
}

TEST_F(AdActionsTest, TheVideoButtonComesOnlyWithABonus) {
  for (const auto& [points, shown] : {std::pair{0, false}, std::pair{-4, false}, std::pair{1, true}}) {
    SCOPED_TRACE(points);
    // Both are put back first, so the checks see what this Install did and not what an earlier row
    // left. The button needs a positive bonus (0 and -4 keep it hidden, 1 shows it), while the
    // offer wall action is installed each time.
    menu->Menu()->VideoButton()->SetVisible(false);
    menu->onEarnPoints = nullptr;
    Install(points);
    EXPECT_EQ(menu->Menu()->VideoButton()->Owner()->ActiveSelf(), shown);
    EXPECT_TRUE(menu->onEarnPoints);
  }
}

// The advert's callbacks come from the first Install, and the second one replaces the menu's
// actions while they are pending. They must still hide the indicator, bring back the story and
// leave no dialog.
TEST_F(AdActionsTest, AnAdvertThatOutlivesItsActionsStillGivesTheStoryBack) {
  Install(3);
  menu->Menu()->SetVideoTimer(0);
  services_test::FakeInterstitial* advert = CurrentAdvert();
  advert->loaded = true;
  TapVideo();
  Press(MenuRoot(), "Modal/Confirm/Yes");
  // A new start sequence wires the menu again while the advert shows.
  Install(3);
  advert->events.onPaidImpression();
  ASSERT_TRUE(Pump([] { return !LoadingUI::HudShown(); }));
  testing_support::SettleWorld(world, 3);
  ExpectSettled();
}

}  // namespace
