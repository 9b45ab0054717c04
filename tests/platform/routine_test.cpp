/*
 * Runs coroutines inside a World whose frames are advanced by hand with Step, and checks when each
 * one resumes, stops, fails or is freed. The static RoutineRunner calls are given no world, so
 * each test makes its World first. Small coroutines write to a shared Journal or to plain
 * counters, and the tests compare these after Run and after each Step. The last two tests send
 * lifecycle notifications through an AppLifecycleHook in the same way.
 */
#include "platform/routine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app_lifecycle_hook.h"
#include "platform/routine_runner.h"
#include "platform/world.h"
#include "tests/common/log_capture.h"

namespace {

using platform::AppLifecycleHook;
using platform::Component;
using platform::EndOfFrame;
using platform::NextFrame;
using platform::Routine;
using platform::RoutineHandle;
using platform::RoutineRunner;
using platform::WaitSeconds;
using platform::WaitSecondsRealtime;
using platform::WaitUntil;
using platform::World;

using Journal = std::vector<std::string>;

// The name is taken by value and so lives in the coroutine frame, while the journal is a reference
// and must outlive the routine. With two steps it writes "a0", "a1" and "a-end" across two waits;
// with none it finishes inside Run.
Routine Ticker(Journal& journal, std::string name, int steps) {
  for (int i = 0; i < steps; ++i) {
    journal.push_back(name + std::to_string(i));
    co_await NextFrame{};
  }
  journal.push_back(name + "-end");
}

// Sets a flag when the routine frame is destroyed, however it ends.
struct Guard {
  // Points outside the coroutine frame, so the flag can still be read once the frame is gone.
  bool* destroyed;
  ~Guard() { *destroyed = true; }
};

// The loop never ends, so the guard only fires when somebody destroys the suspended frame. The
// steps counter includes the first run, made when the routine is started.
Routine Forever(bool* destroyed, int* steps) {
  Guard guard{destroyed};
  for (;;) {
    ++*steps;
    co_await NextFrame{};
  }
}

TEST(Routine, RunsAtOnceThenInterleavesOncePerFrame) {
  World world;
  Journal journal;
  RoutineRunner::Run(Ticker(journal, "a", 2));
  RoutineRunner::Run(Ticker(journal, "b", 2));
  EXPECT_EQ(journal, (Journal{"a0", "b0"})) << "each runs up to its first wait when started";
  world.Step(0.1);
  world.Step(0.1);
  // The first Step writes the second tick of both routines; the second Step lets both loops run
  // out, in the order in which they were started.
  EXPECT_EQ(journal, (Journal{"a0", "b0", "a1", "b1", "a-end", "b-end"}));
  EXPECT_EQ(world.Routines().Count(), 0u);
}

TEST(Routine, StopBeforeAndAfterTheEnd) {
  World world;
  bool destroyed = false;
  int steps = 0;
  RoutineHandle handle = RoutineRunner::Run(Forever(&destroyed, &steps));
  world.Step(0.1);
  // One pass at Run and one in the Step make two.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(RoutineRunner::IsRunning(handle));
  RoutineRunner::Stop(handle);
  // No Step comes between Stop and this check, so the frame must be freed by Stop itself.
  EXPECT_TRUE(destroyed) << "stopping frees the routine and its locals";
  world.Step(0.1);
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(RoutineRunner::IsRunning(handle));

  RoutineRunner::Stop(handle);           // already stopped
  RoutineRunner::Stop(RoutineHandle{});  // never started
  RoutineRunner::Stop(RoutineHandle{12345, 7});

  Journal journal;
  // With zero steps the routine never waits, so it is already over when Run hands back its handle.
  RoutineHandle finished = RoutineRunner::Run(Ticker(journal, "x", 0));
  EXPECT_FALSE(RoutineRunner::IsRunning(finished));
  RoutineRunner::Stop(finished);
  // The stale handle's slot is reused by the next routine, which must survive the old Stop.
  RoutineHandle next = RoutineRunner::Run(Forever(&destroyed, &steps));
  RoutineRunner::Stop(finished);
  EXPECT_TRUE(RoutineRunner::IsRunning(next));
}

TEST(Routine, StopBeforeAnyRunCreatesTheHost) {
  World world;
  // An empty world has no host object. Even a Stop with nothing to stop makes one, which takes the
  // count from 0 to 1.
  EXPECT_EQ(world.ObjectCount(), 0u);
  RoutineRunner::Stop(RoutineHandle{});
  EXPECT_EQ(world.ObjectCount(), 1u);
}

TEST(Routine, StopFromInsideItself) {
  World world;
  RoutineHandle self;
  int after = 0;
  // The pointers are parameters and so are copied into the coroutine frame. Captures would stay in
  // the lambda object, which would then have to outlive the routine.
  auto body = [](RoutineHandle* me, int* afterStop) -> Routine {
    // This wait is needed: the handle is assigned only after Run returns, so reading it during the
    // first run would give the empty one.
    co_await NextFrame{};
    RoutineRunner::Stop(*me);
    // Stop was called by the running body, which carries on to this wait. It must not be resumed
    // from here.
    co_await NextFrame{};
    ++*afterStop;
  };
  self = RoutineRunner::Run(body(&self, &after));
  world.Step(0.1);
  world.Step(0.1);
  EXPECT_EQ(after, 0);
  EXPECT_FALSE(RoutineRunner::IsRunning(self));
}

struct WaitCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  float timeScale;
  bool realtime;
  int expectedFrame;  // frame in which the wait ends, or -1 for never (within 30 frames)
};

class RoutineWait : public testing::TestWithParam<WaitCase> {};

TEST_P(RoutineWait, EndsOnTheRightFrame) {
  const WaitCase& c = GetParam();
  World world;
  world.Clock().SetTimeScale(c.timeScale);
  int endedAt = -1;
  auto body = [](World* w, bool realtime, int* ended) -> Routine {
    if (realtime) {
      co_await WaitSecondsRealtime{1.0};
    } else {
      co_await WaitSeconds{1.0};
    }
    *ended = static_cast<int>(w->Clock().FrameCount());
  };
  RoutineRunner::Run(body(&world, c.realtime, &endedAt));
  // Eight frames of 0.125 make exactly one second, with no rounding in binary. At half speed each
  // frame counts 0.0625, which takes 16 frames; at scale 0 the scaled wait gets nowhere, while the
  // realtime one still ends on frame 8.
  for (int i = 0; i < 30; ++i) world.Step(0.125);
  EXPECT_EQ(endedAt, c.expectedFrame);
}

INSTANTIATE_TEST_SUITE_P(Waits, RoutineWait,
                         testing::Values(WaitCase{"scaled", 1.0f, false, 8}, WaitCase{"half_speed", 0.5f, false, 16},
                                         WaitCase{"paused", 0.0f, false, -1},
                                         WaitCase{"realtime_paused", 0.0f, true, 8}),
                         [](const testing::TestParamInfo<WaitCase>& param) { return std::string(param.param.name); });

TEST(Routine, WaitZeroSecondsStillWaitsAFrame) {
  World world;
  int steps = 0;
  auto body = [](int* s) -> Routine {
    co_await WaitSeconds{0.0};
    ++*s;
  };
  RoutineRunner::Run(body(&steps));
  // Zero seconds are over at once, yet the routine must still suspend and resume only in the next
  // Step.
  EXPECT_EQ(steps, 0);
  world.Step(0.1);
  EXPECT_EQ(steps, 1);
}

// Puts the routine phases in the journal relative to Update and LateUpdate.
class PhaseProbe : public Component {
 public:
  explicit PhaseProbe(Journal* journal) : _journal(journal) {}
  void Update() override { _journal->push_back("Update"); }
  void LateUpdate() override { _journal->push_back("LateUpdate"); }

 private:
  Journal* _journal;
};

TEST(Routine, EndOfFrameAndPredicateWaits) {
  World world;
  Journal journal;
  world.CreateObject("probe")->AddComponent<PhaseProbe>(&journal);
  bool ready = false;
  auto body = [](Journal* j, bool* flag) -> Routine {
    co_await EndOfFrame{};
    j->push_back("EndOfFrame");
    co_await NextFrame{};
    j->push_back("NextFrame");
    // The predicate holds a copy of the pointer, not of the flag, so it sees the change the test
    // makes later.
    co_await WaitUntil{[flag] { return *flag; }};
    j->push_back("Until");
  };
  RoutineRunner::Run(body(&journal, &ready));
  world.Step(0.1);
  world.Step(0.1);
  // The flag is still false in this frame, so it adds only "Update" and "LateUpdate".
  world.Step(0.1);
  ready = true;
  world.Step(0.1);
  // Four frames: EndOfFrame resumes after LateUpdate, while NextFrame and a fulfilled WaitUntil
  // resume between Update and LateUpdate.
  EXPECT_EQ(journal, (Journal{"Update", "LateUpdate", "EndOfFrame", "Update", "NextFrame", "LateUpdate", "Update",
                              "LateUpdate", "Update", "Until", "LateUpdate"}));
}

Routine Child(Journal& journal, bool fail) {
  journal.push_back("child-start");
  co_await NextFrame{};
  // Thrown after the wait, so the failure arises during a Step and not inside Run.
  if (fail) throw std::runtime_error("child failed");
  journal.push_back("child-end");
}

Routine Parent(Journal& journal, bool fail) {
  journal.push_back("parent-start");
  // The child starts within this await, and the parent goes on in the same frame in which the
  // child ends. Nothing is caught here, so an exception from the child ends the parent too.
  co_await Child(journal, fail);
  journal.push_back("parent-end");
}

TEST(Routine, AwaitsANestedRoutine) {
  World world;
  Journal journal;
  RoutineRunner::Run(Parent(journal, false));
  EXPECT_EQ(journal, (Journal{"parent-start", "child-start"}));
  world.Step(0.1);
  EXPECT_EQ(journal, (Journal{"parent-start", "child-start", "child-end", "parent-end"}));
}

TEST(Routine, FailureInANestedRoutineEndsTheRoutineAndIsLogged) {
  testing_support::LogCapture log;
  World world;
  Journal journal;
  RoutineHandle handle = RoutineRunner::Run(Parent(journal, true));
  world.Step(0.1);
  EXPECT_EQ(journal, (Journal{"parent-start", "child-start"}));
  EXPECT_FALSE(RoutineRunner::IsRunning(handle));
  EXPECT_TRUE(log.Contains("child failed"));
}

TEST(Routine, EndsWithItsHost) {
  World world;
  bool destroyed = false;
  int steps = 0;
  Journal journal;
  RoutineRunner::Run(Forever(&destroyed, &steps));
  // Run made the host, the only root object, so the front root below is that host.
  ASSERT_EQ(world.Roots().size(), 1u);
  world.Roots().front()->Destroy();
  world.Step(0.1);
  world.Step(0.1);
  EXPECT_TRUE(destroyed);
  // Only the run at the start counts: the routine is not resumed once its host has been told to
  // go.
  EXPECT_EQ(steps, 1);
  // The next call makes a new host.
  RoutineRunner::Run(Ticker(journal, "n", 1));
  world.Step(0.1);
  EXPECT_EQ(journal, (Journal{"n0", "n-end"}));
}

TEST(Routine, ComponentRoutineStopsWhenItsObjectIsInactive) {
  World world;
  bool destroyed = false;
  int steps = 0;
  Journal journal;
  auto* component = world.CreateObject("owner")->AddComponent<PhaseProbe>(&journal);
  component->StartRoutine(Forever(&destroyed, &steps));
  // Switched off before the first Step, so the routine gets no second run and its frame is freed
  // by the end of that Step.
  component->Owner()->SetActive(false);
  world.Step(0.1);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(steps, 1);
  // Made only now, so that the count covers the refused start alone.
  testing_support::LogCapture log;
  EXPECT_FALSE(component->StartRoutine(Forever(&destroyed, &steps)));
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
}

TEST(AppLifecycleHook, ForwardsEveryNotification) {
  World world;
  Journal journal;
  AppLifecycleHook hook([&] { journal.push_back("start"); }, [&] { journal.push_back("update"); },
                        [&](bool on) { journal.push_back(on ? "enabled" : "disabled"); },
                        [&](bool paused) { journal.push_back(paused ? "paused" : "resumed"); });
  // The enabled callback has already run when the constructor returns; "start" waits for the first
  // Step and comes just before the first "update".
  EXPECT_EQ(journal, (Journal{"enabled"}));
  world.Step(0.1);
  world.SetApplicationPaused(true);
  world.SetApplicationPaused(false);
  world.Step(0.1);
  hook.Destroy();
  world.Step(0.1);
  EXPECT_EQ(journal, (Journal{"enabled", "start", "update", "paused", "resumed", "update", "disabled"}));
  EXPECT_EQ(hook.HostObject(), nullptr);
  hook.Destroy();  // twice is fine
}

TEST(AppLifecycleHook, EmptyCallbacksDoNothing) {
  testing_support::LogCapture log;
  World world;
  // Each of the four callbacks is null, and the steps and pauses below would call them all.
  AppLifecycleHook hook(nullptr, nullptr, nullptr, nullptr);
  world.Step(0.1);
  world.SetApplicationPaused(true);
  world.SetApplicationPaused(false);
  world.Step(0.1);
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
