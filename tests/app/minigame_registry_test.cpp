/*
 * Checks how the minigame registry routes calls to games by name and tracks the one being played.
 * Scripted games live as components in a test world, are registered by reference and write down
 * what reaches them. The registry is static and shared by all tests here, so the fixture resets it
 * before and after each one. Points are kept for a game opened later, availability is not, and the
 * playing state ends through either the game's own exit callback or the registry's Exit.
 */
#include "app/minigames/minigame_registry.h"

#include <gtest/gtest.h>

#include "platform/world.h"
#include "tests/common/log_capture.h"

namespace {

using app::Minigame;
using app::MinigameRegistry;

// Records what the registry asks of it; closes itself only when told to.
class ScriptedGame : public Minigame {
 public:
  explicit ScriptedGame(std::string name) : _name(std::move(name)) {}
  std::string Name() const override { return _name; }
  // Keeps the callbacks instead of running them, so a test decides when the game reports its exit
  // by calling onExit.
  void StartGame(RequestStart request, std::function<void()> result, std::function<void()> exit) override {
    calls.push_back("start");
    requestStart = std::move(request);
    onResult = std::move(result);
    onExit = std::move(exit);
  }
  void Exit() override { calls.push_back("exit"); }
  void SetAvailable(bool available) override { calls.push_back(available ? "available" : "unavailable"); }
  void SetPoints(int32_t points) override { calls.push_back("points " + std::to_string(points)); }

  std::vector<std::string> calls;
  RequestStart requestStart;
  std::function<void()> onResult;
  std::function<void()> onExit;

 private:
  std::string _name;
};

class MinigameRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { MinigameRegistry::Reset(); }
  void TearDown() override { MinigameRegistry::Reset(); }
  // The world's object owns the component; the returned pointer is valid until that object or
  // component is destroyed.
  ScriptedGame* Add(const std::string& name) {
    return world.CreateObject(name)->AddComponent<ScriptedGame>(name);
  }
  platform::World world;
  testing_support::LogCapture log;
};

TEST_F(MinigameRegistryTest, TheFirstRegistrationWinsAndTheKeptPointsReachAGameOpenedLater) {
  ScriptedGame* first = Add("slot");
  ScriptedGame* second = Add("slot");
  MinigameRegistry::Register(*first);
  MinigameRegistry::Register(*second);
  EXPECT_TRUE(log.Contains("Error: minigame slot is already registered at Minigames"));
  EXPECT_EQ(MinigameRegistry::GetNames(), std::vector<std::string>{"slot"});

  MinigameRegistry::SetPoints(250);
  MinigameRegistry::SetAvailable(true);
  // The first game was already registered and has heard both calls above. Clearing them leaves
  // just what StartGame causes: the start, then the kept 250 points.
  first->calls.clear();
  MinigameRegistry::StartGame("slot", {}, {}, {});
  EXPECT_EQ(first->calls, (std::vector<std::string>{"start", "points 250"}));
  EXPECT_TRUE(second->calls.empty());
  EXPECT_TRUE(MinigameRegistry::IsPlaying());
}

TEST_F(MinigameRegistryTest, AvailabilityIsNotKeptForLaterGames) {
  ScriptedGame* early = Add("a");
  MinigameRegistry::Register(*early);
  MinigameRegistry::SetAvailable(false);
  ScriptedGame* late = Add("b");
  MinigameRegistry::Register(*late);
  EXPECT_EQ(early->calls, std::vector<std::string>{"unavailable"});
  // Neither registering nor the earlier SetAvailable(false) reaches the late game, so a caller has
  // to announce availability again after adding games.
  EXPECT_TRUE(late->calls.empty());
}

TEST_F(MinigameRegistryTest, UnknownOrEmptyNamesCallNothing) {
  ScriptedGame* game = Add("slot");
  MinigameRegistry::Register(*game);
  int called = 0;
  for (const std::string name : {"", "wheel"}) {
    MinigameRegistry::StartGame(name, [&](Minigame::ResultCallback, std::function<void()>) { ++called; }, [&] { ++called; },
                                [&] { ++called; });
  }
  EXPECT_EQ(called, 0);
  EXPECT_TRUE(game->calls.empty());
  EXPECT_FALSE(MinigameRegistry::IsPlaying());
}

TEST_F(MinigameRegistryTest, TheGamesOwnExitClearsTheCurrentGameBeforeTheCallersExit) {
  ScriptedGame* game = Add("slot");
  MinigameRegistry::Register(*game);
  // Starts as true, so a false afterwards proves both that the callback ran and that the current
  // game was cleared before it.
  bool playingAtExit = true;
  MinigameRegistry::StartGame("slot", {}, {}, [&] { playingAtExit = MinigameRegistry::IsPlaying(); });
  ASSERT_TRUE(MinigameRegistry::IsPlaying());
  game->onExit();
  EXPECT_FALSE(playingAtExit);
}

TEST_F(MinigameRegistryTest, ExitClearsAtOnceEvenWhenTheGameIgnoresIt) {
  MinigameRegistry::Exit();  // nothing open: nothing happens
  ScriptedGame* game = Add("slot");
  MinigameRegistry::Register(*game);
  MinigameRegistry::StartGame("slot", {}, {}, {});
  MinigameRegistry::Exit();
  EXPECT_FALSE(MinigameRegistry::IsPlaying());
  // The scripted Exit just records the call and never runs onExit, so the registry must have
  // cleared its state by itself.
  EXPECT_EQ(game->calls.back(), "exit");
}

TEST_F(MinigameRegistryTest, AGameGoneWithItsSceneIsNotCalledAndItsNameIsFreeAgain) {
  ScriptedGame* old = Add("slot");
  MinigameRegistry::Register(*old);
  world.Destroy(old);
  // Lets the destruction take effect; old must not be used after this.
  world.Step(0.0);
  MinigameRegistry::SetPoints(5);  // must not reach the destroyed game
  EXPECT_TRUE(MinigameRegistry::GetNames().empty());
  ScriptedGame* fresh = Add("slot");
  MinigameRegistry::Register(*fresh);
  MinigameRegistry::StartGame("slot", {}, {}, {});
  // The 5 points were set while no game was registered, yet they are kept and handed to the new
  // game at its start.
  EXPECT_EQ(fresh->calls, (std::vector<std::string>{"start", "points 5"}));
}

}  // namespace
