// The committed three-state chapter (tests/data/engine/three_state_chapter.json, packed by
// narrio-data into three_state_chapter.bytes) read and played by the engine alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "engine/flow_commands.h"
#include "engine/legacy_command_converter.h"
#include "engine/ui_commands.h"
#include "platform/file_io.h"
#include "platform/world.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_provider.h"

namespace {

using engine::Engine;

// Gives null when the packed file cannot be read, so callers assert the result first. The provider
// is global: it is set only for this one read and cleared again before returning. The callback
// writes to a local that is returned right after LoadChapter, so the chapter arrives only if the
// callback has run by then.
std::shared_ptr<engine::Chapter> LoadFixture() {
  auto bytes = platform::ReadFile(NARRIO_TEST_DATA_DIR "/three_state_chapter.bytes");
  if (!bytes) return nullptr;
  auto provider = std::make_shared<resources::MemoryResourceProvider>();
  provider->Add("chapter.bytes", std::move(*bytes));
  resources::ResourceProvider::SetProvider(provider);
  std::shared_ptr<engine::Chapter> chapter;
  engine::DramaScriptLoader::LoadChapter("chapter.bytes",
                                         [&](std::unique_ptr<engine::Chapter> read) { chapter = std::move(read); });
  resources::ResourceProvider::SetProvider(nullptr);
  return chapter;
}

TEST(ChapterFixtureTest, LoadsItsStatesAndKeepsTheUnknownCommandAsAJumpTarget) {
  const auto chapter = LoadFixture();
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->id, "fixture");
  ASSERT_EQ(chapter->states.size(), 3u);
  EXPECT_EQ(chapter->states[0]->id, "s1");
  EXPECT_EQ(chapter->states[2]->id, "s3");
  const engine::CommandList& s2 = chapter->states[1]->commands;
  ASSERT_EQ(s2.size(), 5u);
  const auto* legacy = dynamic_cast<const engine::Content*>(s2[1].get());
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->speaker, "Bob");
  EXPECT_EQ(legacy->text, "an old line");
  ASSERT_TRUE(s2[2]);
  const engine::Command& sparkle = *s2[2];
  // typeid asks for exactly UnknownCommand, where a dynamic_cast would also accept a class derived
  // from it. The record still keeps its id and start time, which is what lets a jump find it.
  EXPECT_EQ(typeid(sparkle), typeid(engine::UnknownCommand));
  EXPECT_EQ(s2[2]->id, "sparkle");
  EXPECT_FLOAT_EQ(s2[2]->startTime, 2.0f);
  const auto* condition = dynamic_cast<const engine::Condition*>(chapter->states[0]->commands[2].get());
  ASSERT_TRUE(condition);
  EXPECT_EQ(condition->nextID, "s2");
  EXPECT_EQ(condition->elseID, "s3");
}

TEST(ChapterFixtureTest, TheLegacyLineBecomesATextFromTheBlockStartAndAWaitOnToTheNextRecord) {
  const auto chapter = LoadFixture();
  ASSERT_TRUE(chapter);
  const engine::CommandList converted = engine::LegacyCommandConverter::Convert(chapter->states[1]->commands, "s3");
  // Five records become six because the one old line splits in two: its text goes to the front,
  // "t2" follows, and the wait comes third.
  ASSERT_EQ(converted.size(), 6u);
  const auto* line = dynamic_cast<const engine::Text*>(converted[0].get());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->text, "an old line");
  EXPECT_EQ(line->speaker, "Bob");
  EXPECT_FLOAT_EQ(line->startTime, 0.0f);  // the block starts with "two" at 0
  EXPECT_EQ(converted[1]->id, "t2");
  const auto* wait = dynamic_cast<const engine::WaitInput*>(converted[2].get());
  ASSERT_TRUE(wait);
  // The wait, not the text, keeps the old line's id, so a position saved as "legacy" leads to the
  // wait.
  EXPECT_EQ(wait->id, "legacy");
  EXPECT_FLOAT_EQ(wait->startTime, 1.0f);
  EXPECT_EQ(wait->nextID, "sparkle");
}

// Plays texts into a journal and makes every WaitInput a stopping point, as the content module does.
class Player final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  // Returns true for the two kinds it puts on the timeline and false for the rest, which leaves
  // those unclaimed by this module.
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    if (auto* text = dynamic_cast<engine::Text*>(command.get())) {
      // The line is copied into the event, so firing it later does not depend on the command; only
      // the player itself must outlive the timeline's events.
      timeline.AddEvent(text->id, text->startTime, [this, line = text->text](float) { journal.push_back(line); });
      return true;
    }
    if (auto* wait = dynamic_cast<engine::WaitInput*>(command.get())) {
      timeline.AddEvent(wait->id, wait->startTime, [this, id = wait->id](float) { journal.push_back("wait:" + id); });
      // Opened after the wait's own event, so the wait closes its segment and what is added later
      // falls into the next one. That is why "t2-late" is found in segment 1 below.
      timeline.BeginSegment();
      return true;
    }
    return false;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}
  std::vector<std::string> journal;
};

class ChapterFixturePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(nullptr);
    // The engine gets the address of a member of this fixture, so TearDown has to unregister it
    // before the fixture is destroyed.
    Engine::RegisterModule(&player, false, 0);
    chapter = LoadFixture();
    ASSERT_TRUE(chapter);
    // Has to come before the tests call Load, which takes just an id and looks it up in this
    // chapter.
    Engine::SetChapter(chapter, nullptr);
  }
  void TearDown() override { Engine::UnregisterModule(&player); }
  void Frames(int count) {
    // Each step is a thirtieth of a second, so 60 frames make two seconds of play.
    for (int i = 0; i < count; ++i) world.Step(1.0 / 30.0);
  }

  platform::World world;
  Engine* engine = nullptr;
  Player player;
  std::shared_ptr<engine::Chapter> chapter;
};

TEST_F(ChapterFixturePlayTest, LoadOfNothingPlaysTheFirstState) {
  bool ready = false;
  Engine::Load("", [&] { ready = true; });
  EXPECT_TRUE(ready);
  // No frame has been stepped yet, so the line at the start of the state is expected to play
  // within Load itself.
  EXPECT_EQ(player.journal, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(engine->CurrentTimeline()->HasEvent("branch"));
}

TEST_F(ChapterFixturePlayTest, LoadOfASavedCommandIdResumesInsideTheSecondState) {
  // The id saved at a tap is the wait's: the old line's own id. It lies in the state's first
  // segment, which plays from its start up to the wait.
  bool ready = false;
  Engine::Load("legacy", [&] { ready = true; });
  EXPECT_TRUE(ready);
  EXPECT_TRUE(engine->CurrentTimeline()->HasEvent("sparkle"));
  EXPECT_EQ(engine->CurrentTimeline()->CurrentSegment(), 0);
  // Two seconds run past the wait at 1.0 s, yet "two-late" must not appear: play holds at the end
  // of the segment until a jump moves it on.
  Frames(60);
  EXPECT_EQ(player.journal, (std::vector<std::string>{"an old line", "two", "wait:legacy"}));

  // The tap goes on to the unknown command, which lands at its start time.
  Engine::Jump("sparkle", true, nullptr);
  // The command starts at 2.0 s, and the jump lands one millisecond short of those 2000 ms. The
  // single frame that follows, about 33 ms long, carries play across the start time.
  EXPECT_EQ(engine->CurrentTimeline()->CurrentMs(), 1999);
  Frames(1);
  EXPECT_EQ(player.journal.back(), "two-late");
}

TEST_F(ChapterFixturePlayTest, LoadOfACommandIdPastTheWaitResumesThere) {
  Engine::Load("t2-late", nullptr);
  EXPECT_EQ(engine->CurrentTimeline()->CurrentSegment(), 1);
  EXPECT_EQ(engine->CurrentTimeline()->CurrentMs(), 1999);
  // "one" belongs to the first state, so its absence shows that loading a later id does not replay
  // the states before it. No frame is stepped here, so "two-late" must already have played when
  // Load returns.
  EXPECT_EQ(std::count(player.journal.begin(), player.journal.end(), "one"), 0);
  EXPECT_EQ(player.journal.back(), "two-late");
}

}  // namespace
