// The menu's minigame against the loopback backend: availability at start, a play's answer, the
// cool-down that follows it, and a refused start that lets the game wait for a tap again.

#include "app/minigame_wiring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/minigames/minigame_registry.h"
#include "platform/application.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "tests/common/loopback_service.h"
#include "tests/common/log_capture.h"
#include "tests/common/pump_world.h"
#include "tools/loopback_backend.h"

namespace {

using namespace backend::client;

using testing_support::FixedDevice;
using testing_support::LoopbackConstants;

// Records what it is told; plays when the test says so.
class ScriptedGame : public app::Minigame {
 public:
  std::string Name() const override { return "slot"; }
  // Keeps the three callbacks instead of playing, so the test decides when a start is asked for, a
  // result comes in or the player leaves. They stay empty until StartGame is called, and a second
  // call replaces them.
  void StartGame(RequestStart request, std::function<void()> result, std::function<void()> exit) override {
    requestStart = std::move(request);
    onResult = std::move(result);
    onExit = std::move(exit);
  }
  void Exit() override {}
  void SetAvailable(bool value) override { available = value; }
  void SetPoints(int32_t) override {}

  RequestStart requestStart;
  std::function<void()> onResult;
  std::function<void()> onExit;
  // Empty until SetAvailable is called, which lets a test tell a game that was never told apart
  // from one that was told false.
  std::optional<bool> available;
};

tools::LoopbackBackend::Options ServerOptions() {
  tools::LoopbackBackend::Options options;
  options.dramaDir = NARRIO_SHOP_DRAMA_DIR;
  return options;
}

class MinigameWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's files. The
    // removal below clears what an earlier run with the same id may have left.
    folder = std::filesystem::temp_directory_path() / ("narrio-minigame-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    platform::Application::Configure({folder / "data", folder / "cache"});
    app::MinigameRegistry::Reset();
    world = std::make_unique<platform::World>();
    // The world owns the game; this pointer is good until the world is reset in TearDown.
    game = world->CreateObject("slot")->AddComponent<ScriptedGame>();
    app::MinigameRegistry::Register(*game);
    // Start answers 0 on failure. GoogleTest runs TearDown even then, and TearDown steps the
    // world, so the world has to be made before this check.
    ASSERT_NE(server.Start(), 0) << server.LastError();
    service = testing_support::MakeLoopbackService(constants, device, "user-77bc", "pass-19ee");
    menu = std::make_unique<app::MainMenuController>(nullptr);
  }
  void TearDown() override {
    // The wiring goes first because its host holds plain pointers to the menu and the service, and
    // its status callback writes into this fixture.
    wiring.reset();
    menu.reset();
    // The registry was handed the game by reference, so it is emptied before the world that owns
    // the game goes.
    app::MinigameRegistry::Reset();
    world->Step(0.0);
    service.reset();
    world.reset();
    platform::WebRequest::CloseIdleConnections();
    server.Stop();
    std::filesystem::remove_all(folder);
  }

  // Callers assert the result, so a wait that ends without its condition fails the test.
  bool Pump(const std::function<bool()>& done) { return testing_support::PumpWorld(*world, done); }

  void Login() {
    const testing_support::LoginOutcome outcome = testing_support::LoginOnLoopback(*service, *world);
    ASSERT_TRUE(outcome.answered);
    ASSERT_EQ(outcome.error, "");
    ASSERT_TRUE(outcome.status);
  }

  // Leaves `wiring` null when the login names no registered game. A second call replaces the
  // wiring of the first.
  void Install(const LoginData& login) {
    app::MinigameWiring::Host host;
    host.backend = service.get();
    host.menu = menu.get();
    host.updateStatus = [this](const std::optional<UserStatusInfo>& status) {
      // A missing status leaves `points` as it was, so -1 still means that no balance has been
      // shown.
      if (status) points = status->point;
    };
    wiring = app::MinigameWiring::Install(std::move(host), login);
  }

  static LoginData Slot(bool available, int64_t availableAt) {
    LoginData login;
    login.minigameName = "slot";
    login.minigameBadge = 1;
    login.minigameAvailable = available;
    // The login carries the time in 32 bits. The furthest case adds 86400 * 400 = 34,560,000
    // seconds to the clock, which fits as long as the clock reads no more than 2,112,923,647.
    login.minigameAvailableAt = static_cast<int32_t>(availableAt);
    return login;
  }

  std::filesystem::path folder;
  tools::LoopbackBackend server{ServerOptions()};
  // Built from the server, so it must stay declared after it.
  LoopbackConstants constants{server};
  FixedDevice device;
  std::unique_ptr<platform::World> world;
  testing_support::LogCapture log;
  std::unique_ptr<BackendService> service;
  std::unique_ptr<app::MainMenuController> menu;
  std::shared_ptr<app::MinigameWiring> wiring;
  ScriptedGame* game = nullptr;
  int32_t points = -1;
};

TEST_F(MinigameWiringTest, OnlyARegisteredGameNamedByTheLoginIsWired) {
  LoginData other = Slot(true, 0);
  other.minigameName = "cards";
  Install(other);
  EXPECT_FALSE(wiring);
  // This asks whether the optional is empty, not whether it holds false: a game that the login
  // does not name must not be told anything.
  EXPECT_FALSE(game->available);
  Install(Slot(true, 0));
  ASSERT_TRUE(wiring);
  EXPECT_EQ(game->available, std::optional<bool>(true));
  EXPECT_EQ(menu->MinigameBadge(), 1);
}

TEST_F(MinigameWiringTest, AvailabilityDueInThePastIsSwitchedOnAtOnce) {
  struct Case {
    const char* name;
    int64_t availableAt;
    bool availableNow;
  };
  // Read once for all the cases. The 30 seconds of the past case leave room for a clock read on
  // either side of a second's change.
  const int64_t now = app::MainMenuController::UnixNow();
  for (const Case& c : {Case{"past", now - 30, true}, Case{"unknown", 0, false}, Case{"far off", now + 86400 * 400, false}}) {
    SCOPED_TRACE(c.name);
    // Without this the value from the case before could satisfy the check.
    game->available.reset();
    // The login says the game is not available in all three cases, so only the time can switch it
    // on. A time of 0 lies in the past as a number but counts as unknown and leaves the game off.
    Install(Slot(false, c.availableAt));
    EXPECT_EQ(game->available, std::optional<bool>(c.availableNow));
  }
}

TEST_F(MinigameWiringTest, APlayIsAnsweredThenTheCoolDownSwitchesTheGameOffAndARefusedStartLetsItWait) {
  Login();
  Install(Slot(true, 0));
  ASSERT_TRUE(wiring);
  // Opening reaches StartGame, which fills in `requestStart`; the check below would fail on a
  // wiring that only showed the menu.
  wiring->Open();
  ASSERT_TRUE(game->requestStart);
  std::optional<int32_t> won;
  int failures = 0;
  game->requestStart([&](int32_t p, const std::string&) { won = p; }, [&] { ++failures; });
  ASSERT_TRUE(Pump([&] { return won.has_value(); }));
  EXPECT_GE(*won, 0);
  EXPECT_EQ(wiring->AdBonusMultiplier(), 2);
  // The loopback cools down for a minute: the result switches the game off; with no advert
  // ready the play's status is shown straight away.
  game->onResult();
  EXPECT_EQ(game->available, std::optional<bool>(false));
  // `points` starts at -1 and the prize is at least 0, so this also proves that a status arrived
  // after the result.
  EXPECT_GE(points, *won);
  // A second play within the cool-down is refused.
  won.reset();
  game->requestStart([&](int32_t p, const std::string&) { won = p; }, [&] { ++failures; });
  ASSERT_TRUE(Pump([&] { return failures > 0; }));
  EXPECT_FALSE(won);
  // Leaving after a refused start must still work, as the game is then waiting for a tap and not
  // playing.
  game->onExit();
}

}  // namespace
