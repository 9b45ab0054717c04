// The scene commands as the timeline plays them: what Apply schedules, and what the actions do to
// objects, the camera and the layers when their time comes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/timeline.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/shader.h"
#include "platform/world.h"
#include "resources/resource_set.h"
#include "scene/anchor_node.h"
#include "scene/effect_nodes.h"
#include "scene/scene_2d.h"
#include "scene/variants_node.h"
#include "tests/scene/scene_fakes.h"

namespace {

using platform::GameObject;
using scene::Scene2D;
using scene::SceneObject;
using scene_testing::Leaf;

// Every command helper below builds on this one. With no explicit start a command belongs to time
// 0, and Play has already run those by the time it returns.
template <class T>
std::shared_ptr<T> Make(float startTime = 0.0f) {
  auto command = std::make_shared<T>();
  command->startTime = startTime;
  return command;
}

// The two ids are independent: objectId names the instance, descriptionId the description it is
// built from. Add("d", "dress") makes an object "d" out of the dress description, and a second add
// may name the same object with another description.
std::shared_ptr<engine::AddObject> Add(std::string objectId, std::string descriptionId, float at = 0.0f) {
  auto add = Make<engine::AddObject>(at);
  add->objectID = std::move(objectId);
  add->descriptionID = std::move(descriptionId);
  return add;
}

// time is the length of the move and at is when it starts, both in seconds. MoveXY("a", 180, 10,
// 1, 1.0f, 2.0f) therefore runs from second 2 to second 3, while a time of 0 places the object in
// one step.
std::shared_ptr<engine::MoveObjectXY> MoveXY(std::string objectId, float x, float y, float scale, float time,
                                             float at = 0.0f, engine::Easing easing = engine::Easing::Linear) {
  auto move = Make<engine::MoveObjectXY>(at);
  move->objectID = std::move(objectId);
  move->x = x;
  move->y = y;
  move->scale = scale;
  move->time = time;
  move->easing = easing;
  return move;
}

// The goal is another object instead of coordinates, so it depends on where that object stands. An
// id that no object has counts as a place too: (0, 0) at scale 1.
std::shared_ptr<engine::MoveObjectID> MoveTo(std::string objectId, std::string target, float time, float at = 0.0f) {
  auto move = Make<engine::MoveObjectID>(at);
  move->objectID = std::move(objectId);
  move->targetID = std::move(target);
  move->time = time;
  return move;
}

std::shared_ptr<engine::SetObjectColor> Tint(std::string objectId, float r, float g, float b, float saturation,
                                             float time, float at = 0.0f) {
  auto color = Make<engine::SetObjectColor>(at);
  color->objectID = std::move(objectId);
  color->r = r;
  color->g = g;
  color->b = b;
  color->saturation = saturation;
  color->time = time;
  return color;
}

// With out set, the object is hidden when the transition ends; without it, the object ends up
// shown at its normal place.
std::shared_ptr<engine::ObjectTransition> Transition(std::string objectId, engine::ObjectTransition::Type type,
                                                     float time, bool out, float at = 0.0f) {
  auto transition = Make<engine::ObjectTransition>(at);
  transition->objectID = std::move(objectId);
  transition->type = type;
  transition->time = time;
  transition->outTransition = out;
  return transition;
}

// An empty next leaves the object without a click target, so it does not take presses.
std::shared_ptr<engine::SetObjectClickable> Clickable(std::string objectId, std::string next, float at = 0.0f) {
  auto clickable = Make<engine::SetObjectClickable>(at);
  clickable->objectID = std::move(objectId);
  clickable->nextID = std::move(next);
  return clickable;
}

// half is a half size in world units: {1, 1} gives a box 2 world units wide, which is 20 canvas
// units here. The boxes are centred on world (0, 0), the middle of the screen, which is why the
// tests press pixel (200, 100) although the objects stand at canvas (0, 0).
std::shared_ptr<scene_testing::LeafDescription> Boxed(std::string id, std::string layer, glm::vec2 center,
                                                      glm::vec2 half) {
  auto leaf = Leaf(std::move(id), std::move(layer));
  leaf->hasBox = true;
  leaf->box.center = {center, 0.0f};
  leaf->box.extents = {half, 0.0f};
  return leaf;
}

// A 200 x 100 canvas with layers "back" (influence 0.5) and "front", seen by a camera of
// orthographic size 5 on a 400 x 200 screen: one canvas unit is 0.1 world units and 2 pixels.
// Descriptions: boxed leaves "a", "b", "c" in "front" and "sky" in "back", and "rig", a group
// holding the anchor "spot" at (10, 5).
class SceneCommandsTest : public ::testing::Test {
 protected:
  // The factories are registered before any command can build a node, and the cameras are set
  // before the canvas, layers and descriptions arrive. A test can then go straight to Play.
  void SetUp() override {
    // The screen size is static state shared with other tests, so the old size is kept here and
    // put back in TearDown.
    screenBefore = {platform::Screen::Width(), platform::Screen::Height()};
    platform::Screen::SetSize(400, 200);
    scene::RegisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::RegisterNodeFactory<scene::TransformNode::Description>(&groups);
    scene::RegisterNodeFactory<scene::AnchorNode::Description>(&anchors);
    scene::RegisterNodeFactory<scene::VariantsNode::Description>(&variants);
    root = world.CreateObject("scene root");
    GameObject* cameraObject = world.CreateObject("main camera");
    cameraObject->Local().position = {0, 0, -10};
    camera = cameraObject->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(5.0f);
    sceneObject = world.CreateObject("scene");
    scene2d = sceneObject->AddComponent<Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    scene2d->SetShakeSeed(7);
    // The canvas, layers and descriptions below are handed over through static functions that take
    // no scene, so this scene has to be the current instance first.
    ASSERT_EQ(Scene2D::Instance(), scene2d);

    // The anchor is a child of the group, so its (10, 5) adds to wherever the rig is placed: with
    // the rig at (30, 10) the spot is at (40, 15).
    auto rig = std::make_shared<scene::TransformNode::Description>();
    rig->id = "rig";
    auto spot = std::make_shared<scene::AnchorNode::Description>();
    spot->id = "spot";
    spot->layer = "front";
    spot->x = 10;
    spot->y = 5;
    rig->children = {spot};
    // The value of the variable "shirt" picks the leaf under the same key. Until an object has
    // that variable, neither "red" nor "blue" exists below it.
    auto dress = std::make_shared<scene::VariantsNode::Description>();
    dress->id = "dress";
    dress->name = "shirt";
    dress->values["red"] = Leaf("red", "front");
    dress->values["blue"] = Leaf("blue", "front");
    // The three front leaves share one box, so a press in the middle hits all of them and only the
    // ordering rules decide which one gets it. The sky's box is 20 x 10 world units, exactly the
    // 200 x 100 canvas.
    descriptions = {Boxed("a", "front", {0, 0}, {1, 1}), Boxed("b", "front", {0, 0}, {1, 1}),
                    Boxed("c", "front", {0, 0}, {1, 1}), Boxed("sky", "back", {0, 0}, {10, 5}), rig, dress};
    Scene2D::SetCanvasSize(200, 100);
    const std::vector<scene::LayerDescription> layers = {{"back", 0.5f}, {"front", 1.0f}};
    Scene2D::SetLayers(&layers);
    Scene2D::SetDescriptions(&descriptions);
  }
  // Input, dragging, the factory registrations, the canvas and the screen size are static and
  // would carry over into the next test. The drag callback goes first, because it may refer to
  // locals of a test that has already returned. The scene is destroyed and the world stepped
  // before the factories that made its nodes are unregistered.
  void TearDown() override {
    Scene2D::StopObjectDragging();
    platform::Input::Reset();
    world.Destroy(sceneObject);
    world.Step(0.0);
    scene::UnregisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::UnregisterNodeFactory<scene::TransformNode::Description>(&groups);
    scene::UnregisterNodeFactory<scene::AnchorNode::Description>(&anchors);
    scene::UnregisterNodeFactory<scene::VariantsNode::Description>(&variants);
    scene::Canvas() = {};
    platform::Screen::SetSize(screenBefore.x, screenBefore.y);
  }

  // Builds the timeline of `commands` as the engine would and plays its time-0 items.
  void Play(const engine::CommandList& commands) {
    // A test may call Play several times. Each call replaces the timeline and begins again on the
    // same scene, so time restarts at 0. The list may hold only commands that Apply takes, since a
    // declined one fails the test.
    timeline = std::make_unique<engine::Timeline>();
    scene2d->Begin(*timeline, commands, assets);
    for (const auto& command : commands) EXPECT_TRUE(scene2d->Apply(*timeline, command, assets));
    timeline->Tick(0.0f);
  }
  // Steps the timeline towards `seconds` in frames of 1/30 s (33 ms each); the time stops at
  // the end of the segment.
  void RunTo(float seconds) {
    // The loop counts its own milliseconds instead of reading the timeline again, so it ends even
    // when the timeline has stopped at the end of its segment. It never steps past the goal but
    // may stop up to 32 ms short: RunTo(0.5f) from 0 makes 15 steps and stops at 495 ms.
    for (int32_t ms = timeline->CurrentMs(); ms + 33 <= engine::SecondsToMs(seconds); ms += 33)
      timeline->Tick(1.0f / 30.0f);
  }
  // The id must belong to an existing object. Tests that expect an object to be absent ask
  // scene2d->FindObject themselves.
  SceneObject& Object(const std::string& id) {
    SceneObject* object = scene2d->FindObject(id);
    EXPECT_NE(object, nullptr) << id;
    return *object;
  }
  // This is the placement that moves, follows and drags change. Transitions shift the object
  // through ExtraOffset, which the tests read separately.
  glm::vec2 At(const std::string& id) { return Object(id).root->GetPosition(); }
  glm::vec3 LayerOffset(const std::string& layer) {
    return scene2d->GetCameraNode()->FindLayerTransform(layer)->Local().position;
  }

  // Members are destroyed in reverse order, so the timeline goes before the assets and factories,
  // and the world goes last.
  platform::World world;
  scene_testing::LeafFactory leaves;
  scene::TransformNode groups;
  scene::AnchorNode anchors;
  scene::VariantsNode variants;
  scene_testing::EmptyAssets assets;
  std::unique_ptr<engine::Timeline> timeline;
  GameObject* root = nullptr;
  GameObject* sceneObject = nullptr;
  platform::Camera* camera = nullptr;
  Scene2D* scene2d = nullptr;
  std::vector<scene::DescriptionPtr> descriptions;
  glm::ivec2 screenBefore{0};
};

// An event for no object that keeps the segment going, so that earlier lerps reach 1.
engine::CommandPtr Later(float at) {
  // The removal has no object to act on, so only its start time matters: a shake that ends at 1 s
  // can still be looked at after its end when Later(3.0f) is in the list.
  auto remove = Make<engine::RemoveObject>(at);
  remove->objectID = "nobody";
  return remove;
}

// The commands are applied to a timeline that is never ticked and that no Begin prepared. The
// result therefore speaks only of the command's type: most entries name no object at all and are
// still taken.
TEST_F(SceneCommandsTest, ApplyTakesTheSceneCommandsAndDeclinesOthers) {
  engine::Timeline plain;
  struct Case {
    engine::CommandPtr command;
    bool taken;
  };
  auto follow = Make<engine::FollowObject>();
  follow->time = 1;
  // All entries are held as the base pointer type, so Apply has to tell them apart by their
  // dynamic type. The bare Command at the end matches none of the scene's types.
  const Case cases[] = {
      {Add("a", "a"), true},
      {Make<engine::SetObjectVars>(), true},
      {Make<engine::RemoveObject>(), true},
      {MoveXY("a", 1, 2, 1, 0), true},
      {MoveTo("a", "b", 1), true},
      {follow, true},
      {Make<engine::FlipObject>(), true},
      {Make<engine::PushObjectFront>(), true},
      {Tint("a", 1, 1, 1, 1, 0), true},
      {Transition("a", engine::ObjectTransition::Type::Fade, 1, false), true},
      {Make<engine::AnimateObject>(), true},
      {Clickable("a", "next"), true},
      {Make<engine::MoveCameraXY>(), true},
      {Make<engine::MoveCameraID>(), true},
      {Make<engine::MoveCameraIDS>(), true},
      {Make<engine::CameraFollow>(), true},
      {Make<engine::ShakeCamera>(), true},
      {Make<engine::CameraColor>(), true},
      {Make<engine::Particles>(), true},
      {Make<engine::Video>(), true},
      {Make<engine::Command>(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(typeid(*c.command).name());
    EXPECT_EQ(scene2d->Apply(plain, c.command, assets), c.taken);
  }
  // Without scene data every command is declined, AddObject too.
  Scene2D::SetDescriptions(nullptr);
  for (const Case& c : cases) EXPECT_FALSE(scene2d->Apply(plain, c.command, assets));
}

// Sorted by id the objects would come out as a, b, c, so the expected c, a, b can only be the
// order of the first adds. The second add of "c" starts at 1 s and has not played, so it neither
// creates another object nor moves c to the front.
TEST_F(SceneCommandsTest, ObjectsAreMadeInTheOrderTheChapterFirstAddsThem) {
  Play({Add("c", "c"), Add("a", "a"), Add("b", "b"), Add("c", "a", 1.0f)});
  std::vector<std::string> order;
  for (const auto& [id, object] : *scene2d->Objects()) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
  // Each add put its object in front, in command order.
  EXPECT_LT(Object("c").drawOrder, Object("a").drawOrder);
  EXPECT_LT(Object("a").drawOrder, Object("b").drawOrder);
}

// Both lengths convert to 1 ms, yet moves and colours treat them differently, so the limit is
// compared in seconds. It lies at 0.001 but is not the same for all: a move or colour of exactly
// 0.001 is instant, while a transition of 0.001 still interpolates and only a shorter one is
// immediate.
TEST_F(SceneCommandsTest, InstantThresholdsFollowTheTimelinesMilliseconds) {
  // 0.001 s is exactly 1 ms in the timeline's conversion, so a transition of that length is a
  // real lerp, not a single step at progress 1.
  ASSERT_EQ(engine::SecondsToMs(0.001f), 1);
  ASSERT_EQ(engine::SecondsToMs(0.0011f), 1);
  struct Case {
    const char* name;
    engine::CommandPtr command;
    bool atTargetAfterFirstStep;
  };
  const Case cases[] = {
      {"move 0.001 is placed at once", MoveXY("a", 50, 20, 1, 0.001f), true},
      {"move 0.0011 is interpolated", MoveXY("a", 50, 20, 1, 0.0011f), false},
  };
  // Play has ticked only time 0, where a lerp is at progress 0. An instant move must already be at
  // (50, 20) and an interpolated one still exactly at (0, 0); a position in between fails both
  // checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play({Add("a", "a"), c.command});
    EXPECT_EQ(At("a") == glm::vec2(50, 20), c.atTargetAfterFirstStep);
    EXPECT_EQ(At("a") == glm::vec2(0, 0), !c.atTargetAfterFirstStep);
  }
  // Colour: at once up to 0.001, a lerp above.
  Play({Add("a", "a"), Tint("a", 0, 0, 0, 1, 0.001f)});
  EXPECT_EQ(Object("a").baseColor, glm::vec4(0, 0, 0, 1));
  Play({Add("a", "a"), Tint("a", 0, 0, 0, 1, 0.0011f)});
  // The lerp is at progress 0, so the object still has its white. The instant tint above had
  // already replaced baseColor at this point.
  EXPECT_EQ(Object("a").baseColor, glm::vec4(1));

  // Transition: 0.001 takes the lerp path (shown, offset at progress 0); 0.0009 is immediate.
  using Type = engine::ObjectTransition::Type;
  Play({Add("a", "a"), Transition("a", Type::PopBottom, 0.001f, false)});
  EXPECT_TRUE(Object("a").IsActive());
  EXPECT_LT(Object("a").root->ExtraOffset().y, 0.0f);
  // One frame is 33 ms, well past the end of the 1 ms transition, so the offset must be gone after
  // it.
  timeline->Tick(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(Object("a").root->ExtraOffset().y, 0.0f);
  Play({Add("a", "a"), Transition("a", Type::PopBottom, 0.0009f, true)});
  EXPECT_FALSE(Object("a").IsActive());
  EXPECT_FLOAT_EQ(Object("a").root->ExtraOffset().y, 0.0f);
}

TEST_F(SceneCommandsTest, MovesStartFromTheSettledPlacementAndOvershootWhenTheCurveDoes) {
  // b stands at (80, 10); a moves to it, then b moves away, then a moves on by XY.
  Play({Add("a", "a"), Add("b", "b"), MoveXY("b", 80, 10, 1, 0), MoveTo("a", "b", 1.0f),
        MoveXY("b", -40, -40, 2, 0, 1.2f), MoveXY("a", 180, 10, 1, 1.0f, 2.0f)});
  RunTo(0.5f);
  // The last frame is at 495 ms, so x is 80 x 0.495 = 39.6. The tolerance covers the distance
  // between the frame and the half second.
  EXPECT_NEAR(At("a").x, 40, 2.0);
  RunTo(1.9f);
  EXPECT_EQ(At("b"), glm::vec2(-40, -40));
  EXPECT_NEAR(At("a").x, 80, 0.1);
  RunTo(2.5f);
  // On the way from the settled (80, 10), not from where b went.
  const float p = static_cast<float>(timeline->CurrentMs() - engine::SecondsToMs(2.0f)) * 0.001f;
  ASSERT_GT(p, 0.3f);
  // The frames reach 2475 ms, so p is 0.475 and x is 80 + 47.5 = 127.5. Starting from b's new
  // place at (-40, -40) would also make y climb towards 10 instead of staying there.
  EXPECT_NEAR(At("a").x, 80 + 100 * p, 1e-2);
  EXPECT_NEAR(At("a").y, 10, 1e-3);

  // A target object that does not exist is (0, 0) at scale 1.
  Play({Add("a", "a"), MoveXY("a", 30, 30, 3, 0), MoveTo("a", "nobody", 0, 0.5f)});
  RunTo(1.0f);
  EXPECT_EQ(At("a"), glm::vec2(0, 0));
  EXPECT_FLOAT_EQ(Object("a").root->GetScale(), 1);

  // A back curve passes the target and comes back; a colour change stays between its ends.
  Play({Add("a", "a"), MoveXY("a", 100, 0, 1, 1.0f, 0, engine::Easing::OutBack), Tint("a", 0.2f, 0.6f, 1, 0.5f, 1.0f)});
  // 40 frames are 1320 ms, enough to cover the whole second of both commands. The highest x is
  // collected on the way because the overshoot is gone again by the end, when a is back near 100.
  float furthest = 0;
  for (int i = 0; i < 40; ++i) {
    timeline->Tick(1.0f / 30.0f);
    furthest = std::max(furthest, At("a").x);
    // color is the value of this frame, while baseColor holds the settled one. The tint runs from
    // white to its goal without the move's back curve, so it must stay between the two ends even
    // while x overshoots.
    const glm::vec4 c = Object("a").color;
    EXPECT_TRUE(c.r >= 0.2f && c.r <= 1 && c.g >= 0.6f && c.g <= 1 && c.b == 1) << c.r << " " << c.g;
    EXPECT_GE(Object("a").saturation, 0.5f);
  }
  EXPECT_GT(furthest, 105);
  EXPECT_NEAR(At("a").x, 100, 0.5);
  EXPECT_EQ(Object("a").baseColor, glm::vec4(0.2f, 0.6f, 1, 1));
}

// The camera depends on a, and a depends on b, but the commands are applied in the opposite order.
// If they also ran in that order, each follower would show its target's place from the frame
// before.
TEST_F(SceneCommandsTest, FollowersAndCamerasUseTheirTargetsPositionOfTheSameFrame) {
  auto cameraFollow = Make<engine::CameraFollow>();
  cameraFollow->targetID = "a";
  cameraFollow->time = 2;
  auto follow = Make<engine::FollowObject>();
  follow->objectID = "a";
  follow->targetID = "b";
  follow->time = 2;
  // Scheduled before the move they depend on: only their orders put them after it.
  Play({Add("a", "a"), Add("b", "b"), cameraFollow, follow, MoveXY("b", 120, 60, 2, 1.5f)});
  // b covers 120 units in 1.5 s, about 2.6 per frame, so a follower lagging by one frame would
  // clearly fail these exact comparisons.
  for (int i = 0; i < 20; ++i) {
    timeline->Tick(1.0f / 30.0f);
    EXPECT_EQ(At("a"), At("b"));
    EXPECT_FLOAT_EQ(Object("a").root->GetScale(), Object("b").root->GetScale());
    const engine::MoveCameraXY& view = scene2d->CameraPlacement();
    // The camera's placement is an offset from the canvas centre, (100, 50) here. A target in the
    // centre gives (0, 0), and centring on any other point subtracts half the canvas from it.
    EXPECT_FLOAT_EQ(view.x, At("b").x - 100);
    EXPECT_FLOAT_EQ(view.y, At("b").y - 50);
  }
  // Without this the loop would also pass if nothing moved. After 660 of 1500 ms b is at about
  // 52.8.
  EXPECT_GT(At("b").x, 10);
}

// The first move lasts 0.001 s and so settles in the time-0 step. The second starts from that
// settled placement, (40, 20) at scale 2.
TEST_F(SceneCommandsTest, CameraMovesSettleAndStartFromTheLastPlacement) {
  auto first = Make<engine::MoveCameraXY>();
  first->x = 40;
  first->y = 20;
  first->scale = 2;
  first->time = 0.001f;
  auto second = Make<engine::MoveCameraID>(0.5f);
  second->targetID = "rig";
  second->anchor = "spot";
  second->time = 1;
  Play({Add("rig", "rig"), MoveXY("rig", 30, 10, 1, 0), first, second});
  EXPECT_FLOAT_EQ(scene2d->CameraPlacement().x, 40);
  EXPECT_FLOAT_EQ(scene2d->CameraPlacement().scale, 2);
  RunTo(0.45f);
  // Taken at 429 ms, before the second move starts at 500. At the next stop, 990 ms, that move is
  // about half done: the layers have shifted while CameraPlacement still reports the old values.
  const glm::vec3 parked = scene2d->GetCameraNode()->FindLayerTransform("front")->Local().position;
  RunTo(1.0f);
  EXPECT_FLOAT_EQ(scene2d->CameraPlacement().x, 40) << "a move changes the placement only as it settles";
  EXPECT_NE(scene2d->GetCameraNode()->FindLayerTransform("front")->Local().position, parked);
  RunTo(2.0f);
  // The spot is at (40, 15) where roots are placed: the camera centres it.
  EXPECT_NEAR(scene2d->CameraPlacement().x, 40 - 100, 1e-3);
  EXPECT_NEAR(scene2d->CameraPlacement().y, 15 - 50, 1e-3);
  EXPECT_NEAR(scene2d->CameraPlacement().scale, 1, 1e-4);
}

// The swing is limited by the amount times the layer's influence and shrinks in a straight line to
// zero. "back" has influence 0.5, so an amount of 10 allows 5 units at the start and about 2.5 at
// 495 ms. The unknown layer "nowhere" is skipped.
TEST_F(SceneCommandsTest, ShakeStaysWithinTheAmountTimesInfluenceAndEndsAtRest) {
  auto shake = Make<engine::ShakeCamera>();
  shake->layers = {"back", "nowhere"};
  shake->amountX = -10;  // taken as its size
  shake->amountY = 0;
  shake->time = 1;
  auto later = Later(3.0f);
  Play({Add("sky", "sky"), Add("a", "a"), shake, later});
  const glm::vec3 rest = scene2d->GetCameraNode()->FindLayerTransform("front")->Local().position;
  bool moved = false;
  // 29 frames end at 957 ms, so each one falls inside the shake and p stays below 1.
  for (int i = 0; i < 29; ++i) {
    timeline->Tick(1.0f / 30.0f);
    const float p = static_cast<float>(timeline->CurrentMs()) / 1000.0f;
    const glm::vec3 back = LayerOffset("back");
    EXPECT_LE(std::abs(back.x), 10 * 0.5f * (1 - p) + 1e-4f);
    EXPECT_FLOAT_EQ(back.y, 0);
    EXPECT_EQ(LayerOffset("front"), rest) << "only the listed layers shake";
    moved = moved || back.x != 0;
  }
  // The limit alone would also hold for a layer that never moves.
  EXPECT_TRUE(moved);
  RunTo(1.2f);
  EXPECT_EQ(LayerOffset("back"), glm::vec3(0, 0, LayerOffset("back").z)) << "progress 1 leaves the layers at rest";

  // The same seed gives the same shake.
  std::vector<float> runs[2];
  for (auto& run : runs) {
    // The seed is set before Play because Play already runs the shake's first step. Setting it
    // afterwards, or only once for both runs, would let the second run continue from different
    // random numbers.
    scene2d->SetShakeSeed(99);
    Play({Add("sky", "sky"), shake, later});
    for (int i = 0; i < 5; ++i) {
      timeline->Tick(1.0f / 30.0f);
      run.push_back(LayerOffset("back").x);
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// A layer name differing only in case does not match, so the first command must leave both layers
// white.
TEST_F(SceneCommandsTest, LayerColoursReachTheirLayersOnlyAndNonFiniteValuesActAsZero) {
  auto unknown = Make<engine::CameraColor>();
  unknown->layers = {"Front", "nowhere"};  // names compare exactly
  unknown->r = 0;
  Play({Add("a", "a"), unknown});
  for (const auto& layer : scene2d->Layers()) EXPECT_EQ(layer->color, glm::vec4(1)) << layer->Name;

  auto tint = Make<engine::CameraColor>();
  tint->layers = {"back"};
  tint->r = 0.5f;
  // The green value acts as 0, so green fades from 1 to 0 and is about 0.5 halfway, while red goes
  // from 1 to 0.5 and is about 0.75. The command still plays in full and costs one warning.
  tint->g = std::nanf("");
  tint->b = 0;
  tint->saturation = 0.25f;
  tint->time = 1;
  std::vector<std::string> warnings;
  auto previous = platform::Log::SetSink([&](const platform::Log::Entry& entry) {
    if (entry.level == platform::Log::Level::Warning) warnings.emplace_back(entry.text);
  });
  Play({Add("a", "a"), tint});
  // The sink refers to the local warnings vector, so the previous one is put back as soon as the
  // part being counted is over.
  platform::Log::SetSink(previous);
  EXPECT_EQ(warnings.size(), 1u);
  RunTo(0.5f);
  // Layers() keeps the order given to SetLayers: index 0 is "back" and index 1 is "front".
  const scene::SceneLayer& back = *scene2d->Layers()[0];
  EXPECT_NEAR(back.color.r, 0.75f, 0.02f);
  EXPECT_NEAR(back.color.g, 0.5f, 0.02f);
  EXPECT_EQ(back.baseColor, glm::vec4(1));
  RunTo(1.5f);
  EXPECT_EQ(back.baseColor, glm::vec4(0.5f, 0, 0, 1));
  EXPECT_FLOAT_EQ(back.baseSaturation, 0.25f);
  EXPECT_EQ(scene2d->Layers()[1]->color, glm::vec4(1));
}

// Three commands carry two bad numbers each, so six bad values must give three warnings. A zero
// replaces only the bad value: a keeps its y of 5 but gets x 0 and scale 0.
TEST_F(SceneCommandsTest, NonFiniteNumbersActAsZeroWithOneWarningPerCommand) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  auto shake = Make<engine::ShakeCamera>();
  shake->layers = {"back"};
  shake->amountX = nan;
  shake->amountY = -inf;
  shake->time = 1;
  auto late = MoveXY("b", 7, 8, 1, inf, nan);  // no time, no start: placed at 0 at once
  std::vector<std::string> warnings;
  auto previous = platform::Log::SetSink([&](const platform::Log::Entry& entry) {
    if (entry.level == platform::Log::Level::Warning) warnings.emplace_back(entry.text);
  });
  Play({Add("a", "a"), Add("b", "b"), Add("sky", "sky"), MoveXY("a", nan, 5, inf, 0), shake, late});
  platform::Log::SetSink(previous);
  EXPECT_EQ(warnings.size(), 3u);
  EXPECT_EQ(At("a"), glm::vec2(0, 5));
  EXPECT_FLOAT_EQ(Object("a").root->GetScale(), 0);
  EXPECT_EQ(At("b"), glm::vec2(7, 8));
  // Both shake amounts have become 0, so the layer must stay where it is although the shake is
  // running.
  const glm::vec3 rest = LayerOffset("back");
  for (int i = 0; i < 5; ++i) {
    timeline->Tick(1.0f / 30.0f);
    EXPECT_EQ(LayerOffset("back"), rest);
  }
}

// The stops fall between the events: 132 ms is after the first flip and the push at 100, and 231
// ms is after the second flip at 200. By 1 s the half-second transitions have ended too.
TEST_F(SceneCommandsTest, FlipsPushesAndTransitionsLeaveTheirFinalState) {
  using Type = engine::ObjectTransition::Type;
  auto flip = Make<engine::FlipObject>(0.1f);
  flip->objectID = "a";
  auto flipBack = Make<engine::FlipObject>(0.2f);
  flipBack->objectID = "a";
  auto front = Make<engine::PushObjectFront>(0.1f);
  front->objectID = "a";
  Play({Add("a", "a"), Add("b", "b"), Add("c", "c"), flip, front, flipBack, Transition("b", Type::PopBottom, 0.5f, true),
        Transition("c", Type::PopLeft, 0.5f, false), Transition("sky", Type::WipeLeft, 0.5f, false),
        Later(2.0f)});
  EXPECT_FALSE(Object("a").root->IsFlipped());
  RunTo(0.15f);
  EXPECT_TRUE(Object("a").root->IsFlipped());
  // The orders were 0, 1, 2 for a, b, c. Pushing a to the front gives it 2 and moves the others
  // down by one, so the numbers stay without gaps or duplicates.
  EXPECT_EQ(Object("a").drawOrder, 2);
  EXPECT_EQ(Object("b").drawOrder, 0);
  EXPECT_EQ(Object("c").drawOrder, 1);
  // c comes in from beyond the left edge: its x is -k w, k = 100 / (2 x 5), w = 2.
  EXPECT_LT(Object("c").root->ExtraOffset().x, 0.0f);
  RunTo(0.25f);
  EXPECT_FALSE(Object("a").root->IsFlipped());
  RunTo(1.0f);
  EXPECT_FALSE(Object("b").IsActive()) << "an outgoing pop ends hidden";
  EXPECT_TRUE(Object("c").IsActive());
  EXPECT_EQ(Object("c").root->ExtraOffset(), glm::vec3(0));
  // No "sky" object: the wipe found nothing to act on.
  EXPECT_EQ(scene2d->FindObject("sky"), nullptr);

  // A material transition (a wipe runs as a fade when its shader is missing) hides the object
  // behind its stand-in while it runs; an incoming one shows it after, an outgoing one does not.
  if (!platform::Shader::Find("ObjectTransition/Wipe")) {
    EXPECT_EQ(scene2d->CreateMaterial("ObjectTransition/Wipe"), nullptr);
  }
  Play({Add("a", "a"), Add("b", "b"), Transition("a", Type::WipeLeft, 0.5f, false),
        Transition("b", Type::Blur, 0.5f, true)});
  EXPECT_FALSE(Object("a").IsActive());
  RunTo(1.0f);
  EXPECT_TRUE(Object("a").IsActive());
  EXPECT_FALSE(Object("b").IsActive());
}

// A later SetObjectVars replaces only the keys it names: "size" survives from the first command
// while "shirt" changes from red to blue.
TEST_F(SceneCommandsTest, VariablesMergeAndRebuildAndAnimationsReachEveryNode) {
  auto red = Make<engine::SetObjectVars>(0.1f);
  red->objectID = "d";
  red->variables = {{"shirt", "red"}, {"size", "s"}};
  auto blue = Make<engine::SetObjectVars>(0.2f);
  blue->objectID = "d";
  blue->variables = {{"shirt", "blue"}};
  auto once = Make<engine::AnimateObject>(0.1f);
  once->objectID = "a";
  once->animation = "wave";
  auto over = Make<engine::AnimateObject>(0.2f);
  over->objectID = "a";
  over->animation = "nod";
  over->time = 1;
  Play({Add("d", "dress"), Add("a", "a"), red, blue, once, over, Later(2.0f)});
  EXPECT_EQ(Object("d").root->FindNode("red"), nullptr);
  RunTo(0.15f);
  EXPECT_NE(Object("d").root->FindNode("red"), nullptr);
  RunTo(0.25f);
  EXPECT_EQ(Object("d").variables, (scene::Variables{{"shirt", "blue"}, {"size", "s"}}));
  auto* shownBlue = dynamic_cast<scene_testing::LeafNode*>(Object("d").root->FindNode("blue"));
  // The leaf shown before is kept below the object and only made inactive, so a lookup by id still
  // finds it. Whether a variant is visible has to be read from active, not from its existence.
  auto* hiddenRed = dynamic_cast<scene_testing::LeafNode*>(Object("d").root->FindNode("red"));
  ASSERT_NE(shownBlue, nullptr);
  ASSERT_NE(hiddenRed, nullptr);
  EXPECT_TRUE(shownBlue->active);
  EXPECT_FALSE(hiddenRed->active);

  RunTo(1.5f);
  auto* leaf = dynamic_cast<scene_testing::LeafNode*>(Object("a").root->FindNode("a"));
  ASSERT_NE(leaf, nullptr);
  ASSERT_GE(leaf->animations.size(), 3u);
  EXPECT_EQ(leaf->animations[0], (std::pair<std::string, float>{"wave", -1.0f})) << "a one-shot loops";
  EXPECT_EQ(leaf->animations[1].first, "nod");
  // The first frame after the start at 200 ms is at 231 ms, so the first pose is at about 0.03. An
  // animation without a time is recorded once, with -1 instead of a fraction.
  EXPECT_LT(leaf->animations[1].second, 0.1f) << "posed at the fraction of its time so far";
  EXPECT_FLOAT_EQ(leaf->animations.back().second, 1);
}

TEST_F(SceneCommandsTest, MaterialsComeFromCachedShaderLookups) {
  auto unlit = scene2d->CreateMaterial("Narrio/Unlit");
  ASSERT_NE(unlit, nullptr);
  EXPECT_EQ(unlit->Name(), "Narrio/Unlit");
  EXPECT_NE(scene2d->CreateMaterial("Narrio/Unlit"), unlit) << "a new material each time";
  EXPECT_EQ(scene2d->CreateMaterial("ObjectTransition/Blur"), nullptr);
  // Asked twice so that a repeated lookup of an absent shader must give null as well as the first
  // one.
  EXPECT_EQ(scene2d->CreateMaterial("ObjectTransition/Blur"), nullptr);
}

// MoveForTransition is called directly with a progress, without a timeline. At x = 30 the
// distances to the two sides differ: with k = 10 and a box 2 wide, PopLeft shifts by -50 to x =
// -20, and PopRight by 190 to x = 220, both one box width beyond the edge.
TEST_F(SceneCommandsTest, MovementTransitionsPlaceTheObjectOutsideAtTheStart) {
  using Type = engine::ObjectTransition::Type;
  Play({Add("a", "a")});
  SceneObject& a = Object("a");
  a.root->SetPosition(30, 0);
  const float k = 100.0f / (2.0f * 5.0f);  // canvas units per world unit
  struct Case {
    Type type;
    glm::vec2 atStart;
  };
  // a's box is 2 x 2 world units.
  const Case cases[] = {
      {Type::PopBottom, {0, -k * 2}},
      {Type::PopLeft, {-(30 + k * 2), 0}},
      {Type::PopRight, {200 - 30 + k * 2, 0}},
  };
  for (const Case& c : cases) {
    scene2d->MoveForTransition(a, c.type, 0);
    EXPECT_NEAR(a.root->ExtraOffset().x, c.atStart.x, 1e-3) << static_cast<int>(c.type);
    EXPECT_NEAR(a.root->ExtraOffset().y, c.atStart.y, 1e-3) << static_cast<int>(c.type);
    // Progress 1 clears the offset, which also lets the next case start from a clean object.
    scene2d->MoveForTransition(a, c.type, 1);
    EXPECT_EQ(a.root->ExtraOffset(), glm::vec3(0));
  }
  scene2d->MoveForTransition(a, Type::Flip, 0.5f);
  // Flip works on the horizontal scale, which follows the sine of progress times a quarter turn:
  // at 0.5 that is about 0.707.
  EXPECT_NEAR(a.root->ExtraScale().x, std::sin(0.25f * 3.14159265f), 1e-5);
}

// The boxes coincide, so the order of adding decides: b is drawn behind c and still takes the
// first press. Dragging differs, as it takes the object in front. Each press clears the target it
// used, so the third finds none. The removal at 0.1 s has not played yet in this first part.
TEST_F(SceneCommandsTest, ClicksGoToTheFirstAddedActiveClickableObjectOnce) {
  auto hide = Make<engine::RemoveObject>(0.1f);
  hide->objectID = "b";
  Play({Add("a", "a"), Add("b", "b"), Add("c", "c"), Clickable("b", "to-b"), Clickable("c", "to-c"),
        Clickable("a", ""), hide});
  EXPECT_FALSE(Object("a").clickTarget) << "an empty target is no target";
  EXPECT_EQ(Object("b").clickTarget, "to-b");
  // b was added before c: b takes the press.
  EXPECT_TRUE(scene2d->OnInput(200, 100, 400, 200));
  EXPECT_FALSE(Object("b").clickTarget);
  EXPECT_TRUE(scene2d->OnInput(200, 100, 400, 200));
  EXPECT_FALSE(Object("c").clickTarget);
  EXPECT_FALSE(scene2d->OnInput(200, 100, 400, 200)) << "clickable once per SetObjectClickable";

  // A hidden object is never clicked.
  Play({Add("a", "a"), Add("b", "b"), Clickable("b", "to-b"), hide});
  RunTo(0.2f);
  EXPECT_FALSE(scene2d->OnInput(200, 100, 400, 200));
  // A press that does not reach the object leaves its target in place.
  EXPECT_EQ(Object("b").clickTarget, "to-b");
}

// The click test above has no engine and sees only the cleared target. Here a chapter with two
// states is loaded, and the press on b must take the engine from the first to the second.
TEST_F(SceneCommandsTest, AClickJumpsTheEngineToItsTarget) {
  GameObject* engineObject = world.CreateObject("engine");
  engineObject->AddComponent<engine::Engine>();
  auto chapter = std::make_shared<engine::Chapter>();
  chapter->id = "chapter";
  auto first = std::make_unique<engine::CommandState>();
  first->id = "first";
  first->commands = {Add("b", "b"), Clickable("b", "second")};
  auto second = std::make_unique<engine::CommandState>();
  second->id = "second";
  auto marker = Add("c", "c");
  // The id marks the add as an event that can be looked up, so HasEvent tells which state's
  // timeline the engine holds.
  marker->id = "in-second";
  second->commands = {marker};
  chapter->states.push_back(std::move(first));
  chapter->states.push_back(std::move(second));
  engine::Engine::SetChapter(chapter, [] { engine::Engine::Load("", nullptr); });
  world.Step(1.0 / 30);
  engine::Engine* engine = engine::Engine::Instance();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->StateTimeline());
  ASSERT_FALSE(engine->StateTimeline()->HasEvent("in-second"));
  EXPECT_TRUE(scene2d->OnInput(200, 100, 400, 200));
  // No world step lies between the press and this check, so the jump has to happen within OnInput.
  EXPECT_TRUE(engine->StateTimeline()->HasEvent("in-second"));
  // The fixture's TearDown destroys only the scene, so the engine has to be removed here.
  world.Destroy(engineObject);
  world.Step(0.0);
}

// Unlike a click, a drag needs no click target and ignores visibility: it takes the object with
// the highest draw order under the pointer, even a hidden one.
TEST_F(SceneCommandsTest, DraggingGrabsTheFrontObjectHiddenOnesTooAndReleases) {
  Play({Add("a", "a"), Add("b", "b"), Add("c", "c")});
  Object("c").root->SetActive(false);  // hidden, in front
  std::vector<std::pair<std::string, glm::vec2>> heard;
  Scene2D::StartObjectDragging([&](const std::string& id, glm::vec2 at) { heard.emplace_back(id, at); });
  // One call is one frame: the event is queued, Input takes it in, and only then does the scene
  // look at the input. With the last two swapped the scene would react one frame late.
  auto frame = [&](platform::InputEvent::Type type, glm::vec2 at) {
    platform::InputEvent event;
    event.type = type;
    event.position = at;
    platform::Input::Queue(event);
    platform::Input::Update();
    scene2d->UpdateModule(*timeline, 1.0f / 30.0f);
  };
  // Outside the screen: nothing is grabbed.
  frame(platform::InputEvent::Type::PointerDown, {400, 100});
  frame(platform::InputEvent::Type::PointerUp, {400, 100});
  EXPECT_TRUE(heard.empty());
  // Pixel (200, 100) is canvas (100, 50); c stands at (0, 0), so the grab offset is (100, 50).
  frame(platform::InputEvent::Type::PointerDown, {200, 100});
  EXPECT_TRUE(heard.empty()) << "the object follows from the next frame";
  frame(platform::InputEvent::Type::PointerMove, {220, 90});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, "c");
  // Pixel (220, 90) is canvas (110, 45) at 2 pixels per unit. Less the grab offset of (100, 50)
  // that puts c at (10, -5), so the object keeps its distance from the pointer and does not jump
  // to it.
  EXPECT_NEAR(heard[0].second.x, 10, 1e-3);
  EXPECT_NEAR(heard[0].second.y, -5, 1e-3);
  EXPECT_EQ(At("c"), heard[0].second);
  // The release itself moves nothing, although the pointer has travelled since the last frame.
  frame(platform::InputEvent::Type::PointerUp, {240, 90});
  frame(platform::InputEvent::Type::PointerMove, {260, 90});
  EXPECT_EQ(heard.size(), 1u) << "released";
  EXPECT_EQ(At("a"), glm::vec2(0, 0));
  Scene2D::StopObjectDragging();
  frame(platform::InputEvent::Type::PointerDown, {200, 100});
  frame(platform::InputEvent::Type::PointerMove, {220, 90});
  EXPECT_EQ(heard.size(), 1u);
}

// This runs without the fixture because it first needs a scene with neither cameras nor layers.
// Canvas and screen then have the same size, so a pixel should come back as the same canvas point
// although the camera was moved to (300, 200) at scale 2.
TEST(ScreenToCanvas, InvertsTheLayerFitAndIgnoresTheCameraNode) {
  const glm::ivec2 screenBefore{platform::Screen::Width(), platform::Screen::Height()};
  platform::Screen::SetSize(1080, 1920);
  platform::World world;
  GameObject* cameraObject = world.CreateObject("main camera");
  auto* camera = cameraObject->AddComponent<platform::Camera>();
  camera->SetOrthographicSize(5.0f);
  GameObject* sceneObject = world.CreateObject("scene");
  auto* scene2d = sceneObject->AddComponent<Scene2D>();
  scene2d->SetRoot(world.CreateObject("root"));
  // No layer, no camera: the point comes back as it is.
  EXPECT_EQ(scene2d->ScreenToCanvas({12, 34}), glm::vec2(12, 34));
  scene2d->SetCameras(camera, nullptr, nullptr);
  Scene2D::SetCanvasSize(1080, 1920);
  const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
  Scene2D::SetLayers(&layers);
  scene2d->SetCamera({300, 200}, 2);
  // Screen centre is world (0, 0); the top centre world (0, 5).
  EXPECT_NEAR(scene2d->ScreenToCanvas({540, 960}).x, 540, 1e-2);
  EXPECT_NEAR(scene2d->ScreenToCanvas({540, 960}).y, 960, 1e-2);
  EXPECT_NEAR(scene2d->ScreenToCanvas({540, 1920}).y, 1920, 1e-2);
  world.Destroy(sceneObject);
  world.Step(0.0);
  scene::Canvas() = {};
  platform::Screen::SetSize(screenBefore.x, screenBefore.y);
}

}  // namespace

// --- live update of descriptions -----------------------------------------------------------------

namespace {

// Only the id and r vary, so two pictures with equal arguments are equal in their fields but are
// separate objects.
std::shared_ptr<scene::ImageNode::Description> Picture(std::string id, float r) {
  auto image = std::make_shared<scene::ImageNode::Description>();
  image->id = std::move(id);
  image->path = "p.png";
  image->r = r;
  return image;
}

TEST(LiveUpdateIsEqual, SameTypeAndSameFields) {
  auto plain = Picture("p", 1.0f);
  auto same = Picture("p", 1.0f);
  auto tinted = Picture("p", 0.5f);
  auto scrolling = std::make_shared<scene::ImageScrollNode::Description>();
  // This copies the plain picture's fields into the base part of the scrolling one. The two then
  // agree in all they have in common, and only the type can make them unequal.
  static_cast<scene::ImageNode::Description&>(*scrolling) = *plain;
  scrolling->scalex = 1.0f;
  const scene::MissingDescription missing("p");
  EXPECT_TRUE(Scene2D::IsEqual(*plain, *same));
  EXPECT_FALSE(Scene2D::IsEqual(*plain, *tinted));
  EXPECT_FALSE(Scene2D::IsEqual(*plain, *scrolling)) << "another type";
  EXPECT_FALSE(Scene2D::IsEqual(missing, *plain));
}

}  // namespace

class LiveUpdateTest : public SceneCommandsTest {
 protected:
  // Plays the objects in with a resource set as the scene's assets, so rebuilds can load.
  void PlayWithSet(const engine::CommandList& commands) {
    timeline = std::make_unique<engine::Timeline>();
    // This mirrors Play, but Begin and Apply receive the resource set instead of the empty assets.
    // Rebuilds depend on that: after the plain Play only changes made in place take effect.
    scene2d->Begin(*timeline, commands, set);
    for (const auto& command : commands) EXPECT_TRUE(scene2d->Apply(*timeline, command, set));
    timeline->Tick(0.0f);
  }
  // The copy is shallow: children are shared pointers and still belong to the original. A test
  // that wants to change a child must copy the child as well, or it would alter the description
  // already in use. An unknown id gives null, and a wrong T throws std::bad_cast.
  template <class T>
  std::shared_ptr<T> CopyOf(const std::string& id) {
    for (const auto& d : descriptions)
      if (d->id == id) return std::make_shared<T>(dynamic_cast<const T&>(*d));
    return nullptr;
  }
  // The set with one description replaced.
  std::vector<scene::DescriptionPtr> With(scene::DescriptionPtr replacement) {
    // The other entries stay the same pointers, so the replacement is the only difference the
    // update can find. If no description has its id, the set comes back unchanged.
    std::vector<scene::DescriptionPtr> next = descriptions;
    for (auto& d : next)
      if (d->id == replacement->id) d = replacement;
    return next;
  }
  // The counter restarts with each update, so the expected value is 1 even for a second update in
  // the same test. The callback may come after this function has returned, when a rebuild has to
  // wait for loading.
  void Update(const std::vector<scene::DescriptionPtr>& next) {
    called = 0;
    Scene2D::SetDescriptions(&next, [this] { ++called; });
  }

  resources::ResourceSet set;
  int called = 0;
};

// The rig is a new object with equal contents and now comes first in the list. Neither a different
// address nor a different position may count as a change, and the callback still comes.
TEST_F(LiveUpdateTest, AnEqualSetRebuildsNothing) {
  PlayWithSet({Add("a", "a"), Add("rig", "rig")});
  const int made = leaves.created;
  std::vector<scene::DescriptionPtr> copies = {CopyOf<scene::TransformNode::Description>("rig")};
  for (const auto& d : descriptions)
    if (d->id != "rig") copies.push_back(d);
  Update(copies);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(leaves.created, made);
}

TEST_F(LiveUpdateTest, GroupsAndAnchorsMoveInPlace) {
  PlayWithSet({Add("rig", "rig")});
  scene::Node* spotBefore = Object("rig").root->FindNode("spot");
  ASSERT_NE(spotBefore, nullptr);
  auto rig = CopyOf<scene::TransformNode::Description>("rig");
  rig->x = 30.0f;
  // The anchor is copied before it is edited because the copied rig still shares its children with
  // the original.
  auto spot = std::make_shared<scene::AnchorNode::Description>(
      dynamic_cast<const scene::AnchorNode::Description&>(*rig->children[0]));
  spot->x = 12.0f;
  spot->scale = 2.0f;
  rig->children = {spot};
  Update(With(rig));
  EXPECT_EQ(called, 1);
  auto* group = dynamic_cast<scene::TransformNodeRuntime*>(Object("rig").root->FindChild("rig"));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetX(), 30.0f);
  auto* anchor = dynamic_cast<scene::AnchorNodeRuntime*>(Object("rig").root->FindNode("spot"));
  // The address is compared with the one from before the update, which shows that the very same
  // node took the new values.
  ASSERT_EQ(anchor, spotBefore) << "moved, not rebuilt";
  EXPECT_EQ(anchor->GetX(), 12.0f);
  EXPECT_EQ(anchor->GetScale(), 2.0f);
  EXPECT_EQ(Object("rig").description, rig);
}

// A new child cannot be applied in place. The place (40, 20) came from a move and not from the
// description, so the rebuild has to carry it over together with the draw order.
TEST_F(LiveUpdateTest, AGroupThatGainedAChildIsRebuiltKeepingPlacementAndOrder) {
  PlayWithSet({Add("a", "a"), Add("rig", "rig"), MoveXY("rig", 40, 20, 1.5f, 0.0f)});
  const int32_t order = Object("rig").drawOrder;
  auto rig = CopyOf<scene::TransformNode::Description>("rig");
  rig->children.push_back(Leaf("extra", "front"));
  Update(With(rig));
  EXPECT_EQ(called, 1);
  EXPECT_NE(Object("rig").root->FindNode("extra"), nullptr);
  EXPECT_NE(Object("rig").root->FindNode("spot"), nullptr);
  EXPECT_EQ(Object("rig").drawOrder, order);
  EXPECT_EQ(At("rig"), glm::vec2(40, 20));
  EXPECT_EQ(Object("rig").description, rig);
  EXPECT_TRUE(Object("rig").IsActive());
}

// The rig's x can be changed on the living node, but a's new box would need a rebuild. That part
// is left out, so a keeps its old description and the update still reports completion.
TEST_F(LiveUpdateTest, WithoutAResourceSetOnlyInPlaceChangesApply) {
  Play({Add("rig", "rig"), Add("a", "a")});
  auto rig = CopyOf<scene::TransformNode::Description>("rig");
  rig->x = 5.0f;
  auto a = Boxed("a", "front", {3, 3}, {1, 1});
  std::vector<scene::DescriptionPtr> next = With(rig);
  for (auto& d : next)
    if (d->id == "a") d = a;
  Update(next);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(dynamic_cast<scene::TransformNodeRuntime*>(Object("rig").root->FindChild("rig"))->GetX(), 5.0f);
  EXPECT_NE(Object("a").description, a) << "nothing is rebuilt";
}

TEST_F(LiveUpdateTest, AnObjectWhoseIdLeftTheSetStaysAsItIs) {
  PlayWithSet({Add("a", "a")});
  const scene::DescriptionPtr before = Object("a").description;
  std::vector<scene::DescriptionPtr> next;
  for (const auto& d : descriptions)
    if (d->id != "a") next.push_back(d);
  // Repeated ids: the last one wins.
  next.push_back(Boxed("b", "front", {0, 0}, {1, 1}));
  Update(next);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(Object("a").description, before);
  EXPECT_EQ(scene2d->FindDescription("b"), next.back());
}

namespace {

// A loader that reports only when the test says so, as a download still in flight would.
class HeldLoader : public resources::ResourceLoader {
 public:
  // The list is shared by all loaders and lives until the program ends, so the fixture clears it
  // before and after each test.
  static std::vector<std::function<void()>>& Pending() {
    static std::vector<std::function<void()>> pending;
    return pending;
  }
  static void ReportAll() {
    // The list is emptied before the reports run. A report that starts another load then adds to
    // the fresh list, which waits for the next ReportAll, and does not change the vector being
    // walked.
    for (auto& report : std::exchange(Pending(), {})) report();
  }
  static std::unique_ptr<resources::ResourceLoader> Make() { return std::make_unique<HeldLoader>(); }

  void Load(const Paths&, std::function<void()> onComplete) override {
    // Nothing is reported here: the load stays open until ReportAll. The report goes through
    // WeakCallback because it may be called after its loader was given up.
    Pending().push_back(WeakCallback([onComplete = std::move(onComplete)] { onComplete(); }));
  }
  void Release() override {}
  std::type_index ValueType() const override { return typeid(void); }
};

}  // namespace

class HeldLiveUpdateTest : public LiveUpdateTest {
 protected:
  // The order matters: the objects are played in before the held loader is installed, so they are
  // complete at once and only the later rebuild has to wait. The added child makes the rig differ
  // in a way that forces that rebuild.
  void SetUp() override {
    LiveUpdateTest::SetUp();
    HeldLoader::Pending().clear();
    engineObject = world.CreateObject("engine");
    engineObject->AddComponent<engine::Engine>();
    // The pause state is static, and the tests need play to be running so that they can see the
    // update stop it.
    engine::Engine::SetPaused(false);
    PlayWithSet({Add("a", "a"), Add("rig", "rig")});
    // From here on a rebuilt leaf waits for its load.
    leaves.loader = &HeldLoader::Make;
    rig = CopyOf<scene::TransformNode::Description>("rig");
    rig->children.push_back(Leaf("extra", "front"));
  }
  // Open reports are dropped first so that none can reach the scene while it is being taken down.
  // The engine goes next, before the base class removes the scene.
  void TearDown() override {
    HeldLoader::Pending().clear();
    world.Destroy(engineObject);
    world.Step(0.0);
    LiveUpdateTest::TearDown();
  }

  GameObject* engineObject = nullptr;
  std::shared_ptr<scene::TransformNode::Description> rig;
};

// An update that has to load returns early: play is paused and the callback is held back. The last
// report then completes the rebuild, calls back once and lets play continue.
TEST_F(HeldLiveUpdateTest, TheEnginePausesWhileTheRebuildLoadsAndResumesAfter) {
  ASSERT_TRUE(engine::Engine::IsPlaying());
  Update(With(rig));
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(engine::Engine::IsPlaying());
  ASSERT_FALSE(HeldLoader::Pending().empty());
  HeldLoader::ReportAll();
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(engine::Engine::IsPlaying());
  EXPECT_NE(Object("rig").root->FindNode("extra"), nullptr);
}

TEST_F(HeldLiveUpdateTest, ASetReleasedBeforeItsLoadsFinishCancelsTheRebuildAndResumes) {
  const scene::DescriptionPtr before = Object("rig").description;
  Update(With(rig));
  ASSERT_FALSE(engine::Engine::IsPlaying());
  // Releasing the set ends the waiting without a rebuild. The callback still comes, so a caller
  // waiting for the update is not left hanging, and the object keeps its old nodes and
  // description.
  set.Release();
  EXPECT_TRUE(engine::Engine::IsPlaying()) << "play stays paused for good otherwise";
  EXPECT_EQ(called, 1);
  EXPECT_EQ(Object("rig").root->FindNode("extra"), nullptr) << "nothing rebuilt";
  EXPECT_NE(Object("rig").root->FindNode("spot"), nullptr);
  EXPECT_EQ(Object("rig").description, before);
  // The abandoned loader reporting late changes nothing.
  HeldLoader::ReportAll();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(Object("rig").root->FindNode("extra"), nullptr);
  // The set is usable again: a later update rebuilds.
  Update(With(rig));
  HeldLoader::ReportAll();
  // Update reset the counter, so this 1 belongs to the second update.
  EXPECT_EQ(called, 1);
  EXPECT_NE(Object("rig").root->FindNode("extra"), nullptr);
  EXPECT_TRUE(engine::Engine::IsPlaying());
}
