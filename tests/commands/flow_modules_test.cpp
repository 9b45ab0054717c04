/*
 * Tests the modules that steer a story: commands::General with expressions, conditions and jumps,
 * and commands::Experimental with the text box margin. For the flow tests a small chapter is built
 * in memory, serialized, served by a memory provider and loaded again, so loading is covered as
 * well. The order of the texts shown then tells which states ran. The margin tests play single
 * commands and look at the position of a game object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands/experimental.h"
#include "commands/general.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "engine/experimental_commands.h"
#include "engine/flow_commands.h"
#include "engine/timeline.h"
#include "engine/ui_commands.h"
#include "platform/world.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_provider.h"
#include "storage/binary_serializer.h"

namespace {

using engine::Engine;

// Shows nothing: notes the texts it plays, so that a test sees which state runs.
class Lines final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    auto* text = dynamic_cast<engine::Text*>(command.get());
    // Declining everything but texts leaves the flow commands to commands::General.
    if (!text) return false;
    // The event takes its own copy of the text and notes it at the text's start time, so the list
    // follows play and not the order of Apply calls.
    timeline.AddEvent(text->id, text->startTime, [this, line = text->text](float) { shown.push_back(line); });
    return true;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}
  std::vector<std::string> shown;
};

template <class T>
std::shared_ptr<T> Make(std::string id, float startTime) {
  auto command = std::make_shared<T>();
  command->id = std::move(id);
  command->startTime = startTime;
  return command;
}

// The text serves as the id too. It is copied for the id first and moved into the command only
// after that.
std::shared_ptr<engine::Text> Line(std::string text, float time) {
  auto line = Make<engine::Text>(text, time);
  line->text = std::move(text);
  return line;
}

std::unique_ptr<engine::CommandState> State(std::string id, engine::CommandList commands) {
  auto state = std::make_unique<engine::CommandState>();
  state->id = std::move(id);
  state->commands = std::move(commands);
  return state;
}

// s1 counts its passes and branches on "route"; s2 jumps on to s3 after a second; s3 goes to
// s2 after the second pass and otherwise, having no elseID, back to the first state.
std::vector<std::byte> ThreeStateFile() {
  engine::DramaScriptLoader::RegisterRecords();
  engine::Chapter chapter;
  chapter.id = "flow";
  // Expression and condition both start at time 0 and the expression comes first, so the pass is
  // already counted when s1 branches. A first pass turns visits from 0 into 1.
  auto count = Make<engine::Expression>("count", 0);
  count->expression = "visits = visits + 1";
  auto branch = Make<engine::Condition>("branch", 0);
  branch->condition = "route == 1";
  branch->nextID = "s2";
  branch->elseID = "s3";
  chapter.states.push_back(State("s1", {Line("one", 0), count, branch}));
  auto on = Make<engine::Jump>("on", 1);
  on->nextID = "s3";
  auto never = Make<engine::Jump>("never", 1);  // same time, next segment: only a jump reaches it
  never->nextID = "s1";
  chapter.states.push_back(State("s2", {Line("two", 0), on, never, Line("two-late", 1)}));
  auto loop = Make<engine::Condition>("loop", 0);
  // False on the first pass, when visits is 1, and true on the second, when it is 2.
  loop->condition = "visits > 1";
  loop->nextID = "s2";
  chapter.states.push_back(State("s3", {Line("three", 0), loop}));
  storage::SerializeOptions options;
  return *storage::BinarySerializer::Serialize(chapter, &options);  // zlib, as shipped
}

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(nullptr);
    Engine::RegisterModule(&lines, false, 0);
    world.CreateObject("flow")->AddComponent<commands::General>();
    auto provider = std::make_shared<resources::MemoryResourceProvider>();
    provider->Add("flow.bytes", ThreeStateFile());
    resources::ResourceProvider::SetProvider(provider);
  }
  // The engine holds a pointer to lines, which is destroyed before world, so the module is taken
  // out while it still exists. The provider is static and would otherwise carry over into later
  // tests.
  void TearDown() override {
    Engine::UnregisterModule(&lines);
    resources::ResourceProvider::SetProvider(nullptr);
  }

  // Loads the chapter from the provider, sets the start variables and starts play. An empty
  // savedId begins at the first state.
  void Play(const std::string& route, const std::string& savedId = "") {
    std::shared_ptr<engine::Chapter> chapter;
    engine::DramaScriptLoader::LoadChapter("flow.bytes", [&](std::unique_ptr<engine::Chapter> c) {
      chapter = std::move(c);
    });
    // The memory provider answers within the call, so the chapter has to be there already.
    ASSERT_TRUE(chapter);
    Engine::SetChapter(chapter, [&] {
      Engine::EditVariables()["route"] = route;
      Engine::EditVariables()["visits"] = "0";
    });
    bool ready = false;
    // Commands at time 0 run during Load, so the first texts are noted before any frame is
    // stepped.
    Engine::Load(savedId, [&] { ready = true; });
    ASSERT_TRUE(ready);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) world.Step(1.0 / 30.0);
  }

  platform::World world;
  Engine* engine = nullptr;
  Lines lines;
};

TEST_F(FlowTest, ConditionBranchesOnAVariableAndJumpMovesOn) {
  Play("1");
  EXPECT_EQ(lines.shown, (std::vector<std::string>{"one", "two"}));
  // 45 frames are 1.5 s. The jump at 1 s leads through s3 and s1 back into s2, whose own jump is
  // due only a second later, so play rests there with visits at 2.
  Frames(45);  // past s2's jump at 1 s; s3, on the first pass, has no elseID: back to s1
  EXPECT_EQ(lines.shown, (std::vector<std::string>{"one", "two", "three", "one", "two"}));
  EXPECT_EQ(engine->Variables().variables["visits"], "2");
}

// No frame is stepped: the whole chain of branches runs inside Load and comes to rest in s2, whose
// jump is a second away.
TEST_F(FlowTest, AMissingElseIdRestartsTheFirstStateAndCountsAgain) {
  Play("0");
  // s1 -> s3 -> (no elseID) s1 with visits 2 -> s3 -> s2, all at time 0.
  EXPECT_EQ(lines.shown, (std::vector<std::string>{"one", "three", "one", "three", "two"}));
  EXPECT_EQ(engine->Variables().variables["visits"], "2");
}

// "on", "never" and "two-late" all start at 1 s, but the first jump leaves s2 before the segments
// behind it are reached. Had "never" fired, s1 would have been entered from s2 directly, without
// "three".
TEST_F(FlowTest, ASecondJumpAtTheSameTimeLiesInTheNextSegment) {
  Play("1");
  Frames(45);
  EXPECT_EQ(std::count(lines.shown.begin(), lines.shown.end(), "two-late"), 0);
  EXPECT_EQ(std::count(lines.shown.begin(), lines.shown.end(), "two"), 2);  // "never" did not fire
}

TEST_F(FlowTest, FlowEventsDoNothingWhileTheEngineIsStopped) {
  Play("1");
  Engine::SetPaused(true);
  // Keeps the running timeline for comparison: a jump that took effect would have replaced it with
  // that of another state.
  const auto timeline = engine->CurrentTimeline();
  timeline->Jump("on", false);  // fires the jump's event with the engine paused
  EXPECT_EQ(engine->CurrentTimeline(), timeline);
  EXPECT_EQ(std::count(lines.shown.begin(), lines.shown.end(), "three"), 0);
}

TEST(ExperimentalTest, TextBoxLeftMarginMovesOnlyX) {
  platform::World world;
  world.CreateObject("story")->AddComponent<Engine>();
  Engine::SetPointerInput(nullptr);
  platform::GameObject* box = world.CreateObject("text box");
  // Three different values, so that a change to y or z would be noticed.
  box->Local().position = {5.0f, 7.0f, 1.0f};
  world.CreateObject("experimental")->AddComponent<commands::Experimental>()->SetTextBox(box);
  auto margin = Make<engine::TextBoxLeftMargin>("margin", 0);
  margin->value = 40.0f;
  // The margin starts at time 0 and is applied during this call; no frame is needed.
  Engine::PlayCommands({margin}, nullptr);
  EXPECT_FLOAT_EQ(box->Local().position.x, 40.0f);
  EXPECT_FLOAT_EQ(box->Local().position.y, 7.0f);
  EXPECT_FLOAT_EQ(box->Local().position.z, 1.0f);
}

TEST(ExperimentalTest, AMarginThatIsNoNumberLeavesTheBoxWhereItIs) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const float bad : {inf, -inf, std::nanf("")}) {
    SCOPED_TRACE(bad);
    // A new world for each value, so the box starts at 5 again and no earlier margin can hide a
    // failure.
    platform::World world;
    world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(nullptr);
    platform::GameObject* box = world.CreateObject("text box");
    box->Local().position = {5.0f, 7.0f, 1.0f};
    world.CreateObject("experimental")->AddComponent<commands::Experimental>()->SetTextBox(box);
    auto margin = Make<engine::TextBoxLeftMargin>("margin", 0);
    margin->value = bad;
    // A valid margin half a second later shows that the bad value did not stop the timeline. The
    // 30 frames below make 1 s and pass its start.
    auto after = Make<engine::TextBoxLeftMargin>("after", 0.5f);
    after->value = 40.0f;
    Engine::PlayCommands({margin, after}, nullptr);
    EXPECT_FLOAT_EQ(box->Local().position.x, 5.0f);
    for (int i = 0; i < 30; ++i) world.Step(1.0 / 30.0);
    EXPECT_FLOAT_EQ(box->Local().position.x, 40.0f);  // the story goes on past it
  }
}

}  // namespace
