// The slot machine of its layout, on a fixed frame step: plays, the backend's answer, the win and
// loss sequences, the mute switch, leaving and the faults of the scene and of the request.

#include "app/minigames/jackpot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/minigames/minigame_registry.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/stored_settings.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "tests/common/log_capture.h"
#include "ui/built_in_resource_provider.h"
#include "ui/layout_sprites.h"
#include "ui/menu/menu_kinds.h"

namespace {

using app::Jackpot;
using app::JackpotPhase;
using app::MinigameRegistry;

// The real layout, fonts and images are read from the source tree, so a change to that data can
// break these tests. The build has to define the macro.
const std::filesystem::path UiDir = std::filesystem::path(NARRIO_SOURCE_DIR) / "data/ui";

// Builds a machine from the layout in a world that moves only when Frame or Run steps it. Open and
// Spin bring it to the states that the tests start from, and the counters record what the machine
// reports to the outside.
class JackpotTest : public testing::Test {
 protected:
  void SetUp() override {
    // The registry and the input are shared by the whole process, so they are cleared before and
    // after each test.
    MinigameRegistry::Reset();
    platform::Input::Reset();
    // Named after the running test, so tests running side by side do not share a mute setting.
    settingsFile = std::filesystem::path(testing::TempDir()) /
                   (std::string("jackpot-") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat");
    // A file left by an interrupted run would bring its mute setting into this one.
    std::filesystem::remove(settingsFile);
    settings = std::make_unique<platform::StoredSettings>(settingsFile);
  }
  void TearDown() override {
    MinigameRegistry::Reset();
    platform::Input::Reset();
    std::filesystem::remove(settingsFile);
  }

  // Builds the machine from the layout, or from the layout with its node's keys changed.
  Jackpot* Load(const nlohmann::json& keys = nlohmann::json::object()) {
    std::string error;
    EXPECT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(UiDir / "fonts.json", error)) << error;
    // Both sets of kinds are registered before the layout is instantiated, since it creates its
    // components by their kind.
    ui::RegisterLayoutKinds();
    app::RegisterMinigameKinds();
    auto file = platform::ui::LayoutFile::Load(UiDir / "jackpot.json", error);
    EXPECT_TRUE(file) << error;
    if (!file) return nullptr;
    nlohmann::json root = file->Root();
    // Replaces keys of the root's first component, the one that holds the machine's settings. The
    // changed document is parsed again from text and so passes the same checks as a file.
    for (const auto& [key, value] : keys.items()) root["components"][0][key] = value;
    auto changed = platform::ui::LayoutFile::Parse(root.dump(), "jackpot.json", error);
    EXPECT_TRUE(changed) << error;
    platform::GameObject* made = changed->Instantiate(world, nullptr, sprites.Source(), error);
    EXPECT_TRUE(made) << error;
    if (!made) return nullptr;
    Jackpot* machine = made->GetComponent<Jackpot>();
    machine->SetSettings(settings.get());
    // A fixed seed makes the random stops the same in each run.
    machine->SetSeed(7);
    machine->_onSound = [this](const std::string& name) { sounds.push_back(name); };
    return machine;
  }
  void Frame(double dt = 0.05) { world.Step(dt); }
  void Run(double seconds, double dt = 0.05) {
    // The small margin absorbs rounding. Adding 0.05 twelve times may end just below 0.6, and
    // without the margin a thirteenth frame would run.
    for (double t = 0.0; t < seconds - 1e-9; t += dt) Frame(dt);
  }
  // Opens the machine through the registry with a backend that answers when told.
  void Open(Jackpot& machine) {
    MinigameRegistry::StartGame(
        "slot",
        [this](Jackpot::ResultCallback answer, std::function<void()> failed) {
          // The request is only counted and its two callbacks are kept, so the machine waits in
          // Requesting until the test answers. A new request replaces the callbacks of the one
          // before.
          ++requests;
          this->answer = std::move(answer);
          this->failed = std::move(failed);
        },
        [this] { ++results; }, [this] { ++exits; });
    machine.SetAvailable(true);
    Run(0.6);  // the fade-in
  }
  // One play from the tap that starts it to the end of the reels.
  void Spin(Jackpot& machine, int32_t points, const std::string& symbol, double dt = 0.05) {
    machine.OnInput();
    ASSERT_EQ(machine.Phase(), JackpotPhase::Requesting);
    answer(points, symbol);
    // Each tap stops one reel, and no frame is needed between the taps.
    for (int i = 0; i < 3; ++i) machine.OnInput();
    ASSERT_EQ(machine.Phase(), JackpotPhase::ThirdStopped);
    while (machine.Phase() == JackpotPhase::ThirdStopped) Frame(dt);
  }
  // Update has to follow the queued event for the key to count as pressed. The press is then seen
  // by the next Frame, and NoKeys must come after it or later frames would meet the key again.
  static void BackKey() {
    platform::Input::Queue({.type = platform::InputEvent::Type::KeyDown, .key = platform::KeyCode::Escape});
    platform::Input::Update();
  }
  static void NoKeys() {
    platform::Input::Queue({.type = platform::InputEvent::Type::KeyUp, .key = platform::KeyCode::Escape});
    platform::Input::Update();
  }

  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(UiDir)};
  std::filesystem::path settingsFile;
  std::unique_ptr<platform::StoredSettings> settings;
  Jackpot::ResultCallback answer;
  std::function<void()> failed;
  std::vector<std::string> sounds;
  int requests = 0;
  int results = 0;
  int exits = 0;
};

TEST_F(JackpotTest, WakesRegisteredAsSlotAndHiddenAndOpensThroughTheRegistry) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  EXPECT_EQ(MinigameRegistry::GetNames(), std::vector<std::string>{"slot"});
  EXPECT_FALSE(machine->Owner()->ActiveSelf());
  EXPECT_EQ(machine->Reels().size(), 3u);
  // A loss needs neighbours that differ, which takes two symbols at least.
  EXPECT_GE(machine->Reels()[0].SymbolCount(), 2u);
  Open(*machine);
  EXPECT_TRUE(machine->Owner()->ActiveSelf());
  EXPECT_TRUE(machine->Camera()->Owner()->ActiveSelf());
  EXPECT_FALSE(machine->Part("Fade")->ActiveSelf());
  EXPECT_EQ(machine->Phase(), JackpotPhase::Idle);
}

TEST_F(JackpotTest, TapsThatStartNothing) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  // Before any callbacks.
  machine->SetAvailable(true);
  machine->OnInput();
  EXPECT_EQ(machine->Phase(), JackpotPhase::Idle);
  // During the fade-in.
  MinigameRegistry::StartGame("slot", [this](auto, auto) { ++requests; }, [] {}, [] {});
  machine->SetAvailable(true);
  // Half of the time that Open allows for the fade, so the tap below falls in the middle of it.
  Run(0.3);
  machine->OnInput();
  EXPECT_EQ(requests, 0);
  // While no play is available.
  Run(0.3);
  machine->SetAvailable(false);
  EXPECT_TRUE(machine->Part("Machine/Unavailable")->ActiveSelf());
  machine->OnInput();
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(machine->Phase(), JackpotPhase::Idle);
}

TEST_F(JackpotTest, AWinLandsTheNamedSymbolThriceAndCountsThePointsUp) {
  // Names the symbols explicitly, so "star" is index 3 whatever names the layout has.
  Jackpot* machine = Load({{"names", {"cherry", "diamond", "bar", "star", "seven", "bell"}}});
  ASSERT_TRUE(machine);
  Open(*machine);
  Spin(*machine, 120, "star");
  ASSERT_EQ(machine->Phase(), JackpotPhase::Result);
  for (const app::SlotReel& reel : machine->Reels()) {
    EXPECT_EQ(reel.Target(), 3);
    EXPECT_EQ(reel.CentredSymbol(), 3);
  }
  // There is no way out by button until the win has been shown and tapped away.
  EXPECT_FALSE(machine->Part("Machine/ExitBtn")->ActiveSelf());
  // The sequence starts with the next frame's step.
  Run(11.05);
  EXPECT_TRUE(machine->WinPoints()->Owner()->ActiveSelf());
  EXPECT_EQ(machine->WinPoints()->Text(), "0 pts");
  // Half of 120 points gives the 60 expected next, and the full sum is reached within a further
  // 0.7 s.
  Run(1.6);  // halfway through the count
  EXPECT_EQ(machine->WinPoints()->Text(), "60 pts");
  machine->OnInput();  // ignored while the sequence runs
  EXPECT_EQ(machine->Phase(), JackpotPhase::Result);
  Run(0.7);
  EXPECT_EQ(machine->WinPoints()->Text(), "120 pts");
  Run(2.1);
  // The four runs add up to 15.45 s, the length after which the win sequence accepts a tap.
  EXPECT_NEAR(machine->TimeLeft(), 0.0f, 1e-6f);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "coins001"), 2);
  EXPECT_EQ(sounds.back(), "win003");
  machine->OnInput();
  EXPECT_EQ(machine->Phase(), JackpotPhase::Idle);
  EXPECT_EQ(results, 1);
  EXPECT_TRUE(machine->Part("Machine/ExitBtn")->ActiveSelf());
  EXPECT_FALSE(machine->WinPoints()->Owner()->ActiveSelf());
  EXPECT_EQ(requests, 1);
}

TEST_F(JackpotTest, AWinWithAnUnknownOrEmptyNameShowsThreeEqualSymbols) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  Open(*machine);
  for (const char* name : {"", "no such symbol"}) {
    SCOPED_TRACE(name);
    Spin(*machine, 5, name);
    // Which symbol comes up is left open; only the equality of the three reels is checked.
    const int32_t first = machine->Reels()[0].Target();
    for (const app::SlotReel& reel : machine->Reels()) EXPECT_EQ(reel.Target(), first);
    // Just above the 15.45 s of the win sequence, so the tap after it is accepted.
    Run(15.5);
    machine->OnInput();
    ASSERT_EQ(machine->Phase(), JackpotPhase::Idle);
  }
}

TEST_F(JackpotTest, LossesNeverRepeatANeighbourOverAThousandSeededPlays) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  Open(*machine);
  for (int play = 0; play < 1000; ++play) {
    // Long frames of 0.5 s keep a thousand plays quick.
    Spin(*machine, 0, "", 0.5);
    const auto& reels = machine->Reels();
    // Only neighbours are compared. The first and the third reel may show the same symbol in a
    // loss.
    ASSERT_NE(reels[0].Target(), reels[1].Target()) << play;
    ASSERT_NE(reels[1].Target(), reels[2].Target()) << play;
    Run(3.0, 0.5);
    machine->OnInput();
    ASSERT_EQ(machine->Phase(), JackpotPhase::Idle) << play;
  }
  EXPECT_EQ(results, 1000);
}

TEST_F(JackpotTest, ALossTurnsTheLabelInAndTheNextTapEndsThePlay) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  Open(*machine);
  Spin(*machine, 0, "");
  EXPECT_EQ(machine->Phase(), JackpotPhase::Result);
  // The label appears with the first step after the reels have ended, not in the same frame.
  Frame();
  EXPECT_TRUE(machine->Part("Machine/Lose")->ActiveSelf());
  machine->OnInput();  // the label still turns
  EXPECT_EQ(results, 0);
  Run(3.0);
  machine->OnInput();
  EXPECT_EQ(results, 1);
  EXPECT_FALSE(machine->Part("Machine/Lose")->ActiveSelf());
}

TEST_F(JackpotTest, MutingIsStoredAtOnceAndTheNextOpeningIsMuted) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  Open(*machine);
  machine->OnMute();
  platform::StoredSettings reread(settingsFile);
  // The default of -1 tells a missing entry from a stored 0.
  EXPECT_EQ(reread.GetInt("jackpot.mute", -1), 1);
  machine->OnExit();
  // Leaving takes a fade as well, and the exit is reported at its end.
  Run(0.6);
  EXPECT_EQ(exits, 1);
  Open(*machine);
  EXPECT_FALSE(machine->Part("Machine/MuteBtn")->ActiveSelf());
  EXPECT_TRUE(machine->Part("Machine/UnmuteBtn")->ActiveSelf());
  // Removes whatever was heard earlier, so only the tap of the muted play counts.
  sounds.clear();
  machine->OnInput();  // a play starts, silently
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(sounds.empty());
  machine->OnUnmute();
  EXPECT_EQ(platform::StoredSettings(settingsFile).GetInt("jackpot.mute", -1), 0);
}

TEST_F(JackpotTest, TheBackKeyDuringASpinClosesWithTheFadeAndReportsNoResult) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  Open(*machine);
  machine->OnInput();
  answer(50, "");
  ASSERT_EQ(machine->Phase(), JackpotPhase::Spinning);
  BackKey();
  // The key starts the fade in this frame; the exit callback has to wait until the fade is over.
  Frame();
  NoKeys();
  EXPECT_TRUE(machine->Part("Fade")->ActiveSelf());
  EXPECT_EQ(exits, 0);
  Run(0.6);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(results, 0);
  EXPECT_FALSE(machine->Owner()->ActiveSelf());
  EXPECT_FALSE(machine->Camera()->Owner()->ActiveSelf());
  EXPECT_FALSE(MinigameRegistry::IsPlaying());
  // The play's phase stays for the next opening.
  Open(*machine);
  // Closing does not reset the machine, so the reopened play goes on where it was left, and no
  // result was reported for it.
  EXPECT_EQ(machine->Phase(), JackpotPhase::Spinning);
}

TEST_F(JackpotTest, AFailedRequestReturnsToIdleAndALateAnswerIsDropped) {
  Jackpot* machine = Load();
  ASSERT_TRUE(machine);
  Open(*machine);
  machine->OnInput();
  ASSERT_EQ(machine->Phase(), JackpotPhase::Requesting);
  EXPECT_FALSE(machine->Part("Machine/ExitBtn")->ActiveSelf());
  // Copied now, because the next request overwrites the stored callback.
  Jackpot::ResultCallback late = answer;
  failed();
  EXPECT_EQ(machine->Phase(), JackpotPhase::Idle);
  EXPECT_TRUE(machine->Part("Machine/ExitBtn")->ActiveSelf());
  EXPECT_TRUE(machine->Part("Machine/Available")->ActiveSelf());
  late(100, "");
  EXPECT_EQ(machine->Phase(), JackpotPhase::Idle);
  EXPECT_EQ(results, 0);
  // The next play's answer counts, the old one still not.
  machine->OnInput();
  // The machine is waiting for an answer again, so the phase alone cannot reject this one. An
  // answer has to be matched to its own request.
  late(100, "");
  EXPECT_EQ(machine->Phase(), JackpotPhase::Requesting);
  answer(0, "");
  EXPECT_EQ(machine->Phase(), JackpotPhase::Spinning);
}

TEST_F(JackpotTest, AMachineWithOneSymbolStaysUnavailable) {
  // Created before the machine loads, since the message is logged during loading.
  testing_support::LogCapture log;
  Jackpot* machine = Load({{"symbols", {"images/button.png"}}});
  ASSERT_TRUE(machine);
  EXPECT_FALSE(machine->Usable());
  EXPECT_TRUE(log.Contains("at least two symbols"));
  Open(*machine);
  // Open asked for an available machine, but a machine that is not usable ignores that.
  EXPECT_FALSE(machine->Available());
  machine->OnInput();
  EXPECT_EQ(requests, 0);
}

TEST(SlotReelTest, PositionKeepsTheFractionAndARollSettlesAt1_2sAndEndsAt1_6s) {
  platform::World world;
  platform::GameObject* strip = world.CreateObject("reel");
  auto* rect = strip->AddComponent<platform::ui::RectTransform>();
  rect->SetSizeDelta({100.0f, 300.0f});
  platform::Sprite symbol;
  symbol.rect = {0.0f, 0.0f, 50.0f, 50.0f};
  app::SlotReel reel(rect, {symbol, symbol, symbol, symbol});
  struct Case {
    float set;
    float got;
  };
  // Whole turns are dropped: 1.25 becomes 0.25, and -0.25 wraps round to 0.75 instead of staying
  // negative.
  for (const Case& c : {Case{1.25f, 0.25f}, Case{-0.25f, 0.75f}, Case{3.0f, 0.0f}, Case{0.5f, 0.5f}}) {
    reel.SetPosition(c.set);
    EXPECT_NEAR(reel.Position(), c.got, 1e-6f) << c.set;
  }
  int settled = 0;
  // One full turn is 1, so symbol 2 of 4 rests at 2 / 4 = 0.5.
  reel.RollTo(2, [&] { ++settled; });
  EXPECT_EQ(reel.Target(), 2);
  float elapsed = 0.0f;
  float settledAt = -1.0f;
  // The limit of 5 s ends the loop if the reel should never stop.
  while (reel.IsRolling() && elapsed < 5.0f) {
    reel.Advance(0.01f);
    elapsed += 0.01f;
    // Keeps only the first moment, as the counter stays above zero afterwards.
    if (settled && settledAt < 0.0f) settledAt = elapsed;
  }
  // The tolerance is one step of 0.01 s plus rounding.
  EXPECT_NEAR(settledAt, 1.2f, 0.011f);
  EXPECT_NEAR(elapsed, 1.6f, 0.011f);
  // The elastic curve ends a hair off 1.
  EXPECT_NEAR(reel.Position(), 0.5f, 2e-3f);
  EXPECT_EQ(reel.CentredSymbol(), 2);
  EXPECT_NEAR(reel.Highlight(), 1.0f, 1e-4f);
  // The centred symbol is scaled to 70 % of the reel's width; the others too, without highlight.
  const auto& images = reel.Images();
  // 100 * 0.7 / 50 gives a scale of 1.4, so the 50 wide symbol is drawn 70 wide.
  EXPECT_NEAR(images[2]->Owner()->Local().scale.x, 100.0f * 0.7f / 50.0f, 1e-3f);
}

}  // namespace
