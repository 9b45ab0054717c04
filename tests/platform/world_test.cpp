/*
 * Drives a world frame by frame and checks lifecycle order, deferred destruction, handles, error
 * logging, parenting, transforms and the clock. Many tests attach Probe components, which write
 * their hooks into one shared journal, and compare that journal with the exact sequence expected.
 * Awake, OnEnable and OnDisable run inside the call that changes the active state, while Start,
 * Update and LateUpdate come from Step, which also carries out pending destruction at its end.
 * Tests that look at a single change clear the journal just before it, so that earlier hooks stay
 * out of the comparison.
 */
#include "platform/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/log_capture.h"

namespace {

using platform::Component;
using platform::GameObject;
using platform::Handle;
using platform::World;

constexpr double Dt = 1.0 / 30.0;

// Records every lifecycle call, as "name:Hook", into a shared journal.
class Probe : public Component {
 public:
  Probe(std::vector<std::string>* journal, std::string name) : _journal(journal), _name(std::move(name)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    // Noted before the callbacks run, so the journal shows the call even when a callback throws.
    Note("Update");
    if (onUpdate) onUpdate();
    // The callback is moved out of the member before it runs, so it cannot run twice, and it may
    // set `once` again for a later frame.
    if (once) std::exchange(once, nullptr)();
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

  // Runs at each Update for as long as it is set; an empty function is skipped.
  std::function<void()> onUpdate;
  std::function<void()> once;  // run by the next Update only

 private:
  void Note(const char* hook) { _journal->push_back(_name + ":" + hook); }
  std::vector<std::string>* _journal;
  std::string _name;
};

using Journal = std::vector<std::string>;

TEST(World, LifecycleRunsInOrder) {
  // Declared before the world so that it outlives it: destroying a world runs OnDisable and
  // OnDestroy on what is left, and a Probe writes those into the journal.
  Journal journal;
  World world;
  GameObject* object = world.CreateObject("a");
  object->AddComponent<Probe>(&journal, "a");
  EXPECT_EQ(journal, (Journal{"a:Awake", "a:OnEnable"}));

  world.Step(Dt);
  world.Step(Dt);
  // Start comes once, before the first Update; the second step adds only Update and LateUpdate.
  EXPECT_EQ(journal, (Journal{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate", "a:Update",
                              "a:LateUpdate"}));

  journal.clear();
  object->SetActive(false);
  // Adds nothing to the journal, as the object is inactive. After it wakes again there is no
  // second Awake or Start.
  world.Step(Dt);
  object->SetActive(true);
  world.Step(Dt);
  EXPECT_EQ(journal, (Journal{"a:OnDisable", "a:OnEnable", "a:Update", "a:LateUpdate"}));

  journal.clear();
  object->Destroy();
  EXPECT_TRUE(journal.empty()) << "destroy waits for the end of the frame";
  // The object gets no further Update in this step, only its teardown.
  world.Step(Dt);
  EXPECT_EQ(journal, (Journal{"a:OnDisable", "a:OnDestroy"}));
  EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST(World, InactiveObjectDefersAwakeAndDisabledComponentGetsNoEnable) {
  Journal journal;
  World world;
  GameObject* parent = world.CreateObject("parent");
  // Has to come before the components are added: on an active object Awake would run inside
  // AddComponent.
  parent->SetActive(false);
  GameObject* child = world.CreateObject("child", parent);
  child->AddComponent<Probe>(&journal, "c");
  child->AddComponent<Probe>(&journal, "d")->SetEnabled(false);
  EXPECT_FALSE(child->ActiveInHierarchy());
  world.Step(Dt);
  EXPECT_TRUE(journal.empty());

  parent->SetActive(true);
  world.Step(Dt);
  // A disabled component still gets its Awake when the object wakes, but no OnEnable, Start or
  // Update.
  EXPECT_EQ(journal, (Journal{"c:Awake", "c:OnEnable", "d:Awake", "c:Start", "c:Update", "c:LateUpdate"}));
}

TEST(World, ComponentAddedDuringUpdateStartsNextFrame) {
  Journal journal;
  World world;
  GameObject* object = world.CreateObject("a");
  auto* a = object->AddComponent<Probe>(&journal, "a");
  world.Step(Dt);
  a->once = [&] {
    object->AddComponent<Probe>(&journal, "b");
  };
  journal.clear();
  world.Step(Dt);
  // Awake and OnEnable of the new component run inside AddComponent, in the middle of the Update
  // walk. Its Start, Update and LateUpdate wait for the next step, where Start precedes the
  // Updates of all components.
  EXPECT_EQ(journal, (Journal{"a:Update", "b:Awake", "b:OnEnable", "a:LateUpdate"}));
  journal.clear();
  world.Step(Dt);
  EXPECT_EQ(journal, (Journal{"b:Start", "a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
}

TEST(World, ObjectsChangedMidWalk) {
  Journal journal;
  World world;
  GameObject* first = world.CreateObject("first");
  auto* driver = first->AddComponent<Probe>(&journal, "first");
  GameObject* doomed = world.CreateObject("doomed");
  doomed->AddComponent<Probe>(&journal, "doomed");
  GameObject* sleeper = world.CreateObject("sleeper");
  sleeper->AddComponent<Probe>(&journal, "sleeper");
  GameObject* waking = world.CreateObject("waking");
  waking->SetActive(false);
  waking->AddComponent<Probe>(&journal, "waking");
  world.Step(Dt);

  // The driver belongs to the object created first and updates first, so the other three change
  // state before the walk reaches them.
  driver->once = [&] {
    doomed->Destroy();
    sleeper->SetActive(false);
    waking->SetActive(true);
  };
  journal.clear();
  world.Step(Dt);
  // The doomed object loses its Update at once although its hooks run only after LateUpdate. The
  // sleeper is disabled on the spot, and the waking object is awake but not yet started.
  EXPECT_EQ(journal, (Journal{"first:Update", "sleeper:OnDisable", "waking:Awake", "waking:OnEnable",
                              "first:LateUpdate", "doomed:OnDisable", "doomed:OnDestroy"}));
  journal.clear();
  world.Step(Dt);
  EXPECT_EQ(journal, (Journal{"waking:Start", "first:Update", "waking:Update", "first:LateUpdate",
                              "waking:LateUpdate"}));
}

TEST(World, DestroyTakesTheSubtreeAndHooksMayDestroyMore) {
  Journal journal;
  World world;
  GameObject* root = world.CreateObject("root");
  GameObject* child = world.CreateObject("child", root);
  child->AddComponent<Probe>(&journal, "child");
  GameObject* bystander = world.CreateObject("bystander");
  struct Chain : Component {
    GameObject* next = nullptr;
    // The bystander has no link to the root's subtree, so only this call, made while the root is
    // being torn down, can remove it.
    void OnDestroy() override { next->Destroy(); }
  };
  root->AddComponent<Chain>()->next = bystander;
  world.Step(Dt);
  root->Destroy();
  world.Step(Dt);
  // Zero after a single step: a destroy asked for by a hook during teardown is carried out in the
  // same frame.
  EXPECT_EQ(world.ObjectCount(), 0u);
  EXPECT_EQ(journal.back(), "child:OnDestroy");
}

TEST(World, HandlesReadAsAbsentAfterDestroy) {
  World world;
  GameObject* object = world.CreateObject("a");
  // Dies before the world here, so the Probe that writes to it must be gone by the end of the
  // test.
  Journal journal;
  auto* component = object->AddComponent<Probe>(&journal, "a");
  Handle<GameObject> objectHandle = object;
  Handle<Probe> componentHandle = component;
  Handle<GameObject> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(objectHandle.Get(), object);
  EXPECT_EQ(componentHandle.Get(), component);

  // Destroys the component alone; its object and the handle to that object stay valid.
  world.Destroy(component);
  world.Step(Dt);
  EXPECT_FALSE(componentHandle);
  EXPECT_EQ(objectHandle.Get(), object);
  EXPECT_EQ(object->Components().size(), 0u);

  object->Destroy();
  EXPECT_TRUE(objectHandle) << "still there until the frame ends";
  world.Step(Dt);
  EXPECT_FALSE(objectHandle);
  // A new object may reuse the slot; the old handle must not see it.
  GameObject* reused = world.CreateObject("b");
  EXPECT_FALSE(objectHandle);
  EXPECT_EQ(Handle<GameObject>(reused).Get(), reused);
}

TEST(World, ExceptionInUpdateIsLoggedOnceAndPlayGoesOn) {
  testing_support::LogCapture log;
  Journal journal;
  World world;
  GameObject* object = world.CreateObject("a");
  auto* thrower = object->AddComponent<Probe>(&journal, "t");
  thrower->onUpdate = [] { throw std::runtime_error("boom"); };
  object->AddComponent<Probe>(&journal, "b");
  world.Step(Dt);
  world.Step(Dt);
  // Two steps give two updates of the component added after the thrower, so an exception does not
  // end the walk.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "b:Update"), 2);
  // The second step must not add another error for the same component.
  EXPECT_EQ(log.Count(platform::Log::Level::Error), 1u);
  EXPECT_TRUE(log.Contains("boom"));
  EXPECT_FALSE(log.Lines().front().stackTrace.empty());
}

TEST(World, ReparentingUnderInactiveParentDisables) {
  Journal journal;
  World world;
  GameObject* inactive = world.CreateObject("inactive");
  inactive->SetActive(false);
  GameObject* object = world.CreateObject("a");
  object->AddComponent<Probe>(&journal, "a");
  // OnDisable runs inside SetParent, without a step. The object's own flag stays true, and only
  // its state in the hierarchy changes.
  object->SetParent(inactive);
  EXPECT_FALSE(object->ActiveInHierarchy());
  EXPECT_TRUE(object->ActiveSelf());
  EXPECT_EQ(journal.back(), "a:OnDisable");
  EXPECT_EQ(inactive->Children().size(), 1u);
  EXPECT_TRUE(world.Roots().size() == 1u);
  object->SetParent(object);  // refused: no cycles
  EXPECT_EQ(object->Parent(), inactive);
}

TEST(World, TransformsComposeParentFirst) {
  World world;
  GameObject* parent = world.CreateObject("parent");
  parent->Local().position = {10.0f, 0.0f, 0.0f};
  parent->Local().rotationZ = 90.0f;
  parent->Local().scale = {2.0f, 2.0f, 1.0f};
  GameObject* child = world.CreateObject("child", parent);
  child->Local().position = {1.0f, 0.0f, 0.0f};

  // The parent's scale turns (1, 0) into (2, 0), its rotation of 90 degrees turns that into (0,
  // 2), and its position moves it to (10, 2).
  const glm::vec3 world_position = child->WorldPosition();
  EXPECT_NEAR(world_position.x, 10.0f, 1e-5f);
  EXPECT_NEAR(world_position.y, 2.0f, 1e-5f);
  const glm::vec3 back = child->InverseTransformPoint(child->TransformPoint({0.5f, -3.0f, 0.0f}));
  EXPECT_NEAR(back.x, 0.5f, 1e-5f);
  EXPECT_NEAR(back.y, -3.0f, 1e-5f);
  // The same steps backwards: (10, 4) less (10, 0) is (0, 4), turned back it is (4, 0), and halved
  // it is (2, 0).
  child->SetWorldPosition({10.0f, 4.0f, 0.0f});
  EXPECT_NEAR(child->Local().position.x, 2.0f, 1e-5f);
  EXPECT_NEAR(child->Local().position.y, 0.0f, 1e-5f);
}

TEST(World, ShutdownDisablesAndDestroysEverything) {
  Journal journal;
  {
    World world;
    GameObject* root = world.CreateObject("root");
    world.CreateObject("child", root)->AddComponent<Probe>(&journal, "c");
    world.Step(Dt);
    journal.clear();
  }
  EXPECT_EQ(journal, (Journal{"c:OnDisable", "c:OnDestroy"}));
  EXPECT_EQ(World::Current(), nullptr);
}

TEST(World, ClockScalesDeltaButNotUnscaledTime) {
  World world;
  world.Step(0.1);
  world.Clock().SetTimeScale(0.5f);
  world.Step(0.1);
  world.Clock().SetTimeScale(0.0f);
  world.Step(0.1);
  EXPECT_EQ(world.Clock().FrameCount(), 3u);
  EXPECT_FLOAT_EQ(world.Clock().DeltaTime(), 0.0f);
  // 0.1 at full speed, 0.05 at half speed and nothing while stopped. The stopped frame still
  // counts as a frame and adds to the unscaled time.
  EXPECT_NEAR(world.Clock().Time(), 0.15, 1e-12);
  EXPECT_NEAR(world.Clock().UnscaledTime(), 0.3, 1e-12);
}

// An object kept by a static that was made before any object is destroyed at exit after the
// handle registry, made with that first object, would have been: the registry must still be there.
struct KeptUntilExit {
  KeptUntilExit() {}  // made at run time, so that its exit handler comes before the registry's
  std::unique_ptr<platform::EngineObject> object;
};

TEST(HandleDeathTest, AnObjectKeptByAStaticIsDestroyedSafelyAtExit) {
  // This style runs the test binary anew for the child. A plain fork would inherit a registry
  // already made by earlier tests, and the exit order described above would not arise.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit handlers run in reverse order of registration, so the registry's turn comes before that
  // of `kept`. A crash in the late destructor would change the exit code.
  EXPECT_EXIT(
      {
        static KeptUntilExit kept;
        kept.object = std::make_unique<platform::EngineObject>();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
