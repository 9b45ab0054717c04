/*
 * Plays timed press challenges through a real engine in a stepped world, and also exercises the
 * rhythm judge and the press query on their own. The fixture plays an intro, the event under test
 * and two landing marks, while a recording module notes which marks fire. Presses reach the
 * challenge through a flag that its callback reads during a step. Tests step until the challenge
 * starts, raise the flag in chosen frames, then read the log line and the last recorded mark to
 * learn how it was judged and where playback went.
 */
#include "commands/qte.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/qte_commands.h"
#include "engine/timeline.h"
#include "engine/ui_commands.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/world.h"
#include "tests/common/log_capture.h"

namespace {

using engine::Engine;

// Thirty steps make a second, which is why a one-second challenge is expected to take between 28
// and 31 frames.
constexpr double Dt = 1.0 / 30.0;

// Plays Text commands as marks; every mark but the intro ends its segment, so that a jump plays
// only the mark it lands on.
class Marks final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  // A command that is not a Text is declined with false before anything is added to the timeline.
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    if (!dynamic_cast<const engine::Text*>(command.get())) return false;
    // The id is copied into the closure because the event fires after Apply has returned. `this`
    // is a plain pointer, so the module must still exist when the event fires.
    timeline.AddEvent(command->id, command->startTime, [this, id = command->id](float) { fired.push_back(id); });
    if (command->id != "intro") timeline.BeginSegment();
    return true;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}
  // Ids in the order they fired. Tests read the last one as the place playback landed, so loops
  // over several cases clear the list first.
  std::vector<std::string> fired;
};

template <class T>
std::shared_ptr<T> Make(std::string id, float startTime) {
  auto command = std::make_shared<T>();
  command->id = std::move(id);
  command->startTime = startTime;
  return command;
}

// The start at 0.5 s lies between the intro at 0 and the "pass" mark at 1.0. `time` is the length
// of the challenge in seconds, and an empty `fail` leaves it without a place to jump to.
std::shared_ptr<engine::Count> MakeCount(int32_t count, float time, std::string next, std::string fail) {
  auto command = Make<engine::Count>("qte", 0.5f);
  command->count = count;
  command->time = time;
  command->nextID = std::move(next);
  command->failID = std::move(fail);
  return command;
}

// Three targets at 25, 50 and 75 of a run of 100 units taken in a second; the window is 6.25.
std::shared_ptr<engine::Rythm> MakeRythm(float startTime = 0.5f) {
  // Three targets cut the width into four parts of 100 / 4 = 25, and the window of 6.25 is a
  // quarter of that spacing.
  auto command = Make<engine::Rythm>("qte", startTime);
  command->speed = 100.0f;
  command->width = 100.0f;
  command->frames = {"a.png", "b.png", "c.png"};
  command->nextID = "pass";
  command->failID = "fail";
  return command;
}

class QteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = world.CreateObject("story")->AddComponent<Engine>();
    Engine::SetPointerInput(&pointer);
    // The press source is a callback reading the fixture's flag, so a press is whatever `pressed`
    // holds while the world steps; platform input plays no part here.
    qte = world.CreateObject("qte")->AddComponent<commands::QTE>([this] { return pressed; });
    Engine::RegisterModule(&marks, false, 0);
  }
  // The engine holds pointers to `marks` and `pointer` through static calls, and both die with the
  // fixture, so they are withdrawn while they still exist.
  void TearDown() override {
    Engine::UnregisterModule(&marks);
    Engine::SetPointerInput(nullptr);
  }
  // Takes any event command, rhythm ones included. Its targets have to be "pass" and "fail", the
  // ids of the two marks appended here.
  void Play(engine::CommandPtr count) {
    Engine::PlayCommands({Make<engine::Text>("intro", 0.0f), std::move(count), Make<engine::Text>("pass", 1.0f),
                          Make<engine::Text>("fail", 2.0f)},
                         nullptr);
  }
  // Steps until the challenge starts.
  void StepToStart() {
    // A hundred steps are about 3.3 seconds, so an event that never starts fails the assertion
    // instead of looping on.
    for (int i = 0; i < 100 && !qte->Challenge(); ++i) world.Step(Dt);
    ASSERT_NE(qte->Challenge(), nullptr);
  }
  // Steps with a press in the listed frames (counted from 0) until the challenge is over; the
  // number of frames taken.
  int RunChallenge(std::vector<int> pressFrames, int limit = 200) {
    // The result is the zero-based index of the step in which the challenge disappeared: 0 if the
    // first step ended it, -1 if it was still running after `limit` steps.
    for (int frame = 0; frame < limit; ++frame) {
      // The flag is up for one step and lowered right after it, so steps made outside this loop
      // carry no press.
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
  // Not owned: the component belongs to an object of `world`, and the pointer goes stale once that
  // object is destroyed.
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
  // Reaching the count is what matters, and extra presses do no harm: four presses pass a count of
  // 2, two presses fail a count of 3, and a count of 0 passes untouched.
  const Case cases[] = {
      {3, {2, 5, 9}, "pass", "finished! True"},
      {3, {2, 5}, "fail", "finished! False"},
      {0, {}, "pass", "finished! True"},
      {2, {1, 3, 4, 6}, "pass", "finished! True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + std::to_string(c.count));
    testing_support::LogCapture log;
    // The cases share one fixture, so a mark left by the previous case could satisfy the check on
    // the last one.
    marks.fired.clear();
    Play(MakeCount(c.count, 1.0f, "pass", "fail"));
    StepToStart();
    const int frames = RunChallenge(c.presses);
    // Reaching the count does not end it: about a second of frames goes by.
    EXPECT_GE(frames, 28);
    EXPECT_LE(frames, 31);
    EXPECT_TRUE(log.Contains(c.line));
    // The landing mark is recorded while the world steps, so it is read only after further frames.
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
  // A result of -1 would mean the challenge never ended, so this only asks that it did.
  EXPECT_GE(RunChallenge({}), 0);
  EXPECT_TRUE(log.Contains("finished! False"));
  // Sixty steps are two seconds, enough to reach the "pass" mark at 1.0 if the timeline ran on
  // past the event.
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
    // Ninety steps are three seconds, six times the length of this challenge, so one whose clock
    // ran on would be over long before the loop ends.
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
  // Half a second is 15 frames, so lasting at least 12 shows that the pause used up hardly any of
  // it.
  EXPECT_GE(frames, 12);
  EXPECT_TRUE(log.Contains("finished! True"));
  world.Step(Dt);
  EXPECT_EQ(marks.fired.back(), "pass");
}

TEST_F(QteTest, ANewTimelineDropsARunningChallenge) {
  // Five seconds cannot run out in the few steps made here, so the challenge can only vanish
  // because a new list was played.
  Play(MakeCount(1, 5.0f, "pass", "fail"));
  StepToStart();
  Engine::PlayCommands({Make<engine::Text>("other", 0.0f)}, nullptr);
  world.Step(Dt);
  EXPECT_EQ(qte->Challenge(), nullptr);
}

TEST(RythmChallenge, JudgesEachPressByTheMarksDistanceFromATarget) {
  struct Case {
    const char* name;
    std::vector<int> presses;  // ticks of 0.05 s (5 units) with a press, counted from 1
    bool passed;
  };
  // A press is judged after the tick's move, when tick n has the mark at 5n. Tick 4 gives 20,
  // which is 5 from the target at 25 and within 6.25; tick 17 gives 85, which is 10 from 75 and
  // too far. Tick 6 gives 30, but the target at 25 was already taken by tick 5 and the next lies
  // 20 away, so that press spoils the run.
  const Case cases[] = {
      {"on every target", {5, 10, 15}, true},
      {"within the window", {4, 11, 16}, true},
      {"outside the window", {5, 10, 17}, false},
      {"a target left behind", {5, 15}, false},
      {"a press between targets", {5, 7, 10, 15}, false},
      {"two presses for one target", {5, 6, 10, 15}, false},
      {"no press", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is a temporary that is gone after this line, so the challenge must not refer back
    // to it while ticking.
    commands::RythmChallenge challenge(*MakeRythm());
    ASSERT_EQ(challenge.Targets(), (std::vector<float>{25.0f, 50.0f, 75.0f}));
    EXPECT_FLOAT_EQ(challenge.Window(), 6.25f);
    int tick = 0;
    // A run needs 20 ticks; the cap of 100 keeps a challenge that never finishes from hanging the
    // test.
    while (!challenge.IsFinished() && tick < 100) {
      ++tick;
      challenge.Tick(0.05f, std::find(c.presses.begin(), c.presses.end(), tick) != c.presses.end());
    }
    // The run ends when the mark reaches the end, whatever happened on the way.
    EXPECT_EQ(tick, 20);
    EXPECT_FLOAT_EQ(challenge.MarkPosition(), 100.0f);
    EXPECT_EQ(challenge.Passed(), c.passed);
  }
}

TEST(RythmChallenge, TargetsLieAheadOfTheMarkAndDegenerateRunsEndAtOnce) {
  auto record = MakeRythm();
  record->markX = 20.0f;
  record->frames = {"a.png"};
  commands::RythmChallenge ahead(*record);
  // The way left ahead of the mark is 100 - 20 = 80, and a single target halves it: 20 + 40 = 60.
  EXPECT_EQ(ahead.Targets(), std::vector<float>{60.0f});
  EXPECT_FALSE(ahead.IsFinished());

  // Without targets there is nothing to miss, so the run is finished and passed from the start.
  // With a target but no speed, as below, it is finished and failed.
  record->frames.clear();
  commands::RythmChallenge empty(*record);
  EXPECT_TRUE(empty.IsFinished());
  EXPECT_TRUE(empty.Passed());

  record->frames = {"a.png"};
  record->speed = 0.0f;
  commands::RythmChallenge still(*record);
  EXPECT_TRUE(still.IsFinished());
  EXPECT_FALSE(still.Passed());

  record->speed = 100.0f;
  // Ordered comparisons with NaN are false, so waiting for the mark to reach this width would
  // never end; the run has to be over from the start.
  record->width = std::nanf("");
  commands::RythmChallenge nowhere(*record);
  EXPECT_TRUE(nowhere.IsFinished());
  EXPECT_FALSE(nowhere.Passed());
}

TEST_F(QteTest, RythmJumpsToPassOnlyWhenEveryTargetIsHit) {
  for (const bool play : {true, false}) {
    SCOPED_TRACE(play ? "presses on the targets" : "no press");
    testing_support::LogCapture log;
    marks.fired.clear();
    Play(MakeRythm());
    StepToStart();
    int frames = 0;
    for (; frames < 200 && qte->Challenge(); ++frames) {
      const auto* rythm = dynamic_cast<const commands::RythmChallenge*>(qte->Challenge());
      ASSERT_NE(rythm, nullptr);
      // Press in the frame whose step brings the mark closest to a target.
      const float next = rythm->MarkPosition() + 100.0f * static_cast<float>(Dt);
      bool near = false;
      for (float target : rythm->Targets()) near = near || std::abs(next - target) <= 100.0f * static_cast<float>(Dt) / 2;
      pressed = play && near;
      world.Step(Dt);
      pressed = false;
    }
    EXPECT_GE(frames, 28);
    EXPECT_LE(frames, 31);
    EXPECT_TRUE(log.Contains(play ? "finished! True" : "finished! False"));
    world.Step(Dt);
    world.Step(Dt);
    ASSERT_FALSE(marks.fired.empty());
    EXPECT_EQ(marks.fired.back(), play ? "pass" : "fail");
  }
}

TEST_F(QteTest, FloatsThatAreNoNumberStillEndTheEvent) {
  // A chapter file may hold infinities and NaN: each event starts, ends, reports and jumps, at
  // once where the float leaves it nothing to run, else after its second.
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* field;
    std::function<engine::CommandPtr(float)> make;
    const char* target;
    int frames;  // from the start of play until the jump, at most
  };
  // The frame limits follow from the start and length of each event. A start at 0.5 s is 15
  // frames, so 20 leaves only a few for an event that ends at once. A full second on top makes 45,
  // hence 50. The start cases get 40, enough for a one-second run only if a start that is no
  // number counts as near the beginning of play.
  const Case cases[] = {
      {"count time", [](float v) { return MakeCount(1, v, "pass", "fail"); }, "fail", 20},
      {"count start",
       [](float v) {
         auto c = MakeCount(0, 1.0f, "pass", "fail");
         c->startTime = v;
         return c;
       },
       "pass", 40},
      {"rythm speed",
       [](float v) {
         auto r = MakeRythm();
         r->speed = v;
         return r;
       },
       "fail", 20},
      {"rythm width",
       [](float v) {
         auto r = MakeRythm();
         r->width = v;
         return r;
       },
       "fail", 20},
      {"rythm mark",
       [](float v) {
         auto r = MakeRythm();
         r->markX = v;  // from 0: the run is played out and fails unplayed
         return r;
       },
       "fail", 50},
      {"rythm start", [](float v) { return MakeRythm(v); }, "fail", 40},
  };
  for (const Case& c : cases) {
    for (const float bad : {inf, -inf, std::nanf("")}) {
      // At the start of play (as after a jump) the event's first frames have a step of 0.
      for (const bool first : {false, true}) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(bad) + (first ? " at time 0" : ""));
        testing_support::LogCapture log;
        marks.fired.clear();
        engine::CommandPtr command = c.make(bad);
        // Only a finite start is replaced: in the two start cases the bad value is the start
        // itself and has to survive.
        if (first && std::isfinite(command->startTime)) command->startTime = 0.0f;
        Play(command);
        int frames = 0;
        // An empty list or "intro" as the last mark means that no jump has happened yet.
        for (; frames < 200 && (marks.fired.empty() || marks.fired.back() == "intro"); ++frames) {
          world.Step(Dt);
          const auto* rythm = dynamic_cast<const commands::RythmChallenge*>(qte->Challenge());
          // Looked at after every step, because once the challenge is over its mark can no longer
          // be asked for.
          if (rythm && !std::isfinite(rythm->MarkPosition())) {
            ADD_FAILURE() << "the mark is no number";
            break;
          }
        }
        EXPECT_LE(frames, c.frames);
        EXPECT_TRUE(log.Contains("finished! "));
        EXPECT_EQ(qte->Challenge(), nullptr);
        ASSERT_FALSE(marks.fired.empty());
        EXPECT_EQ(marks.fired.back(), c.target);
      }
    }
  }
}

TEST_F(QteTest, AModuleDestroyedBeforeItsEventFiresIsLeftAlone) {
  for (bool rythm : {false, true}) {
    SCOPED_TRACE(rythm ? "rythm" : "count");
    if (rythm) {
      // With a start at 1.0 the event is still pending after the single step below, when its
      // module is destroyed.
      Play(MakeRythm(1.0f));
    } else {
      Play(MakeCount(1, 1.0f, "pass", "fail"));
    }
    world.Step(Dt);
    world.Destroy(qte->Owner());
    for (int i = 0; i < 60; ++i) world.Step(Dt);  // the events fire with no module behind them
    EXPECT_EQ(marks.fired.back(), "intro");
    // The old pointer went stale with its object, and the next case needs a live module to
    // destroy.
    qte = world.CreateObject("qte")->AddComponent<commands::QTE>([this] { return pressed; });
  }
}

TEST(QteWasPressed, SpaceOrAPointerDownOnTheScreen) {
  // The size sets the bounds for the pointer cases. With a height of 480, a y of 470 is on the
  // screen and 480 is already off it.
  platform::Screen::SetSize(640, 480);
  struct Case {
    const char* name;
    platform::InputEvent event;
    bool pressed;
  };
  const auto pointer = [](float x, float y, int button = 0) {
    platform::InputEvent event;
    event.type = platform::InputEvent::Type::PointerDown;
    event.position = {x, y};
    event.button = button;
    return event;
  };
  const auto key = [](platform::KeyCode code) {
    platform::InputEvent event;
    event.type = platform::InputEvent::Type::KeyDown;
    event.key = code;
    return event;
  };
  const Case cases[] = {
      {"space", key(platform::KeyCode::Space), true},
      {"another key", key(platform::KeyCode::Return), false},
      {"a click on the screen", pointer(10.0f, 470.0f), true},
      {"a click left of it", pointer(-1.0f, 10.0f), false},
      {"a click above it", pointer(10.0f, 480.0f), false},
      {"a secondary button", pointer(10.0f, 10.0f, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Input state is static, so it is cleared before each case. The queued event counts as a press
    // only after Update, and the second Update, with nothing new queued, ends it.
    platform::Input::Reset();
    platform::Input::Queue(c.event);
    platform::Input::Update();
    EXPECT_EQ(commands::QTE::WasPressed(), c.pressed);
    platform::Input::Update();  // a held key or button is not a new press
    EXPECT_FALSE(commands::QTE::WasPressed());
  }
  platform::Input::Reset();
}

}  // namespace
