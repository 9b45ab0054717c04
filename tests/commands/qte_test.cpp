#include "commands/qte.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/qte_commands.h"
#include "engine/timeline.h"
#include "engine/ui_commands.h"
#include "platform/world.h"
#include "tests/common/log_capture.h"

namespace {

using engine::Engine;

constexpr double Dt = 1.0 / 30.0;

// Plays Text commands as marks; every mark but the intro ends its segment, so that a jump plays
// only the mark it lands on.
class Marks final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    if (!dynamic_cast<const engine::Text*>(command.get())) return false;
    timeline.AddEvent(command->id, command->startTime, [this, id = command->id](float) { fired.push_back(id); });
    if (command->id != "intro") timeline.BeginSegment();
    return true;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}
  std::vector<std::string> fired;
};

template <class T>
std::shared_ptr<T> Make(std::string id, float startTime) {
  auto command = std::make_shared<T>();
  command->id = std::move(id);
  command->startTime = startTime;
  return command;
}

std::shared_ptr<engine::Count> MakeCount(int32_t count, float time, std::string next, std::string fail) {
  auto command = Make<engine::Count>("qte", 0.5f);
  command->count = count;
  command->time = time;
  command->nextID = std::move(next);
  command->failID = std::move(fail);
  return command;
}

class QteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(&pointer);
    qte = world.CreateObject("qte")->AddComponent<commands::QTE>([this] { return pressed; });
    Engine::RegisterModule(&marks, false, 0);
  }
  void TearDown() override {
    Engine::UnregisterModule(&marks);
    Engine::SetPointerInput(nullptr);
  }
  void Play(std::shared_ptr<engine::Count> count) {
    Engine::PlayCommands({Make<engine::Text>("intro", 0.0f), count, Make<engine::Text>("pass", 1.0f),
                          Make<engine::Text>("fail", 2.0f)},
                         nullptr);
  }
  // Steps until the challenge starts.
  void StepToStart() {
    for (int i = 0; i < 100 && !qte->Challenge(); ++i) world.Step(Dt);
    ASSERT_NE(qte->Challenge(), nullptr);
  }
  // Steps with a press in the listed frames (counted from 0) until the challenge is over; the
  // number of frames taken.
  int RunChallenge(std::vector<int> pressFrames, int limit = 200) {
    for (int frame = 0; frame < limit; ++frame) {
      pressed = std::find(pressFrames.begin(), pressFrames.end(), frame) != pressFrames.end();
      world.Step(Dt);
      pressed = false;
      if (!qte->Challenge()) return frame;
    }
    return -1;
  }

  platform::World world;
  Engine* engine = nullptr;
  engine::PointerInputState pointer;
  commands::QTE* qte = nullptr;
  Marks marks;
  bool pressed = false;
};

TEST_F(QteTest, CountRunsItsWholeTimeThenJumpsToPassOrFail) {
  struct Case {
    int32_t count;
    std::vector<int> presses;
    const char* target;
    const char* line;
  };
  const Case cases[] = {
      {3, {2, 5, 9}, "pass", "finished! True"},
      {3, {2, 5}, "fail", "finished! False"},
      {0, {}, "pass", "finished! True"},
      {2, {1, 3, 4, 6}, "pass", "finished! True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + std::to_string(c.count));
    testing_support::LogCapture log;
    marks.fired.clear();
    Play(MakeCount(c.count, 1.0f, "pass", "fail"));
    StepToStart();
    const int frames = RunChallenge(c.presses);
    // Reaching the count does not end it: about a second of frames goes by.
    EXPECT_GE(frames, 28);
    EXPECT_LE(frames, 31);
    EXPECT_TRUE(log.Contains(c.line));
    world.Step(Dt);
    world.Step(Dt);
    ASSERT_FALSE(marks.fired.empty());
    EXPECT_EQ(marks.fired.back(), c.target);
  }
}

TEST_F(QteTest, AFailWithoutTargetStaysAtTheEvent) {
  testing_support::LogCapture log;
  Play(MakeCount(1, 0.5f, "pass", ""));
  StepToStart();
  EXPECT_GE(RunChallenge({}), 0);
  EXPECT_TRUE(log.Contains("finished! False"));
  for (int i = 0; i < 60; ++i) world.Step(Dt);
  EXPECT_EQ(marks.fired, std::vector<std::string>{"intro"});
}

TEST_F(QteTest, APausedEngineHoldsTheChallenge) {
  testing_support::LogCapture log;
  Play(MakeCount(1, 0.5f, "pass", "fail"));
  StepToStart();
  Engine::SetPaused(true);
  // Time spent paused is not the reader's, and presses behind a menu do not count.
  for (int i = 0; i < 90; ++i) {
    pressed = i % 2 == 0;
    world.Step(Dt);
  }
  pressed = false;
  ASSERT_NE(qte->Challenge(), nullptr);
  EXPECT_FALSE(log.Contains("finished!"));
  EXPECT_TRUE(Engine::IsPaused());
  EXPECT_EQ(marks.fired, std::vector<std::string>{"intro"});

  Engine::SetPaused(false);
  const int frames = RunChallenge({3});
  EXPECT_GE(frames, 12);
  EXPECT_TRUE(log.Contains("finished! True"));
  world.Step(Dt);
  EXPECT_EQ(marks.fired.back(), "pass");
}

TEST_F(QteTest, ANewTimelineDropsARunningChallenge) {
  Play(MakeCount(1, 5.0f, "pass", "fail"));
  StepToStart();
  Engine::PlayCommands({Make<engine::Text>("other", 0.0f)}, nullptr);
  world.Step(Dt);
  EXPECT_EQ(qte->Challenge(), nullptr);
}

}  // namespace
