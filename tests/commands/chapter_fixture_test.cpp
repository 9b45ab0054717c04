// The committed three-state chapter (tests/data/engine/three_state_chapter.*, packed by
// narrio-data) played with the flow module: an Expression counts the passes through the first
// state and a Condition on "route" branches to the second or the third.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/general.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "engine/timeline.h"
#include "engine/ui_commands.h"
#include "platform/file_io.h"
#include "platform/world.h"

namespace {

using engine::Engine;
using Journal = std::vector<std::string>;

// Shows texts into a journal and waits at every WaitInput, keeping where its tap would go.
class Reader final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    if (auto* text = dynamic_cast<engine::Text*>(command.get())) {
      timeline.AddEvent(text->id, text->startTime, [this, line = text->text](float) { journal.push_back(line); });
      return true;
    }
    if (auto* wait = dynamic_cast<engine::WaitInput*>(command.get())) {
      timeline.AddEvent(wait->id, wait->startTime, [this, next = wait->nextID](float) {
        journal.push_back("wait");
        tap = next;
      });
      timeline.BeginSegment();
      return true;
    }
    return false;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}

  Journal journal;
  std::string tap;
};

class FlowFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(nullptr);
    Engine::RegisterModule(&reader, false, 0);
    world.CreateObject("flow")->AddComponent<commands::General>();
  }
  void TearDown() override { Engine::UnregisterModule(&reader); }

  void Play(const std::string& route) {
    // The fixture lives with the engine's data: tests/data/commands need not exist.
    const std::filesystem::path data = std::filesystem::path(NARRIO_TEST_DATA_DIR).parent_path() / "engine";
    auto bytes = platform::ReadFile(data / "three_state_chapter.bytes");
    ASSERT_TRUE(bytes);
    std::shared_ptr<engine::Chapter> chapter = engine::DramaScriptLoader::LoadChapter(*bytes);
    ASSERT_TRUE(chapter);
    Engine::SetChapter(chapter, [&] {
      Engine::EditVariables()["route"] = route;
      Engine::EditVariables()["visits"] = "0";
    });
    Engine::Load("", nullptr);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) world.Step(1.0 / 30.0);
  }

  platform::World world;
  Engine* engine = nullptr;
  Reader reader;
};

TEST_F(FlowFixtureTest, TheConditionBranchesOnTheVariable) {
  struct Case {
    std::string route;
    Journal shown;
  };
  const std::vector<Case> cases = {
      {"1", {"one", "an old line", "two", "wait"}},
      {"2", {"one", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("route " + c.route);
    reader.journal.clear();
    Play(c.route);
    EXPECT_EQ(reader.journal, Journal{"one"});
    EXPECT_EQ(engine->Variables().variables["visits"], "1");
    Frames(60);  // the condition fires at 0.5 s, the old line's wait at 1 s
    EXPECT_EQ(reader.journal, c.shown);
    EXPECT_EQ(engine->Variables().variables["visits"], "1");
  }
}

TEST_F(FlowFixtureTest, TheOldLineWaitsAndItsTapGoesOnPastTheUnknownCommand) {
  Play("1");
  Frames(90);
  EXPECT_EQ(reader.journal.back(), "wait");
  ASSERT_EQ(reader.tap, "sparkle");
  Engine::Jump(reader.tap, true, nullptr);
  EXPECT_EQ(reader.journal.back(), "two-late");
  Frames(30);  // the Jump at 2.5 s moves on to the third state
  EXPECT_EQ(reader.journal.back(), "three");
}

}  // namespace
