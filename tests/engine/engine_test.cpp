/*
 * Drives the engine through its static interface inside a small platform world and compares what
 * fake modules saw with what was expected. Each test creates modules, registers them, plays
 * commands or changes state, and moves time forward with Step. Modules write what happens to them
 * into one shared journal, tagged with the frame number, so a single comparison checks both order
 * and timing. The tests own the modules and hand the engine raw pointers. Loads are finished by
 * hand through a static list, which outlives a single test and so is emptied before a test counts
 * on it.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/flow_commands.h"
#include "engine/game_settings.h"
#include "engine/scene_commands.h"
#include "engine/ui_commands.h"
#include "engine/platform_pointer_input.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/world.h"
#include "resources/asset_loader.h"
#include "tests/common/log_capture.h"
#include "resources/resource_set.h"
#include "tests/engine/easing_table.h"

namespace {

using engine::Engine;

// The timeline counts a step of this length as 33 ms, not 33.3, and the expected frame numbers
// below rest on that: thirty steps make 990 ms, and the thirty-first makes 1023 ms.
constexpr double Dt = 1.0 / 30.0;

using Journal = std::vector<std::string>;

// A module that plays a few record classes by scheduling journal entries, and records every call
// the engine makes.
class FakeModule : public engine::IModule,
                   public engine::IInputHandler,
                   public engine::IVariablesListener,
                   public engine::ISettingsListener,
                   public engine::IAutoModeModule {
 public:
  // Both pointers are borrowed and must outlive the module. The frame is kept as a pointer because
  // it is read anew for each journal entry.
  FakeModule(std::string moduleName, Journal* journal, const int* frame)
      : name(std::move(moduleName)), _journal(journal), _frame(frame) {}

  // The entry is written before the hook runs, so the journal shows the call even when the hook
  // registers, unregisters or destroys modules.
  void SetActive(bool active) override {
    Note(active ? "show" : "hide");
    if (onSetActive) onSetActive(active);
  }
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override {
    if (onPreload) onPreload(commands, queue);
  }
  // The throw comes first, so a module with throwInApply set never reaches its hook. True claims
  // the command; without a hook the module claims nothing.
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override {
    if (throwInApply) throw std::runtime_error("broken module");
    if (onApply) return onApply(timeline, command, assets);
    return false;
  }
  void Begin(engine::Timeline&, const engine::CommandList& commands, resources::IAssetProvider&) override {
    Note("begin:" + std::to_string(commands.size()));
  }
  // Adds one element per update, so the size counts the updates and the values show the time
  // handed to each.
  void UpdateModule(engine::Timeline&, float dt) override { dts.push_back(dt); }

  bool IsBusy() override { return busy; }
  // The engine passes whole numbers, and the result decides whether modules further down the list
  // still get the tap.
  bool OnInput(int32_t x, int32_t y, int32_t width, int32_t height) override {
    Note("tap:" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
         std::to_string(height));
    return consumes;
  }
  // Keeps the address rather than a copy, so a test can check that it was given the engine's own
  // map.
  void OnVariablesChanged(engine::VariableMap& variables) override {
    announced.push_back(&variables);
    Note("variables");
  }
  void ApplySettings(const engine::GameSettings& settings) override {
    Note("settings:" + std::to_string(settings.textAnimation));
  }
  // Writes the three flags as digits in argument order: true, false, true becomes "auto:101".
  void SetAutoMode(bool enabled, bool tapStopsAuto, bool choiceStopsAuto) override {
    Note("auto:" + std::to_string(enabled) + std::to_string(tapStopsAuto) + std::to_string(choiceStopsAuto));
  }

  // Builds entries such as "front:text:t1@33": module, event, then the frame on which it happened.
  void Note(const std::string& what) { _journal->push_back(name + ":" + what + "@" + std::to_string(*_frame)); }

  std::string name;
  std::function<void(bool)> onSetActive;
  std::function<void(const engine::CommandList&, resources::IPreloadQueue&)> onPreload;
  std::function<bool(engine::Timeline&, const engine::CommandPtr&, resources::IAssetProvider&)> onApply;
  bool throwInApply = false;
  bool busy = false;
  bool consumes = false;
  std::vector<float> dts;
  std::vector<engine::VariableMap*> announced;

 private:
  Journal* _journal;
  const int* _frame;
};

// A class apart from the numbered ones, so it can be registered next to them.
class OtherModule : public FakeModule {
 public:
  using FakeModule::FakeModule;
};

// Registration tells modules apart by class: each test module gets a class of its own.
template <int N>
class Numbered final : public FakeModule {
 public:
  using FakeModule::FakeModule;
};

// GoogleTest builds a new fixture for each test, so the world, the journal and the frame count
// start afresh, while static state of the engine, the platform input and the loaders carries over
// unless a test resets it.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = world.CreateObject("story")->AddComponent<Engine>();
    // The engine keeps this address in static state, beyond the life of the fixture, which is why
    // TearDown has to take it back.
    Engine::SetPointerInput(&pointer);
  }
  void TearDown() override { Engine::SetPointerInput(nullptr); }

  // N chooses the class, not just a label. Two modules in one test need different numbers, or the
  // second registration is refused as a duplicate.
  template <int N>
  std::unique_ptr<FakeModule> Module(const std::string& name) {
    return std::make_unique<Numbered<N>>(name, &journal, &frame);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // Raised before the world runs, so entries from the first step read "@1" and those made
      // before any step read "@0".
      ++frame;
      world.Step(Dt);
    }
  }
  // Entries of the journal that start with `prefix`.
  Journal Entries(const std::string& prefix) const {
    // Searching backwards from position 0 can match only at the very start, so "m:t" finds
    // "m:two@40" but not an entry that has it further in.
    Journal out;
    for (const auto& entry : journal)
      if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    return out;
  }

  platform::World world;
  // Owned by the world. Once its object has been destroyed this pointer must not be used, and the
  // tests ask Engine::Instance() instead.
  Engine* engine = nullptr;
  engine::PointerInputState pointer;
  Journal journal;
  int frame = 0;
};

// Returns the concrete type, so a test can fill in further fields before the command goes into a
// list as its base type.
template <class T, class... Init>
std::shared_ptr<T> Make(std::string id, float startTime) {
  auto command = std::make_shared<T>();
  command->id = std::move(id);
  command->startTime = startTime;
  return command;
}

TEST_F(EngineTest, PlaysACommandListFrameByFrame) {
  auto front = Module<1>("front");
  auto end = Module<2>("end");
  std::map<int, std::vector<float>> eased;  // easing -> value per frame
  // Turns each command it knows into a timeline entry and claims it with true. The expression gets
  // false here and so goes on to the second module.
  front->onApply = [&](engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) {
    if (auto* text = dynamic_cast<engine::Text*>(command.get())) {
      // The id is copied into the callback because the local pointer is gone by the time the event
      // fires. The module is captured by reference and lives until the test ends.
      timeline.AddEvent(text->id, text->startTime, [&, id = text->id](float) { front->Note("text:" + id); });
      return true;
    }
    if (auto* add = dynamic_cast<engine::AddObject*>(command.get())) {
      timeline.AddEvent(add->id, add->condition, add->startTime, [&, id = add->id](float) { front->Note("add:" + id); });
      return true;
    }
    if (auto* move = dynamic_cast<engine::MoveObjectXY*>(command.get())) {
      const int easing = static_cast<int>(move->easing);
      // Values are gathered per easing, one for each frame the lerp is active, so every curve can
      // be sampled by index afterwards.
      timeline.AddLerp(move->id, move->startTime, move->time, move->easing, [&, easing](float value) {
        eased[easing].push_back(value);
      });
      return true;
    }
    return false;
  };
  end->onApply = [&](engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) {
    if (auto* expression = dynamic_cast<engine::Expression*>(command.get())) {
      const engine::Command* raw = command.get();
      // The raw pointer identifies the command for ExecuteOnce. It stays valid because the command
      // list holds the command until the test ends.
      timeline.AddEvent(expression->id, expression->startTime, [&, raw, statement = expression->expression](float) {
        end->Note("expression");
        Engine::ExecuteOnce(raw, statement);
      });
      return true;
    }
    return false;
  };
  Engine::RegisterModule(end.get(), false, 0);
  // Registered second but with a lower order, so it stands first in the list. The journal check
  // below, with "front" ahead of "end", depends on it.
  Engine::RegisterModule(front.get(), false, -100);

  engine::CommandList commands;
  commands.push_back(Make<engine::Text>("t1", 1.0f));
  // Both objects wait for the same variable, which the expression sets at 1.0 s. One fires before
  // that, at 0.5 s, and the other after it, at 1.2 s.
  auto early = Make<engine::AddObject>("early", 0.5f);
  early->condition = "seen == 1";
  auto late = Make<engine::AddObject>("late", 1.2f);
  late->condition = "seen == 1";
  auto expression = Make<engine::Expression>("e1", 1.0f);
  expression->expression = "seen = 1";
  commands.insert(commands.end(), {early, late, expression});
  commands.push_back(nullptr);  // a type this system could not make
  commands.push_back(Make<engine::Jump>("untaken", 1.5f));  // no module plays it
  // One move for each easing value, all with the same timing, so their samples fall on the same
  // frames.
  for (int easing = 0; easing < engine::EasingCount; ++easing) {
    // Starts on the first real frame (33 ms) and lasts 528 ms: 16 frames.
    auto move = Make<engine::MoveObjectXY>("move" + std::to_string(easing), 0.0333f);
    move->time = 0.528f;
    move->easing = static_cast<engine::Easing>(easing);
    commands.push_back(move);
  }

  bool done = false;
  Engine::PlayCommands(commands, [&] {
    done = true;
    journal.push_back("done");
  });
  // Nothing to load: prepared, begun and advanced to time 0 before PlayCommands returns.
  ASSERT_TRUE(done);
  EXPECT_FALSE(Engine::IsPreparing());
  EXPECT_TRUE(Engine::IsPlaying());
  // Begin runs in the jump that makes the timeline current and again in its first step at time 0.
  EXPECT_EQ(journal, (Journal{"front:begin:28@0", "end:begin:28@0", "front:begin:28@0", "end:begin:28@0", "done"}));
  // A command that no module claims still gets an event under its id.
  EXPECT_TRUE(engine->CurrentTimeline()->HasEvent("untaken"));
  EXPECT_EQ(engine->CurrentTimeline(), engine->StateTimeline());
  // Drops the entries made inside PlayCommands, so the checks below see only what the frames
  // produced.
  journal.clear();

  // Enough frames for the last expected event: 1.2 s is passed on the 37th full step (37 x 33 =
  // 1221 ms), which is frame 39 after the two frames at dt 0.
  Step(45);
  // Two frames at dt 0 after a new state, then 1/30 s steps: 1.0 s (999 ms) on the 31st.
  EXPECT_EQ(Entries("front:text"), (Journal{"front:text:t1@33"}));
  EXPECT_EQ(Entries("end:expression"), (Journal{"end:expression@33"}));
  // The condition is tested when the event fires: only the event after the expression runs.
  EXPECT_EQ(Entries("front:add"), (Journal{"front:add:late@39"}));
  EXPECT_EQ(engine->Variables().variables.at("seen"), "1");

  // Exactly 45 updates for 45 steps also shows that PlayCommands, though it advances the timeline
  // to time 0, does not update the modules itself.
  ASSERT_EQ(front->dts.size(), 45u);
  EXPECT_EQ(front->dts[0], 0.0f);
  EXPECT_EQ(front->dts[1], 0.0f);
  EXPECT_EQ(front->dts[2], static_cast<float>(Dt));
  EXPECT_EQ(end->dts, front->dts);

  // Frames 3, 7, 11 and 19 are 0, 132, 264 and 528 ms into each lerp: progress 0, 0.25, 0.5, 1.
  for (const engine_test::CurveCase& curve : engine_test::Curves) {
    const std::vector<float>& values = eased[static_cast<int>(curve.easing)];
    // Sixteen steps of 33 ms cover the 528 ms, and the starting value makes 17. Nothing more may
    // arrive in the frames left after the lerp has ended.
    ASSERT_EQ(values.size(), 17u) << static_cast<int>(curve.easing);
    // Index i is i frames after the start: index 4 is 132 ms, and 132 / 528 = 0.25.
    const size_t samples[] = {0, 4, 8, 16};
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(values[samples[i]], curve.values[i], 1e-5f) << static_cast<int>(curve.easing) << " sample " << i;
  }
}

TEST_F(EngineTest, PausedEngineStillUpdatesModulesAndTakesTaps) {
  auto module = Module<1>("m");
  module->consumes = true;
  Engine::RegisterModule(module.get(), false, 0);
  Engine::PlayCommands({}, nullptr);
  Step(3);
  // Taken before the pause. The step made while paused must leave the timeline at this very time.
  const int32_t at = engine->CurrentTimeline()->CurrentMs();
  Engine::SetPaused(true);
  EXPECT_TRUE(Engine::IsPaused());
  EXPECT_FALSE(Engine::IsPlaying());
  EXPECT_FALSE(Engine::SkipToEnd());
  pointer.state = {true, 5.0f, 5.0f, 100, 100, false};
  Step();
  EXPECT_EQ(engine->CurrentTimeline()->CurrentMs(), at);
  // Only the timeline stands still; modules are still given the full frame time.
  EXPECT_EQ(module->dts.back(), static_cast<float>(Dt));
  EXPECT_EQ(Entries("m:tap").size(), 1u);
}

TEST_F(EngineTest, EditedVariablesAreAnnouncedOnceOnTheNextFrame) {
  auto listener = Module<1>("listener");
  Engine::RegisterModule(listener.get(), false, 0);
  // The edit goes through the returned reference, after the call is over, so the engine can notice
  // it only later, on the next frame.
  Engine::EditVariables()["player"] = "you";
  EXPECT_TRUE(listener->announced.empty());
  Step();
  ASSERT_EQ(listener->announced.size(), 1u);
  EXPECT_EQ(listener->announced[0], &engine->Variables().variables);  // the live map
  Step();
  EXPECT_EQ(listener->announced.size(), 1u);

  Engine::EditVariables();  // no change
  Step();
  EXPECT_EQ(listener->announced.size(), 1u);

  // A command on the stack is enough, since ExecuteOnce uses it only to tell whether its statement
  // has run already.
  engine::Text command;
  Engine::ExecuteOnce(&command, "gold = 5");  // scripts do not announce
  Engine::ExecuteOnce(&command, "gold = 6");  // and run once per command
  Step();
  EXPECT_EQ(listener->announced.size(), 1u);
  EXPECT_EQ(engine->Variables().variables.at("gold"), "5");
  // Edits nothing itself. The announcement comes because "gold" differs from what was last
  // announced, whereas the bare call above found no difference and stayed silent.
  Engine::EditVariables();  // the next edit sees the script's change too
  Step();
  EXPECT_EQ(listener->announced.size(), 2u);
}

// The content module has order -100 and so is asked before the scene. A tap goes down the list
// until a module consumes it.
TEST_F(EngineTest, TapsFollowModuleOrderAndTheBusyState) {
  auto scene = Module<1>("scene");
  auto content = Module<2>("content");
  Engine::RegisterModule(scene.get(), false, 0);
  Engine::RegisterModule(content.get(), false, -100);
  struct Case {
    engine::PointerState pointer;
    bool contentConsumes;
    bool contentBusy;
    Journal taps;
  };
  // Positions are cut to whole pixels, 10.7 to 10. The valid range runs from 0 up to but not
  // including the size, so x = 100 on a width of 100 is outside. The range must be tested before
  // cutting, because -0.5 would otherwise become 0 and count as inside.
  const Case cases[] = {
      {{true, 10.7f, 20.2f, 100, 50, false}, false, false, {"content:tap:10,20 100x50", "scene:tap:10,20 100x50"}},
      {{true, 10.7f, 20.2f, 100, 50, false}, true, false, {"content:tap:10,20 100x50"}},
      {{true, 10.0f, 20.0f, 100, 50, false}, false, true, {}},   // busy: nobody
      {{true, 10.0f, 20.0f, 100, 50, true}, false, false, {}},   // over a UI control
      {{true, 100.0f, 20.0f, 100, 50, false}, false, false, {}}, // outside the screen
      {{true, -0.5f, 20.0f, 100, 50, false}, false, false, {}},
      {{false, 10.0f, 20.0f, 100, 50, false}, false, false, {}}, // no press this frame
  };
  for (const Case& c : cases) {
    journal.clear();
    pointer.state = c.pointer;
    content->consumes = c.contentConsumes;
    content->busy = c.contentBusy;
    Step();
    Journal taps;
    // The frame suffix is cut off because each case runs on a frame of its own.
    for (const auto& entry : journal)
      if (entry.find(":tap:") != std::string::npos) taps.push_back(entry.substr(0, entry.find('@')));
    EXPECT_EQ(taps, c.taps);
  }
  // Neither module is busy or consuming after the last case, so with the first case's press only
  // the missing input source can hold the tap back.
  Engine::SetPointerInput(nullptr);
  pointer.state = cases[0].pointer;
  journal.clear();
  Step();
  EXPECT_TRUE(Entries("content:tap").empty());
}

TEST_F(EngineTest, TapsCanComeFromThePlatformInput) {
  auto module = Module<1>("m");
  Engine::RegisterModule(module.get(), false, 0);
  engine::PlatformPointerInput platformInput;
  Engine::SetPointerInput(&platformInput);
  platform::Screen::SetSize(200, 100);
  // The platform input is static, so it is reset here and again at the end to keep events from
  // passing between tests.
  platform::Input::Reset();
  platform::InputEvent press;
  press.type = platform::InputEvent::Type::PointerDown;
  press.position = {12.5f, 40.0f};
  platform::Input::Queue(press);
  // Queued events become the current frame's input only in Update, so it has to run before the
  // engine's step.
  platform::Input::Update();
  Step();
  platform::Input::Update();  // the press is over: no second tap
  Step();
  EXPECT_EQ(Entries("m:tap"), (Journal{"m:tap:12,40 200x100@1"}));
  platform::Input::Reset();
}

TEST_F(EngineTest, RegistrationMatchesTheExactClass) {
  class Base : public FakeModule {
   public:
    using FakeModule::FakeModule;
  };
  class Derived : public Base {
   public:
    using Base::Base;
  };
  // The first two are of the same class and compete for one place; their names play no part in
  // that.
  Base a("a", &journal, &frame);
  Base b("b", &journal, &frame);
  OtherModule c("c", &journal, &frame);
  auto derived = std::make_unique<Derived>("derived", &journal, &frame);
  using List = std::vector<engine::IModule*>;
  Engine::RegisterModule(&a, false, 0);
  Engine::RegisterModule(derived.get(), false, 0);  // a subclass is another class
  EXPECT_EQ(Engine::Modules(), (List{&a, derived.get()}));
  // The order of -1 makes no difference here: without the replace flag the module already listed
  // wins.
  Engine::RegisterModule(&b, false, -1);  // a Base is there already
  EXPECT_EQ(Engine::Modules(), (List{&a, derived.get()}));
  Engine::RegisterModule(&b, true, -1);  // replaces it, at the front
  EXPECT_EQ(Engine::Modules(), (List{&b, derived.get()}));
  // The replace flag does no harm when there is nothing of that class to replace; the module is
  // simply placed by its order.
  Engine::RegisterModule(&c, true, 5);
  EXPECT_EQ(Engine::Modules(), (List{&b, derived.get(), &c}));
  Engine::UnregisterModule(&a);  // not registered: nothing
  Engine::UnregisterModule(&c);
  EXPECT_EQ(Engine::Modules(), (List{&b, derived.get()}));
  derived.reset();  // a destroyed module leaves the list
  EXPECT_EQ(Engine::Modules(), (List{&b}));
  Engine::UnregisterModule(&b);
}

TEST_F(EngineTest, FrontModulesEnabledLastStandFirst) {
  auto qte = Module<1>("qte");
  auto content = std::make_unique<OtherModule>("content", &journal, &frame);
  Engine::RegisterModule(qte.get(), false, -100);
  // With -100 a later registration goes in front of an earlier one of equal order, while modules
  // of order 0 in the other tests line up in the order they came.
  Engine::RegisterModule(content.get(), false, -100);
  ASSERT_EQ(Engine::Modules(), (std::vector<engine::IModule*>{content.get(), qte.get()}));
  Engine::PlayCommands({Make<engine::Text>("t", 0.0f)}, nullptr);
  EXPECT_EQ(journal, (Journal{"content:begin:1@0", "qte:begin:1@0", "content:begin:1@0", "qte:begin:1@0"}));
}

TEST_F(EngineTest, HidingAndShowingKeepsTheModuleList) {
  // Component modules unregister when hidden and register when shown; inside SetEnabled they
  // keep their place.
  auto first = Module<1>("first");
  auto second = Module<2>("second");
  for (FakeModule* m : {first.get(), second.get()}) {
    // Captures the pointer by value, because the loop variable changes with each module.
    m->onSetActive = [m](bool active) {
      if (active) {
        // Order -100 would move the module to the front if taken literally, so the unchanged list
        // below shows that the old place wins during SetEnabled.
        Engine::RegisterModule(m, false, -100);
      } else {
        Engine::UnregisterModule(m);
      }
    };
  }
  Engine::RegisterModule(first.get(), false, 0);
  Engine::RegisterModule(second.get(), false, 0);
  const auto before = Engine::Modules();
  Engine::SetEnabled(false);
  EXPECT_FALSE(engine->Enabled());
  EXPECT_EQ(Engine::Modules(), before);
  const size_t updates = first->dts.size();
  Step();  // no frame step while off
  EXPECT_EQ(first->dts.size(), updates);
  Engine::SetEnabled(true);
  EXPECT_EQ(Engine::Modules(), before);
  // "show" carries frame 1 because the fixture's frame count went up even though the engine was
  // off.
  EXPECT_EQ(Entries("first:"), (Journal{"first:hide@0", "first:show@1"}));
  Step();
  EXPECT_EQ(first->dts.size(), updates + 1);
}

TEST_F(EngineTest, RegistrationStaysHonouredWhileTheEngineIsOff) {
  auto kept = Module<1>("kept");
  auto doomed = Module<2>("doomed");
  auto spawner = Module<3>("spawner");
  auto spawned = Module<4>("spawned");
  Engine::RegisterModule(kept.get(), false, 0);
  Engine::RegisterModule(doomed.get(), false, 0);
  Engine::RegisterModule(spawner.get(), false, 0);
  // Showing one module brings up another one that was never registered.
  spawner->onSetActive = [&](bool active) {
    // Runs in the middle of the engine's walk over its modules, so the list grows while it is
    // being walked.
    if (active) Engine::RegisterModule(spawned.get(), false, 0);
  };
  auto late = Module<5>("late");

  Engine::SetEnabled(false);
  doomed.reset();  // destroyed while off: must leave the list at once
  Engine::RegisterModule(late.get(), false, 0);  // registered while off: must not be lost
  EXPECT_EQ(Engine::Modules(), (std::vector<engine::IModule*>{kept.get(), spawner.get(), late.get()}));
  // The spawned module lands behind the late one, since it is registered only during this call.
  Engine::SetEnabled(true);
  EXPECT_EQ(Engine::Modules(),
            (std::vector<engine::IModule*>{kept.get(), spawner.get(), late.get(), spawned.get()}));
  Step();  // every listed module is alive and updated
  EXPECT_EQ(spawned->dts.size(), 1u);

  // Destroyed inside the walk itself.
  kept->onSetActive = [&](bool) { late.reset(); };
  // "kept" comes first in the list, so it destroys "late" before the walk gets there. The walk
  // must then pass over the destroyed module instead of calling it.
  Engine::SetEnabled(false);
  EXPECT_EQ(Engine::Modules(), (std::vector<engine::IModule*>{kept.get(), spawner.get(), spawned.get()}));
  kept->onSetActive = nullptr;
  Engine::SetEnabled(true);
}

TEST_F(EngineTest, ModuleFailuresStayWithTheirModule) {
  auto broken = Module<1>("broken");
  auto healthy = Module<2>("healthy");
  broken->throwInApply = true;
  broken->onPreload = [](const engine::CommandList&, resources::IPreloadQueue&) {
    throw std::runtime_error("broken preload");
  };
  int applied = 0;
  healthy->onApply = [&](engine::Timeline&, const engine::CommandPtr&, resources::IAssetProvider&) {
    ++applied;
    return true;
  };
  // The failing module stands first, so its exceptions come before the other one has been asked.
  Engine::RegisterModule(broken.get(), false, -1);
  Engine::RegisterModule(healthy.get(), false, 0);
  bool done = false;
  Engine::PlayCommands({Make<engine::Text>("a", 0.0f), Make<engine::Text>("b", 0.0f)}, [&] { done = true; });
  EXPECT_TRUE(done);
  // An exception in Apply counts as not claimed: both commands still reach the second module.
  EXPECT_EQ(applied, 2);
  EXPECT_FALSE(engine->CurrentTimeline()->HasEvent("a"));  // taken: no placeholder
}

TEST_F(EngineTest, SettingsAndAutoModeReachTheirModules) {
  auto module = Module<1>("m");
  Engine::RegisterModule(module.get(), false, 0);
  // Null settings are accepted and reach no module, as the single entry below shows.
  Engine::ApplySettings(nullptr);
  engine::GameSettings settings;
  settings.textAnimation = false;
  Engine::ApplySettings(&settings);
  EXPECT_EQ(Entries("m:settings"), (Journal{"m:settings:0@0"}));
  Engine::SetAutoMode(true, false, true);
  Engine::SetAutoMode(false, true, false);
  EXPECT_EQ(Entries("m:auto"), (Journal{"m:auto:101@0", "m:auto:010@0"}));
  Engine::UnregisterModule(module.get());
  Engine::SetAutoMode(true, true, true);  // a module no longer listed hears nothing
  EXPECT_EQ(Entries("m:auto").size(), 2u);
}

TEST_F(EngineTest, JumpsStayInTheStateTimelineAndSkipTwoFrames) {
  auto module = Module<1>("m");
  module->onApply = [&](engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) {
    timeline.AddEvent(command->id, command->startTime, [&, id = command->id](float) { module->Note(id); });
    // Closes the segment after each command, so the timeline halts there and the second command
    // waits for a jump.
    timeline.BeginSegment();
    return true;
  };
  Engine::RegisterModule(module.get(), false, 0);
  Engine::PlayCommands({Make<engine::Text>("one", 0.0f), Make<engine::Text>("two", 1.0f)}, nullptr);
  // About 1254 ms of frame time, more than the 1.0 s start of "two", so only the segment end can
  // have kept it from running.
  Step(40);
  EXPECT_EQ(Entries("m:t"), Journal{});  // "one" ran inside PlayCommands, before frame 1
  EXPECT_EQ(Entries("m:one"), (Journal{"m:one@0"}));
  const auto state = engine->CurrentTimeline();
  EXPECT_EQ(state->CurrentMs(), 0);  // held at the end of the first segment
  bool done = false;
  // The jump does its work inside the call: the event fires on frame 40, with no further step.
  Engine::Jump("two", true, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(engine->CurrentTimeline(), state);
  EXPECT_EQ(Entries("m:two"), (Journal{"m:two@40"}));
  EXPECT_EQ(engine->FrameSkip(), 2);
  Step(3);
  // The 40 earlier steps filled indexes 0 to 39, so these are the first updates after the jump.
  // The two skipped frames get no time.
  EXPECT_EQ(module->dts[40], 0.0f);
  EXPECT_EQ(module->dts[41], 0.0f);
  EXPECT_EQ(module->dts[42], static_cast<float>(Dt));
}

// A loader whose load completes when the test says so.
class ManualLoader : public resources::AssetLoader<std::string> {
 public:
  static inline int loads = 0;
  // Shared by all loaders of this class and kept between tests, so each test empties it before
  // counting its own loads.
  static inline std::vector<std::function<void()>> pending;

  void Load(const Paths& paths, std::function<void()> onComplete) override {
    ++loads;
    // The weak wrapper lets a completion run after its loader is gone, when it does nothing. The
    // asset is stored before onComplete is called, because that call can finish the preparation
    // and have modules read the asset at once.
    pending.push_back(WeakCallback<ManualLoader>([path = paths.at(0), onComplete = std::move(onComplete)](ManualLoader& self) {
      self.asset = std::make_shared<std::string>("data of " + path);
      onComplete();
    }));
  }
  void Release() override { asset.reset(); }
};

TEST_F(EngineTest, PreparationWaitsForItsAssetsAndCarriesThemOver) {
  ManualLoader::loads = 0;
  ManualLoader::pending.clear();
  auto module = Module<1>("m");
  // Only banners ask for an image; the request names the loader type and the path under which
  // Apply later looks the asset up.
  module->onPreload = [](const engine::CommandList& commands, resources::IPreloadQueue& queue) {
    for (const auto& command : commands)
      if (auto* banner = dynamic_cast<engine::Banner*>(command.get())) queue.Request<ManualLoader>(banner->image);
  };
  std::vector<std::string> seen;
  module->onApply = [&](engine::Timeline&, const engine::CommandPtr& command, resources::IAssetProvider& assets) {
    auto* banner = dynamic_cast<engine::Banner*>(command.get());
    if (!banner) return false;
    const std::shared_ptr<std::string> image = assets.Get<std::string>(banner->image);
    seen.push_back(image ? *image : "none");
    return true;
  };
  Engine::RegisterModule(module.get(), false, 0);

  auto banner = Make<engine::Banner>("b", 0.0f);
  banner->image = "a.png";
  bool done = false;
  Engine::PlayCommands({banner}, [&] { done = true; });
  EXPECT_TRUE(Engine::IsPreparing());
  EXPECT_FALSE(Engine::IsPlaying());
  EXPECT_FALSE(done);
  bool refused = false;
  // The refused call still runs its own callback at once, and the first preparation carries on
  // undisturbed.
  Engine::PlayCommands({}, [&] { refused = true; });  // one preparation at a time
  EXPECT_TRUE(refused);
  Step();
  ASSERT_EQ(ManualLoader::pending.size(), 1u);
  // The list is emptied before the callback runs, so a load started by the completion would land
  // in a fresh list. The old list lives until the end of the statement.
  std::exchange(ManualLoader::pending, {})[0]();
  EXPECT_TRUE(done);
  EXPECT_FALSE(Engine::IsPreparing());
  EXPECT_EQ(seen, (std::vector<std::string>{"data of a.png"}));

  // The next state needs the same image: it is taken over, not loaded again, and ready at once.
  auto again = Make<engine::Banner>("b2", 0.0f);
  again->image = "a.png";
  // Held so that the old set can still be looked at once the engine has moved on to a new one.
  const auto firstSet = engine->Assets();
  done = false;
  Engine::PlayCommands({again}, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_EQ(ManualLoader::loads, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"data of a.png", "data of a.png"}));
  EXPECT_NE(engine->Assets(), firstSet);
  EXPECT_EQ(firstSet->Count(), 0u);  // the previous set was released after the handover
}

class ThrowingLoader : public resources::AssetLoader<std::string> {
 public:
  // Throws before reporting completion, so the engine itself has to count this load as ended or
  // the preparation would wait forever.
  void Load(const Paths&, std::function<void()>) override { throw std::runtime_error("no such codec"); }
  void Release() override {}
};

TEST_F(EngineTest, ALoaderThatThrowsEndsItsLoadAndThePreparationGoesOn) {
  ManualLoader::pending.clear();
  auto module = Module<1>("m");
  // The failing request comes first, to show that its exception does not stop the second one from
  // being made.
  module->onPreload = [](const engine::CommandList&, resources::IPreloadQueue& queue) {
    queue.Request<ThrowingLoader>("bad.png");
    queue.Request<ManualLoader>("good.png");
  };
  std::vector<std::string> seen;
  module->onApply = [&](engine::Timeline&, const engine::CommandPtr&, resources::IAssetProvider& assets) {
    for (const char* name : {"bad.png", "good.png"}) {
      const std::shared_ptr<std::string> asset = assets.Get<std::string>(name);
      seen.push_back(asset ? *asset : "none");
    }
    return true;
  };
  Engine::RegisterModule(module.get(), false, 0);
  // Has to exist before PlayCommands, because the load fails inside that call.
  testing_support::LogCapture log;
  bool done = false;
  Engine::PlayCommands({Make<engine::Text>("t", 0.0f)}, [&] { done = true; });
  EXPECT_TRUE(log.Contains("Loading \"bad.png\" failed: no such codec"));
  ASSERT_EQ(ManualLoader::pending.size(), 1u);
  std::exchange(ManualLoader::pending, {})[0]();
  EXPECT_TRUE(done);
  EXPECT_FALSE(Engine::IsPreparing());
  // The failed asset reads as null while its neighbour arrives normally.
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "data of good.png"}));
}

TEST_F(EngineTest, AnEngineDestroyedWhileLoadingIgnoresLateCompletions) {
  ManualLoader::pending.clear();
  auto module = Module<1>("m");
  module->onPreload = [](const engine::CommandList&, resources::IPreloadQueue& queue) {
    queue.Request<ManualLoader>("late.png");
  };
  Engine::RegisterModule(module.get(), false, 0);
  bool done = false;
  Engine::PlayCommands({Make<engine::Text>("t", 0.0f)}, [&] { done = true; });
  ASSERT_EQ(ManualLoader::pending.size(), 1u);
  world.Destroy(engine->Owner());
  // The destruction is checked only after a step, and by then no instance is left.
  Step();
  EXPECT_EQ(Engine::Instance(), nullptr);
  std::exchange(ManualLoader::pending, {})[0]();  // the loader is gone: nothing happens
  EXPECT_FALSE(done);
}

TEST_F(EngineTest, SubstituteVariablesReplacesTagsLastToFirst) {
  auto& variables = Engine::EditVariables();
  variables["player"] = "you";
  variables["tag"] = "<variable player/>";
  variables["empty"] = "";
  // Tags read the variables only; an override yields an empty text, just like an unknown name.
  Engine::OverrideVariables()["secret"] = "no";
  struct Case {
    const char* text;
    const char* result;
  };
  // Spaces and "=" in front of the name are ignored. In the unclosed case the search starts at the
  // last tag, finds no end and stops, so the complete tag before it stays as it is too.
  for (const Case& c : {
           Case{"Hi <variable player/>!", "Hi you!"},
           Case{"Hi <variable nobody/>!", "Hi !"},
           Case{"<variable a/> <variable b", "<variable a/> <variable b"},
           Case{"<variable =player/>|<variable = player />|<variable player/>", "you|you|you"},
           Case{"<variable tag/>", "<variable player/>"},  // inserted text is not searched again
           Case{"<variable empty/>.<variable secret/>", "."},
           Case{"<variable player/><variable player/>", "youyou"},
           Case{"no tags", "no tags"},
           Case{"", ""},
       }) {
    EXPECT_EQ(Engine::SubstituteVariables(c.text), c.result) << c.text;
  }
}

TEST_F(EngineTest, ASecondEngineDoesNotTakeOver) {
  // Creating it leaves the instance alone. It does not step in later either: only an engine made
  // after the first has gone becomes the new instance.
  Engine* second = world.CreateObject("other")->AddComponent<Engine>();
  EXPECT_EQ(Engine::Instance(), engine);
  world.Destroy(engine->Owner());
  Step();
  EXPECT_EQ(Engine::Instance(), nullptr);  // not replaced by one made earlier
  Engine* third = world.CreateObject("third")->AddComponent<Engine>();
  EXPECT_EQ(Engine::Instance(), third);
  (void)second;
}

}  // namespace
