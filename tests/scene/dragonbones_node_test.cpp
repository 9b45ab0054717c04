/*
 * Drives DragonBones armatures through a scene and checks what reaches the screen, the bones and
 * the loader's caches. The fixture fills an in-memory provider with two skeletons, builds a
 * half-size scene with one layer and two cameras, and resets static state of the loader and the
 * node. Show() then takes descriptions through preload, load and node creation, in that order,
 * after which a test looks up the runtime node by object id and node id to pose, tick, touch or
 * destroy it. Slot displays reach the armature in Tick(), so tests tick before reading them.
 * Derived fixtures reuse this setup for the loader and the tag nodes.
 */
#include "scene/dragonbones_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dragonbones/factory.h"
#include "engine/scene_commands.h"
#include "engine/timeline.h"
#include "platform/camera.h"
#include "platform/file_io.h"
#include "platform/input.h"
#include "platform/png_writer.h"
#include "resources/memory_resource_provider.h"
#include "resources/resource_set.h"
#include "scene/dragonbones_asset_loader.h"
#include "scene/scene_2d.h"
#include "tests/common/log_capture.h"
#include "tests/platform/render_fixture.h"

namespace {

using scene::DragonBonesData;
using scene::DragonbonesAssetLoader;
using scene::DragonbonesNode;
using scene::DragonbonesNodeRuntime;
using scene::InteractionState;

constexpr float kPi = std::numbers::pi_v<float>;
// The layer set aside for hit tests: the main camera's mask leaves it out and the hit camera's
// mask holds nothing else.
constexpr int HitLayer = 5;

// A file that can't be read fails the test at this point but still returns an empty vector, so the
// setup runs on and the failure names the file. The fixtures lie in a sibling of the test data
// folder, hence parent_path().
std::vector<std::byte> Fixture(const std::string& name) {
  auto bytes = platform::ReadFile(std::filesystem::path(NARRIO_TEST_DATA_DIR).parent_path() / "dragonbones" / name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or(std::vector<std::byte>{});
}

// Names the skeleton alone, so the loader has to derive the atlas: db/a_ske.json leads to
// db/a_tex.json. The layer must be one that SetUp() builds. An empty animation leaves the armature
// in its rest pose.
std::shared_ptr<DragonbonesNode::Description> Hero(std::string id, std::string animation = "") {
  auto hero = std::make_shared<DragonbonesNode::Description>();
  hero->id = std::move(id);
  hero->path = "db/a_ske.json";
  hero->layer = "front";
  hero->animation = std::move(animation);
  return hero;
}

// Wraps nodes into one object: Show() names the scene object after the outermost description, so a
// hero inside Group("obj", ...) is found with Find("obj", "hero"), while a hero shown alone is
// both object and node "hero".
std::shared_ptr<scene::TransformNode::Description> Group(std::string id, std::vector<scene::DescriptionPtr> children) {
  auto group = std::make_shared<scene::TransformNode::Description>();
  group->id = std::move(id);
  group->children = std::move(children);
  return group;
}

// The armature's origin sits at screen (32, 8), at half size: the body's opaque left half covers
// x 26..32, y 8..28 and its transparent right half x 32..38.
class DragonbonesNodeTest : public testing_support::RenderTest {
 protected:
  // Order matters here: the provider must be in place before anything loads, and the node
  // components, the cameras and the layer must exist before Show() creates nodes.
  void SetUp() override {
    RenderTest::SetUp();
    // A skip inside the base SetUp() returns from that function alone, so it has to be asked for
    // here before the world and the camera are used.
    if (IsSkipped()) return;
    provider = std::make_shared<resources::MemoryResourceProvider>();
    for (const char* name : {"a_ske.json", "a_tex.json", "a_tex.png", "b_ske.json", "b_tex.json", "b_tex.png"}) {
      provider->Add(std::string("db/") + name, Fixture(name));
    }
    // The provider and the loader's caches are static and outlive a test, so both are set anew;
    // skeletons cached by an earlier test would otherwise hide a missing read.
    resources::ResourceProvider::SetProvider(provider);
    DragonbonesAssetLoader::ClearCaches();
    // One component for each node type that these tests describe; the tags fixture adds the one
    // for its own type.
    world.CreateObject("dragonbones")->AddComponent<DragonbonesNode>();
    world.CreateObject("anchor")->AddComponent<scene::DragonbonesAnchorNode>();
    world.CreateObject("skin")->AddComponent<scene::DragonbonesSkinNode>();
    world.CreateObject("variants")->AddComponent<scene::DragonbonesVariantsNode>();
    world.CreateObject("group")->AddComponent<scene::TransformNode>();
    // Clears bit 5 and leaves the other bits set, so an armature moved to the hit layer for a test
    // does not show up in the main camera's picture.
    camera->SetCullingMask(~(1u << HitLayer));
    hitCamera = AddCamera("hit camera", platform::Color{0.0f, 0.0f, 0.0f, 0.0f}, 1u << HitLayer);
    hitCamera->Owner()->SetLayer(HitLayer);
    // Kept disabled, as it serves hit tests and not the frames whose pixels are compared.
    hitCamera->SetEnabled(false);
    DragonbonesNode::SetHitTestCamera(hitCamera);
    DragonbonesNode::SetPointerCamera(camera);
    // This is static, and the touch test turns it on; resetting it here keeps that from leaking
    // into the tests that use the mouse pointer.
    DragonbonesNode::useTouches = false;
    root = world.CreateObject("scene root");
    // The layer fit centres the canvas on this root, so at half scale the layer's origin lies Size
    // / 4 to the left of it and below it. Adding Size / 4 cancels that: with Size 64 the root
    // stands at (48, 24) and the armature's origin at (48 - 16, 24 - 16) = (32, 8).
    root->Local().position = {Size / 2.0f + Size / 4.0f, 8.0f + Size / 4.0f, 0.0f};
    root->Local().scale = {0.5f, 0.5f, 1.0f};
    scene2d = world.CreateObject("scene")->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    scene::Scene2D::SetCanvasSize(Size, Size);
    const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
    scene2d->BuildLayers(&layers);
  }
  // Undoes what lies outside the fixture: queued input, the canvas and the current provider would
  // otherwise carry over into the next test.
  void TearDown() override {
    platform::Input::Reset();
    scene::Canvas() = {};
    resources::ResourceProvider::SetProvider(nullptr);
  }

  // Preloads and loads the descriptions, adds an object for each and creates its nodes. It needs a
  // provider that answers at once, since the load must be complete when Load() returns. A failed
  // ASSERT here leaves only this function and not the calling test, which is one reason why the
  // tests check the result of Find().
  void Show(std::vector<scene::DescriptionPtr> descriptions) {
    // The requests go into the set before Load(), so that one load covers the resources of nested
    // nodes too, such as a skin inside a group.
    for (const auto& description : descriptions) scene::PreloadNodes(&set, nullptr, description, {});
    bool loaded = false;
    set.Load([&] { loaded = true; });
    ASSERT_TRUE(loaded);
    // The descriptions must be known to the scene before Begin() runs the commands, since those
    // refer to them by id.
    scene2d->ReplaceDescriptions(&descriptions);
    engine::CommandList commands;
    for (const auto& description : descriptions) {
      auto add = std::make_shared<engine::AddObject>();
      add->objectID = description->id;
      add->descriptionID = description->id;
      commands.push_back(add);
    }
    scene2d->Begin(timeline, commands, set);
    // The objects exist only after Begin(). Their nodes are built from the loaded set, and the
    // object is made active once its nodes and their order in depth are in place.
    for (const auto& description : descriptions) {
      scene::SceneObject* object = scene2d->FindObject(description->id);
      scene::CreateNodes(set, description, *object->root, object->variables);
      scene::Scene2D::UpdateZORder(*object->root, 1.0f);
      object->SetActive(true);
    }
  }

  // Gives null for a missing object, a missing node and a node of another type alike, so a test
  // can use it to check the type as well.
  template <class T = DragonbonesNodeRuntime>
  T* Find(std::string_view objectId, std::string_view nodeId) {
    scene::SceneObject* object = scene2d->FindObject(objectId);
    return object ? dynamic_cast<T*>(object->root->FindNode(nodeId)) : nullptr;
  }

  // One frame: the input snapshot, the world's clock, the scene's nodes.
  void Step() {
    // Input comes first, so that events queued by the test are seen in this frame's tick. Only an
    // object called "hero" is ticked; tests that wrap the armature in "obj" tick the node
    // themselves.
    platform::Input::Update();
    world.Step(1.0 / 60.0);
    if (scene::SceneObject* object = scene2d->FindObject("hero")) object->Tick(1.0f / 60.0f);
  }

  std::shared_ptr<resources::MemoryResourceProvider> provider;
  // Holds the loaded resources for the length of the test; Show() fills it, and the skin test
  // reads its data back from it.
  resources::ResourceSet set;
  platform::GameObject* root = nullptr;
  scene::Scene2D* scene2d = nullptr;
  platform::Camera* hitCamera = nullptr;
  engine::Timeline timeline;
};

TEST_F(DragonbonesNodeTest, LoadsTheDerivedAtlasAndDrawsTheArmature) {
  Show({Hero("hero")});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->GetArmature()->Name(), "hero");  // the first armature
  ASSERT_EQ(hero->Materials().size(), 1u);
  EXPECT_EQ(hero->GetLayers(), (std::vector<std::string>{"front"}));
  // Nothing stays registered under the temporary name.
  EXPECT_EQ(dragonbones::Factory::Shared().SkeletonCount(), 0u);
  // Loading goes through the shared factory under a temporary name. If an entry stayed behind,
  // these counts would grow with later loads.
  EXPECT_EQ(dragonbones::Factory::Shared().AtlasNameCount(), 0u);
  Frame();
  // Each probe lies well inside its part, away from the antialiased or filtered edges; the clear
  // half has to show the black background exactly, hence a tolerance of 0.
  EXPECT_TRUE(testing_support::Near(ScreenPixel(29, 18), {60, 160, 60, 255}, 3)) << "body";
  EXPECT_TRUE(testing_support::Near(ScreenPixel(35, 18), {0, 0, 0, 255}, 0)) << "the body's clear half";
  EXPECT_TRUE(testing_support::Near(ScreenPixel(32, 35), {230, 200, 170, 255}, 3)) << "head";
  EXPECT_TRUE(testing_support::Near(ScreenPixel(32, 38), {220, 40, 40, 255}, 3)) << "hat";
}

TEST_F(DragonbonesNodeTest, PosesPlaysAndOnlyEndlessAnimationsAdvanceWithTheFrames) {
  Show({Hero("hero", "idle")});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->State(), nullptr);
  // Zero play times means an endless loop: this is the kind of state that Tick() advances.
  EXPECT_EQ(hero->State()->PlayTimes(), 0);
  hero->Tick(0.25f);
  EXPECT_FLOAT_EQ(hero->State()->CurrentTime(), 0.25f);
  // t = 0 on the loop: a play-once state at the start that frames leave alone.
  hero->Animate("idle", 0.0f);
  EXPECT_EQ(hero->State()->PlayTimes(), 1);
  hero->Tick(0.25f);
  EXPECT_FLOAT_EQ(hero->State()->CurrentTime(), 0.0f);
  // A play-once state of "wave" (2 s) at 1.5 s goes back to 1 s; one at 0.25 s moves on to 1 s.
  hero->Animate("wave", 0.75f);
  auto* wave = hero->State();
  EXPECT_FLOAT_EQ(wave->CurrentTime(), 1.5f);
  hero->Animate("wave", 0.5f);
  // The same state object is moved to the new time instead of a new one being started. The second
  // argument is a fraction of the length, so 0.5 of 2 s gives 1 s.
  EXPECT_EQ(hero->State(), wave);
  EXPECT_FLOAT_EQ(wave->CurrentTime(), 1.0f);
  hero->Animate("wave", 0.125f);
  hero->Animate("wave", 0.5f);
  EXPECT_FLOAT_EQ(wave->CurrentTime(), 1.0f);
  // An unknown name changes nothing; a negative t on a play-once animation holds its start.
  hero->Animate("nope", 0.5f);
  EXPECT_EQ(hero->State(), wave);
  hero->Animate("wave", -1.0f);
  hero->Tick(1.0f);
  EXPECT_FLOAT_EQ(hero->State()->CurrentTime(), 0.0f);
  // An empty name stops the animation, unlike an unknown name, which leaves the current one as it
  // was.
  hero->Animate("", 0.0f);
  EXPECT_FALSE(hero->GetArmature()->GetAnimation().IsPlaying());
}

// A pose by time reaches the time asked for whatever came before: a play that ran to its end, a
// stop, a loop. Each sequence ends on the pose that a fresh play-once state gives at that time.
TEST_F(DragonbonesNodeTest, PosingByTimeAlwaysReachesTheTimeAskedFor) {
  Show({Hero("hero")});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  // The second member is a fraction of the animation's length; a negative one plays the animation
  // with its own play count, which the "after a loop" case uses to start "idle" as a loop.
  struct Pose {
    const char* name;  // empty: stop
    float t;
  };
  struct Case {
    const char* what;
    std::vector<Pose> poses;
    float time;  // of the last pose, in seconds of "wave" (2 s)
  };
  // The expected time is the last fraction times 2 s: 0.875 gives 1.75 s and 0.625 gives 1.25 s.
  // The cases that begin at 1.0 matter most, as a state that has run to its end must still be able
  // to go back and then forward again.
  const Case cases[] = {
      {"after its end, back, then on", {{"wave", 1.0f}, {"wave", 0.5f}, {"wave", 0.75f}}, 1.5f},
      {"after its end, on from the start", {{"wave", 1.0f}, {"wave", 0.0f}, {"wave", 0.25f}}, 0.5f},
      {"after a stop", {{"wave", 0.25f}, {"", 0.0f}, {"wave", 0.75f}}, 1.5f},
      {"after a stop at its end", {{"wave", 1.0f}, {"", 0.0f}, {"wave", 0.5f}, {"wave", 0.875f}}, 1.75f},
      {"after a loop", {{"idle", -1.0f}, {"wave", 0.5f}, {"wave", 0.625f}}, 1.25f},
      {"forward in steps", {{"wave", 0.25f}, {"wave", 0.5f}, {"wave", 0.75f}}, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hero->Animate("idle", 0.0f);  // a state of another animation: the sequence starts afresh
    for (const Pose& pose : c.poses) hero->Animate(pose.name, pose.t);
    ASSERT_NE(hero->State(), nullptr);
    EXPECT_EQ(hero->State()->Name(), "wave");
    EXPECT_FLOAT_EQ(hero->State()->CurrentTime(), c.time);
    // The state's clock could be right while the bones keep an older pose, so a bone is compared
    // too. Its rotation is copied out first, because the reference pose is then made on the same
    // armature.
    const float arm = hero->GetArmature()->GetBone("arm")->GlobalRotation();
    hero->Animate("idle", 0.0f);
    // Animate() takes a fraction, so the seconds are divided by the 2 s of "wave": 1.5 s goes in
    // as 0.75.
    hero->Animate("wave", c.time / 2.0f);
    EXPECT_NEAR(arm, hero->GetArmature()->GetBone("arm")->GlobalRotation(), 1e-5f);
  }
}

// Two 4 x 4 sub-textures side by side on one page, red then blue, each shown eight times its size
// apart from the other: the edges that face each other on the page show no fringe of the other.
TEST_F(DragonbonesNodeTest, NeighbouringSubTexturesDoNotBleedIntoEachOther) {
  // Strongly different colours make a fringe visible. Plain linear filtering would show it: the
  // centre of pixel 27 falls at texel 3.875 of the page, so blue texel 4 would get a weight of
  // 0.375, far beyond the tolerance of 3.
  const platform::Color32 red{220, 40, 40, 255}, blue{40, 40, 220, 255};
  std::vector<uint8_t> page;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const platform::Color32 c = x < 4 ? red : blue;
      page.insert(page.end(), {c.r, c.g, c.b, c.a});
    }
  }
  // Row by row, four red texels and then four blue ones with no gap between them, so that texels 3
  // and 4 touch.
  provider->Add("db/pair_tex.png", platform::EncodePng(8, 4, page));
  provider->AddText("db/pair_tex.json", R"({"imagePath": "pair_tex.png", "name": "pair", "width": 8, "height": 4,
    "SubTexture": [{"name": "red", "x": 0, "y": 0, "width": 4, "height": 4},
                   {"name": "blue", "x": 4, "y": 0, "width": 4, "height": 4}]})");
  // At the node's half size a texel is 4 pixels: red covers screen x 12..28, blue 36..52, y 16..32.
  provider->AddText("db/pair_ske.json", R"({"frameRate": 24, "name": "pair", "version": "5.5", "armature": [{
    "type": "Armature", "frameRate": 24, "name": "pair", "bone": [{"name": "root"}],
    "slot": [{"name": "a", "parent": "root"}, {"name": "b", "parent": "root"}],
    "skin": [{"slot": [
      {"name": "a", "display": [{"name": "red", "transform": {"x": -24, "y": -32, "scX": 8, "scY": 8}}]},
      {"name": "b", "display": [{"name": "blue", "transform": {"x": 24, "y": -32, "scX": 8, "scY": 8}}]}]}]}]})");
  auto pair = std::make_shared<DragonbonesNode::Description>();
  pair->id = "pair";
  pair->path = "db/pair_ske.json";
  pair->layer = "front";
  Show({pair});
  ASSERT_NE(Find("pair", "pair"), nullptr);
  Frame();
  struct Probe {
    int x;
    platform::Color32 colour;
    const char* what;
  };
  // Red traced through: 4 texels times 8 are 32 units around x -24, so -40 to -8; halved and moved
  // by 32 that is 12 to 28. The file's y runs downwards, so -32 means 32 up: 16 to 48 becomes 16
  // to 32. Pixels 12 and 27 are therefore red's first and last columns, 36 and 51 blue's.
  const Probe probes[] = {{20, red, "red's middle"},    {27, red, "red's edge beside blue on the page"},
                          {12, red, "red's outer edge"}, {44, blue, "blue's middle"},
                          {36, blue, "blue's edge beside red on the page"}, {51, blue, "blue's outer edge"},
                          {32, {0, 0, 0, 255}, "the gap"}};
  for (const Probe& probe : probes) {
    // The first row but one, a middle row and the last row of the pictures, so that the top edge
    // is covered as well as the sides.
    for (int y : {17, 24, 31}) {
      EXPECT_TRUE(testing_support::Near(ScreenPixel(probe.x, y), probe.colour, 3)) << probe.what << " at y " << y;
    }
  }
}

TEST_F(DragonbonesNodeTest, SlotDisplaysWaitForTheNextTick) {
  Show({Hero("hero")});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  dragonbones::Slot* hat = hero->GetArmature()->GetSlot("hat");
  hero->SetSlotDisplay("hat", std::string("head_alt"));
  hero->SetSlotDisplay("hat", std::string("hat_blue"));  // the second wins
  hero->SetSlotDisplay("nope", std::string("hat_blue"));  // dropped
  // Still the old display: the requests are only noted until the tick, which then applies the last
  // one given for the slot.
  EXPECT_EQ(hat->DisplayIndex(), 0);
  hero->Tick(0.0f);
  EXPECT_EQ(hat->DisplayIndex(), 1);
  hero->SetSlotDisplay("hat", std::string("head"));  // not in the hat's list
  hero->Tick(0.0f);
  // An index of -1 means that the slot shows nothing. A name outside the slot's list and an
  // explicit nullopt both end there.
  EXPECT_EQ(hat->DisplayIndex(), -1);
  hero->SetSlotDisplay("hat", std::nullopt);
  hero->Tick(0.0f);
  EXPECT_EQ(hat->DisplayIndex(), -1);
  const auto* displays = hero->GetSlotDisplays();
  ASSERT_NE(displays, nullptr);
  ASSERT_NE(displays->Find("head"), nullptr);
  EXPECT_EQ(*displays->Find("head"), (std::vector<std::string>{"head", "head_alt"}));
  EXPECT_EQ(displays->begin()->first, "body") << "in slot order";
  // The second call gives back the same object, so the table is built once and a pointer to it
  // stays usable across calls.
  EXPECT_EQ(hero->GetSlotDisplays(), displays);
}

TEST_F(DragonbonesNodeTest, HitsOpaqueTexelsOnlyAndRestoresTheCamera) {
  Show({Hero("hero")});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  // The hit test borrows the hit camera, so its position, its size and its target texture are
  // compared afterwards; whatever was left changed would carry over to the next user of the
  // camera.
  const glm::vec3 position = hitCamera->Owner()->Local().position;
  const float size = hitCamera->OrthographicSize();
  EXPECT_TRUE(hero->HitTest({29.0f, 18.0f}));
  // A test of the bounds alone would say yes here; the answer has to come from the alpha of the
  // texture at that point.
  EXPECT_FALSE(hero->HitTest({35.5f, 18.0f})) << "inside the bounds, over the clear half";
  EXPECT_FALSE(hero->HitTest({5.0f, 5.0f})) << "outside the bounds";
  EXPECT_EQ(hitCamera->Owner()->Local().position, position);
  EXPECT_FLOAT_EQ(hitCamera->OrthographicSize(), size);
  EXPECT_EQ(hitCamera->TargetTexture(), nullptr);
  EXPECT_EQ(hero->GetArmature() != nullptr, true);
  // The armature is back on its own layer.
  scene::SceneObject* object = scene2d->FindObject("hero");
  EXPECT_NE(object->root->FindLayerTransform("front")->Children().front()->Layer(), HitLayer);
}

// Works on bare states and bones, without a scene. The bone is shared by the states below and
// keeps the offset from earlier steps, which is why the later ones check the accumulator and not
// the offset.
TEST(DragonbonesTouchTest, SwingStepsAndAngles) {
  InteractionState state;
  dragonbones::Bone bone;
  state.bone = &bone;
  bone.offset.x = 10.0f;
  // A little more than 1/60 s, since a step is taken only when the gathered time is greater than
  // the step. The velocity goes onto the offset unscaled: 10 - 0.6 = 9.4.
  DragonbonesNodeRuntime::Swing(state, 1.0f / 60.0f + 1e-4f);
  EXPECT_NEAR(state.velocity.x, -0.6f, 1e-5f);
  EXPECT_NEAR(bone.offset.x, 9.4f, 1e-5f);
  // 0.04 s: two steps, about 0.0067 s left over.
  InteractionState two;
  two.bone = &bone;
  DragonbonesNodeRuntime::Swing(two, 0.04f);
  EXPECT_NEAR(two.accumulator, 0.04f - 2.0f / 60.0f, 1e-5f);
  // A frame gives at most 1 s; a held bone gathers nothing.
  InteractionState capped;
  capped.bone = &bone;
  // 30 s in one call is cut to 1 s and used up in whole steps, so what remains must be below one
  // step plus the small margin for rounding.
  DragonbonesNodeRuntime::Swing(capped, 30.0f);
  EXPECT_LT(capped.accumulator, 1.0f / 60.0f + 1e-4f);
  InteractionState held;
  held.bone = &bone;
  // A pointer id of 0 or more marks a held bone and a negative one a free bone. A held bone
  // gathers no time, so letting go after a long drag does not release a burst of steps.
  held.pointerId = 0;
  DragonbonesNodeRuntime::Swing(held, 0.5f);
  EXPECT_EQ(held.accumulator, 0.0f);
  // Whole turns are taken off until the angle lies between -pi and pi: 1.5 pi less 2 pi is -0.5
  // pi, and 3 pi + 0.5 less 4 pi is 0.5 - pi.
  const struct {
    float in, out;
  } angles[] = {{0.0f, 0.0f}, {kPi / 2, kPi / 2}, {1.5f * kPi, -0.5f * kPi}, {-1.5f * kPi, 0.5f * kPi}, {3.0f * kPi + 0.5f, 0.5f - kPi}};
  for (const auto& a : angles) EXPECT_NEAR(DragonbonesNodeRuntime::NormalizeAngle(a.in), a.out, 1e-4f) << a.in;
  // The last two arguments are used as sine and cosine, in that order: sine 1 and cosine 0 are a
  // quarter turn, which takes (1, 0) to (0, 1). Swapped, the vector would come back unchanged.
  const glm::vec2 turned = DragonbonesNodeRuntime::Rotate({1.0f, 0.0f}, 1.0f, 0.0f);
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
}

std::shared_ptr<DragonbonesNode::Description> Touchable(std::vector<DragonbonesNode::Interaction> interactions) {
  auto hero = Hero("hero");
  hero->interactions = std::move(interactions);
  return hero;
}

// A limit of 0 locks that axis or the rotation. The rotation limit is in degrees, whereas the
// bone's offset is in radians; the radius is measured in the armature's own units.
DragonbonesNode::Interaction Drag(std::string bone, float limitX, float limitY, float limitR, float radius) {
  DragonbonesNode::Interaction i;
  i.bone = std::move(bone);
  i.limitX = limitX;
  i.limitY = limitY;
  i.limitR = limitR;
  i.interactRadius = radius;
  return i;
}

TEST_F(DragonbonesNodeTest, DraggingAndTwistingStayWithinTheLimits) {
  Show({Touchable({Drag("arm", 10.0f, 0.0f, 0.0f, 8.0f), Drag("nope", 1, 1, 1, 1), Drag("head", 0, 0, 30.0f, 8.0f)})});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  // The states run in the reverse order of the description, so an interaction listed later wins
  // where two overlap. Those whose bone the skeleton lacks get no state, which makes these indices
  // differ from the listed ones.
  auto& states = *hero->Interactions();
  ASSERT_EQ(states.size(), 2u) << "the missing bone is dropped";
  EXPECT_EQ(states[0].bone->Name(), "head") << "the last listed is tried first";
  InteractionState& arm = states[1];
  // The offset has to add to the animated pose; otherwise a drag would replace the pose instead of
  // shifting it.
  EXPECT_EQ(arm.bone->offsetMode, dragonbones::OffsetMode::Additive);
  // The arm at (10, 30) in the armature's space; the body is unrotated.
  hero->TouchStartAt(0, {11.0f, 30.0f});
  ASSERT_EQ(arm.pointerId, 0);
  // Resistance grows towards the limit: halfway to 10, a pull of 2 units moves the bone by 0.3,
  // and at the limit the much longer pull that follows moves it no further.
  arm.bone->offset.x = 5.0f;
  hero->TouchMoveTo(arm, {13.0f, 30.0f});
  EXPECT_NEAR(arm.bone->offset.x, 5.3f, 1e-4f);
  arm.bone->offset.x = 10.0f;
  hero->TouchMoveTo(arm, {40.0f, 30.0f});
  EXPECT_NEAR(arm.bone->offset.x, 10.0f, 1e-4f);
  EXPECT_EQ(arm.bone->offset.y, 0.0f) << "an axis without a limit stays";
  // Twisting the head never passes 30 degrees.
  InteractionState& head = states[0];
  // The head's bone is at (0, 60), so this touch is 2 units above it, inside its radius of 8 and
  // far outside the arm's.
  hero->TouchStartAt(1, {0.0f, 62.0f});
  ASSERT_EQ(head.pointerId, 1);
  // Carries the pointer round the bone at a distance of 5, starting below it, in steps of 0.6
  // radians up to 4.2. The bound is 30 degrees in radians, pi / 6 = 0.523599, rounded up.
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.6f;
    hero->TouchMoveTo(head, {std::sin(a) * 5.0f, 60.0f - std::cos(a) * 5.0f});
    EXPECT_LE(std::fabs(head.bone->offset.rotation), 0.5236f) << i;
  }
}

TEST_F(DragonbonesNodeTest, OverlappingGrabsTakeOneAndAPressIsTakenOncePerFrame) {
  // Both radii are wide enough for either bone to take the press, so the choice is left to the
  // order: "arm" is listed last and hence tried first.
  Show({Touchable({Drag("body", 4.0f, 4.0f, 0.0f, 50.0f), Drag("arm", 4.0f, 4.0f, 0.0f, 50.0f)})});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  auto& states = *hero->Interactions();
  // A press on the screen over the body: the scene's frame, then a hit test in the same frame.
  platform::Input::Queue({platform::InputEvent::Type::PointerDown, {29.0f, 18.0f}});
  Step();
  // Both the scene's tick and a hit test may take the press. The second look in the same frame
  // must not hand it to the other bone too, which the count of held bones would show as 2.
  hero->HitTest({29.0f, 18.0f});
  int held = 0;
  for (const auto& s : states) held += s.pointerId >= 0;
  EXPECT_EQ(held, 1);
  EXPECT_EQ(states[0].bone->Name(), "arm");
  EXPECT_EQ(states[0].pointerId, 0);
  // Dragging moves it; letting go swings it back to rest.
  platform::Input::Queue({platform::InputEvent::Type::PointerMove, {31.0f, 18.0f}});
  Step();
  EXPECT_GT(states[0].bone->offset.x, 0.0f);
  platform::Input::Queue({platform::InputEvent::Type::PointerUp, {31.0f, 18.0f}});
  Step();
  EXPECT_LT(states[0].pointerId, 0);
  // Ten seconds of frames, enough for the swing to die down to within a thousandth of a unit.
  for (int i = 0; i < 600; ++i) Step();
  EXPECT_NEAR(states[0].bone->offset.x, 0.0f, 1e-3f);
  // A press off the screen grabs nothing.
  platform::Input::Queue({platform::InputEvent::Type::PointerDown, {-3.0f, 18.0f}});
  Step();
  for (const auto& s : states) EXPECT_LT(s.pointerId, 0);
}

TEST_F(DragonbonesNodeTest, TouchesHoldAndFreeTheirOwnBones) {
  DragonbonesNode::useTouches = true;
  Show({Touchable({Drag("arm", 10.0f, 10.0f, 0.0f, 50.0f)})});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  InteractionState& arm = hero->Interactions()->front();
  platform::InputEvent down{platform::InputEvent::Type::TouchDown, {29.0f, 18.0f}};
  // The finger's number becomes the pointer id of the bone it holds, and the later events must
  // carry the same number to move or free it. A mouse press uses 0, so 7 tells the two apart.
  down.finger = 7;
  platform::Input::Queue(down);
  Step();
  ASSERT_EQ(arm.pointerId, 7);
  platform::InputEvent move{platform::InputEvent::Type::TouchMove, {31.0f, 18.0f}};
  move.finger = 7;
  platform::Input::Queue(move);
  Step();
  const float moved = arm.bone->offset.x;
  EXPECT_GT(moved, 0.0f);
  Step();  // stationary: neither moves nor frees
  EXPECT_EQ(arm.pointerId, 7);
  EXPECT_FLOAT_EQ(arm.bone->offset.x, moved);
  // Ends 9 pixels away from the last move. Were the end of a touch also treated as a move, the
  // offset compared below would change.
  platform::InputEvent up{platform::InputEvent::Type::TouchUp, {40.0f, 18.0f}};
  up.finger = 7;
  platform::Input::Queue(up);
  Step();
  EXPECT_LT(arm.pointerId, 0);
  // Freed without a final move; exactly 1/60 s is not yet a swing step (the test is >).
  EXPECT_FLOAT_EQ(arm.bone->offset.x, moved);
  // The release frame left 1/60 s gathered; this frame brings it to 2/60 s, which is greater than
  // one step, so the swing begins.
  Step();
  EXPECT_LT(arm.bone->offset.x, moved) << "swinging back";
}

TEST_F(DragonbonesNodeTest, EachSkinFreesThePreviousSkinsMaterialsAndTakesTheTint) {
  auto skin = std::make_shared<scene::DragonbonesSkinNode::Description>();
  skin->id = "mask";
  skin->dragonbonesID = "hero";
  skin->path = "db/b_ske.json";
  Show({Group("obj", {Hero("hero"), skin})});
  DragonbonesNodeRuntime* hero = Find("obj", "hero");
  ASSERT_NE(hero, nullptr);
  // Kept in a local pointer, because ApplySkinData() is given the raw one below.
  std::shared_ptr<DragonBonesData> data = set.Get<DragonBonesData>(std::string_view("db/b_ske.json"));
  ASSERT_NE(data, nullptr);
  // The tint's own alpha of 0.1 differs from the material's, so the later check that alpha stays
  // at 1.0 can tell whether it was taken over.
  hero->SetLayerColor("front", {0.5f, 0.25f, 1.0f, 0.1f}, 0.5f);
  ASSERT_EQ(hero->GetArmature()->SkinAtlases().size(), 1u);
  // A weak pointer, so that the test itself does not keep the material alive and expired() shows
  // whether the armature let go of it.
  std::weak_ptr<platform::Material> first = hero->GetArmature()->SkinAtlases().front()->material;
  ASSERT_FALSE(first.expired());
  EXPECT_FLOAT_EQ(first.lock()->MainColor().g, 0.25f) << "the skin's materials take the tint";
  // Applied twice, so that a list which gathers skins instead of replacing them would be seen to
  // grow.
  hero->ApplySkinData(data.get());
  hero->ApplySkinData(data.get());
  EXPECT_TRUE(first.expired()) << "an earlier skin's materials are freed";
  ASSERT_EQ(hero->GetArmature()->SkinAtlases().size(), 1u) << "no growth with every skin";
  std::weak_ptr<platform::Material> last = hero->GetArmature()->SkinAtlases().front()->material;
  EXPECT_FLOAT_EQ(last.lock()->MainColor().g, 0.25f) << "a new skin is tinted at once";
  EXPECT_FLOAT_EQ(last.lock()->MainColor().a, 1.0f) << "and keeps its own alpha";
  hero->Destroy();
  world.Step(1.0 / 60.0);  // objects go at the end of the frame
  EXPECT_TRUE(last.expired()) << "Destroy frees them";
}

// The scale belongs to the anchor alone; the camera tests set it to 3 to show that it has no
// influence on the zoom.
std::shared_ptr<scene::DragonbonesAnchorNode::Description> Anchor(std::string id, std::string bone, float scale = 1.0f) {
  auto anchor = std::make_shared<scene::DragonbonesAnchorNode::Description>();
  anchor->id = std::move(id);
  anchor->dragonbonesID = "hero";
  anchor->bone = std::move(bone);
  anchor->scale = scale;
  return anchor;
}

TEST_F(DragonbonesNodeTest, AnchorsSkinsAndRulesDressTheArmature) {
  auto anchor = Anchor("at-head", "head");
  auto skin = std::make_shared<scene::DragonbonesSkinNode::Description>();
  skin->id = "mask";
  skin->dragonbonesID = "hero";
  skin->path = "db/b_ske.json";
  auto rules = std::make_shared<scene::DragonbonesVariantsNode::Description>();
  rules->id = "rules";
  rules->dragonbonesID = "hero";
  // Order decides among displays whose conditions hold. "hat_red" has none and so holds at any
  // time; standing after "hat_blue", it serves as the fallback. With the mood "cold" both hold and
  // the first is shown.
  storage::OrderedMap<scene::DragonbonesVariantsNode::Conditions> hat;
  hat.Set("hat_blue", {{{false, "mood", {"cold"}}}});
  hat.Set("hat_red", {});
  rules->slots.emplace();
  rules->slots->Set("hat", hat);
  rules->animations.emplace();
  // The two animations have opposite conditions, the leading true being the negation, so exactly
  // one of them holds for whatever value the mood has.
  rules->animations->Set("wave", {{{false, "mood", {"cold"}}}});
  rules->animations->Set("idle", {{{true, "mood", {"cold"}}}});
  // The anchor stands before the armature: found at first use.
  Show({Group("obj", {anchor, Hero("hero"), skin, rules})});
  DragonbonesNodeRuntime* hero = Find("obj", "hero");
  ASSERT_NE(hero, nullptr);
  // The skin applied at creation: the head shows the mask.
  EXPECT_EQ(hero->GetArmature()->GetSlot("head")->Display()->name, "mask");
  // The anchor lands on the head bone: armature (0, 60) at half size from (32, 8).
  auto* at = Find<scene::DragonbonesAnchorNodeRuntime>("obj", "at-head");
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->GetAnchorLayer(), "front");
  const glm::vec2 p = at->GetAnchorPosition();
  EXPECT_NEAR(p.x, 32.0f, 1e-3f);
  EXPECT_NEAR(p.y, 38.0f, 1e-3f);
  // Rules: nothing set holds the negative ones.
  auto* variants = Find<scene::DragonbonesVariantsNodeRuntime>("obj", "rules");
  ASSERT_NE(variants, nullptr);
  variants->SetVariables({});
  // SetVariables() goes through the same delayed slot displays, so a tick of no time applies them
  // without moving the animation on.
  hero->Tick(0.0f);
  EXPECT_EQ(hero->GetArmature()->GetSlot("hat")->Display()->name, "hat_red");
  EXPECT_EQ(hero->State()->Name(), "idle");
  variants->SetVariables({{"mood", "cold"}});
  hero->Tick(0.0f);
  EXPECT_EQ(hero->GetArmature()->GetSlot("hat")->Display()->name, "hat_blue");
  EXPECT_EQ(hero->State()->Name(), "wave");
  // Destroying the armature leaves nothing behind and the others find no target.
  hero->Destroy();
  EXPECT_EQ(hero->GetArmature(), nullptr);
  EXPECT_EQ(at->GetAnchorLayer(), "");
  EXPECT_EQ(at->GetAnchorPosition(), glm::vec2(0.0f));
  // With the armature gone the rules have no target, and applying them must do nothing.
  variants->SetVariables({});
  EXPECT_EQ(dragonbones::Factory::Shared().SkeletonCount(), 0u);
  EXPECT_EQ(dragonbones::Factory::Shared().AtlasNameCount(), 0u);
}

// A camera move through the scene command onto a bone anchor: the bone's point in its layer, a
// zoom that shows the armature at its own size (the anchor's scale plays no part), and the bone
// ends at the canvas centre, whether the move is instant or takes its time. The layer fit puts
// the canvas centre at the scene root's origin: the screen's centre in the app, off it here.
TEST_F(DragonbonesNodeTest, ACameraMoveThroughTheSceneCommandEndsOnTheBone) {
  Show({Group("obj", {Anchor("at-head", "head", 3.0f), Hero("hero")})});
  auto* at = Find<scene::DragonbonesAnchorNodeRuntime>("obj", "at-head");
  ASSERT_NE(at, nullptr);
  scene::SceneObject* object = scene2d->FindObject("obj");
  ASSERT_NE(object, nullptr);
  const platform::GameObject* layer = object->root->Parent()->FindLayerTransform("front");
  ASSERT_NE(layer, nullptr);
  const glm::vec2 bone = at->GetAnchorPosition();
  // The camera's placement is given in the layer's coordinates, not in the world's, so the bone's
  // point is taken there before the move changes the view.
  const glm::vec3 inLayer = layer->InverseTransformPoint({bone.x, bone.y, 0.0f});
  const glm::vec3 centre = camera->WorldToScreenPoint(root->WorldPosition());
  // Guards the test itself: if the bone already stood at the centre, a move that does nothing
  // would pass.
  ASSERT_GT(glm::length(glm::vec2(camera->WorldToScreenPoint({bone.x, bone.y, 0.0f})) - glm::vec2(centre)), 1.0f);

  float started = 0.0f;
  for (const float time : {0.0f, 1.0f}) {
    auto move = std::make_shared<engine::MoveCameraID>();
    move->id = "camera";
    // Counts from the timeline's start: the instant move is followed by 0.1 s, so the timed one
    // begins at 0.1.
    move->startTime = started;
    move->targetID = "obj";
    move->anchor = "at-head";
    move->time = time;
    ASSERT_TRUE(scene2d->Apply(timeline, move, set));
    timeline.Tick(0.0f);
    if (time > 0.0f) {
      timeline.Tick(time * 0.5f);
      const glm::vec3 midway = camera->WorldToScreenPoint(glm::vec3(at->GetAnchorPosition(), 0.0f));
      EXPECT_GT(glm::length(glm::vec2(midway) - glm::vec2(centre)), 0.5f) << "still on its way";
    }
    // Goes past the end by 0.1 s, so that rounding cannot leave the move just short of its goal.
    timeline.Tick(time + 0.1f);
    started += time + 0.1f;
    const engine::MoveCameraXY& view = scene2d->CameraPlacement();
    // Half the canvas is taken off because placement 0 shows the canvas centre. The head at layer
    // (0, 60) with Size 64 gives (-32, 28).
    EXPECT_NEAR(view.x, inLayer.x - Size / 2.0f, 1e-3f) << time;
    EXPECT_NEAR(view.y, inLayer.y - Size / 2.0f, 1e-3f) << time;
    EXPECT_NEAR(view.scale, 1.0f, 1e-4f) << time;
    const glm::vec3 onScreen = camera->WorldToScreenPoint(glm::vec3(at->GetAnchorPosition(), 0.0f));
    EXPECT_NEAR(onScreen.x, centre.x, 0.05f) << time;
    EXPECT_NEAR(onScreen.y, centre.y, 0.05f) << time;
    // Back to rest for the next move.
    scene2d->SetCamera({0.0f, 0.0f}, 1.0f);
    scene2d->CameraPlacement() = {};
  }
}

// The zoom follows the armature's own scale, and a move from a zoomed camera lands on the same
// zoom as one from rest.
TEST_F(DragonbonesNodeTest, ABoneAnchorsCameraZoomIsTheArmaturesScale) {
  auto hero = Hero("hero");
  auto group = Group("obj", {Anchor("at-head", "head", 3.0f), hero});
  // The scale on the group is the one that enlarges the armature, so the zoom expected below is 2
  // and neither the anchor's 3 nor the 3 that the camera starts with.
  group->scale = 2.0f;
  Show({group});
  scene2d->SetCamera({10.0f, -5.0f}, 3.0f);
  scene2d->CameraPlacement().x = 10.0f;
  scene2d->CameraPlacement().y = -5.0f;
  scene2d->CameraPlacement().scale = 3.0f;
  auto move = std::make_shared<engine::MoveCameraID>();
  move->id = "camera";
  move->targetID = "obj";
  move->anchor = "at-head";
  move->time = 1.0f;
  ASSERT_TRUE(scene2d->Apply(timeline, move, set));
  timeline.Tick(0.0f);
  // Twelve ticks of 0.1 s are 1.2 s, past the end of the move of 1 s.
  for (int i = 0; i < 12; ++i) timeline.Tick(0.1f);
  EXPECT_NEAR(scene2d->CameraPlacement().scale, 2.0f, 1e-4f);
}

TEST(DragonbonesVariantsTest, ConditionsFollowTheirRules) {
  using Condition = scene::DragonbonesVariantsNode::Condition;
  const scene::Variables set{{"mood", "cold"}};
  // A condition holds when the variable's value is in the list, and the leading flag turns that
  // round. A variable that is not set is in no list, so the plain form fails and the negated one
  // holds. An empty list contains nothing, whatever the variable is.
  const struct {
    Condition condition;
    bool onSet, onEmpty;
  } cases[] = {
      {{false, "mood", {"cold", "wet"}}, true, false},
      {{true, "mood", {"cold"}}, false, true},
      {{false, "mood", {}}, false, false},
      {{true, "mood", {}}, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.condition.Check(set), c.onSet);
    EXPECT_EQ(c.condition.Check({}), c.onEmpty);
  }
  // Without conditions nothing can fail, so the whole holds; this is what makes a fallback entry
  // possible.
  EXPECT_TRUE(scene::DragonbonesVariantsNode::Conditions{}.Check({}));
}

TEST(DragonbonesAssetLoaderTest, ImagePathsStayBesideTheirAtlas) {
  // The image takes the atlas's folder and loses its extension. A folder named exactly "Resources"
  // further down the path cuts off everything up to and including itself; one at the very start
  // stays, as does a longer name that contains the word. In "x/Resources" it is the file's name,
  // so the folder is x. The dot in "v1.2" must not be taken for an extension.
  const struct {
    const char* atlas;
    const char* image;
    const char* expected;
  } cases[] = {
      {"story/hero/hero_tex.json", "hero_tex.png", "story/hero/hero_tex"},
      {"data/Resources/hero/hero_tex.json", "hero_tex.png", "hero/hero_tex"},
      {"x/MyResourcesPack/a_tex.json", "a_tex.png", "x/MyResourcesPack/a_tex"},
      {"x/Resources", "a.png", "x/a"},
      {"Resources/a_tex.json", "a.png", "Resources/a"},
      {"v1.2/a_tex.json", "atlas", "v1.2/atlas"},
      {"a_tex.json", "b.png", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DragonbonesAssetLoader::ImagePathNextTo(c.atlas, c.image), c.expected) << c.atlas;
  }
}

class DragonbonesLoaderTest : public DragonbonesNodeTest {
 protected:
  // The callback writes to locals, so it has to run before Load() returns, which holds for a
  // provider that answers at once. The count also catches a load that reports twice, and a failed
  // load must still report once, with null.
  std::shared_ptr<DragonBonesData> LoadNow(std::vector<std::string> paths) {
    std::shared_ptr<DragonBonesData> result;
    int calls = 0;
    DragonbonesAssetLoader::Load(paths, [&](std::shared_ptr<DragonBonesData> data) {
      result = std::move(data);
      ++calls;
    });
    EXPECT_EQ(calls, 1);
    return result;
  }
};

TEST_F(DragonbonesLoaderTest, PathListsCachesAndProviders) {
  const auto derived = LoadNow({"db/a_ske.json"});
  ASSERT_NE(derived, nullptr);
  ASSERT_EQ(derived->atlases.size(), 1u);
  EXPECT_EQ(derived->atlases[0].second->Width(), 64);
  // An empty atlas path counts as none given, so the atlas is derived from the skeleton's name as
  // before.
  EXPECT_EQ(LoadNow({"db/a_ske.json", ""})->atlases.size(), 1u);
  EXPECT_EQ(LoadNow({"db/a.json"}), nullptr);
  EXPECT_EQ(LoadNow({}), nullptr);
  // The failed loads above leave nothing in the caches, and loading the same skeleton again adds
  // no second entry.
  EXPECT_EQ(DragonbonesAssetLoader::CachedSkeletons(), 1u);
  EXPECT_EQ(DragonbonesAssetLoader::CachedAtlases(), 1u);
  // A second load reads no JSON: the files may even be gone.
  provider->Remove("db/a_ske.json");
  // The picture is left in place: it is the two JSON files that the second load must take from the
  // caches.
  provider->Remove("db/a_tex.json");
  ASSERT_NE(LoadNow({"db/a_ske.json"}), nullptr);
  // Another provider empties the caches.
  auto other = std::make_shared<resources::MemoryResourceProvider>();
  resources::ResourceProvider::SetProvider(other);
  // The path is the one cached before, so a hit would mean that data from the old provider had
  // survived the change.
  EXPECT_EQ(LoadNow({"db/a_ske.json"}), nullptr);
  EXPECT_EQ(DragonbonesAssetLoader::CachedSkeletons(), 0u);
}

TEST_F(DragonbonesLoaderTest, NamedAtlasesBadJsonAndPicturesOutsideTheRoot) {
  testing_support::LogCapture log;
  // This atlas lies in x/ but names a picture in db/, which shows that the path is used as written
  // and not joined to the atlas's folder.
  const std::string atlas1 = R"({"imagePath": "db/a_tex.png", "width": 64, "height": 64, "SubTexture": []})";
  const std::string atlas2 = R"({"imagePath": "../x", "SubTexture": []})";
  const std::string noImage = R"({"SubTexture": []})";
  for (const auto& [name, text] : {std::pair{"x/atlas1.json", atlas1}, {"x/atlas2.json", atlas2}, {"x/none.json", noImage},
                                   {"x/list_ske.json", std::string("[1]")}}) {
    // The last text is valid JSON, but a list where a skeleton has to be an object; it must be
    // refused and logged like broken JSON.
    provider->AddText(name, text);
  }
  // Of the four atlases named, one has no "imagePath" and one does not exist. Neither makes the
  // load fail; the other two keep their order, which the indices below rely on.
  const auto data = LoadNow({"db/a_ske.json", "x/atlas1.json", "x/atlas2.json", "x/none.json", "x/missing.json"});
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->atlases.size(), 2u) << "atlases without \"imagePath\" or text are left out";
  EXPECT_EQ(data->atlases[0].second->Width(), 64) << "the value taken unchanged";
  // "../x" leaves the root: the clear placeholder stands in.
  EXPECT_EQ(data->atlases[1].second->Width(), 2);
  EXPECT_EQ(data->atlases[1].second->GetPixel(0, 0).a, 0.0f);
  EXPECT_EQ(LoadNow({"x/list_ske.json"}), nullptr);
  EXPECT_TRUE(log.Contains("JSON parse exception ")) << "logged";
}

}  // namespace

namespace {

using scene::DragonbonesTagsNode;

TEST(DragonbonesTagsTest, TagTextsSplitIntoGroups) {
  using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // Commas separate the pieces, and a piece with a colon opens a new group that takes the pieces
  // after it. Pieces before any group go under "tag". A group without tags is kept, as it has a
  // meaning of its own; one without a name is dropped, and so are empty pieces. Only the first
  // colon splits: "a:b:c" gives the tag "b:c".
  const struct {
    const char* text;
    Groups groups;
  } cases[] = {
      {"long", {{"tag", {"long"}}}},
      {"hair:long,short,eyes:blue", {{"hair", {"long", "short"}}, {"eyes", {"blue"}}}},
      {"hair:", {{"hair", {}}}},
      {":x,,long", {{"tag", {"long"}}}},
      {"a:b:c", {{"a", {"b:c"}}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = DragonbonesTagsNode::ParseTags(c.text);
    EXPECT_EQ(Groups(parsed.begin(), parsed.end()), c.groups) << c.text;
  }
}

// A target of nullopt lets the node look for an armature by itself, while an empty string is an id
// that matches nothing.
std::shared_ptr<DragonbonesTagsNode::Description> Tags(std::optional<std::string> target, std::string tags,
                                                       std::optional<std::set<std::string>> ignore = {}) {
  auto description = std::make_shared<DragonbonesTagsNode::Description>();
  // Built before the text is moved from below. It also gives two tag nodes in one object different
  // ids, as long as their texts differ.
  description->id = "tags-" + tags;
  description->dragonbonesID = std::move(target);
  description->tags = std::move(tags);
  description->ignoreSlots = std::move(ignore);
  return description;
}

class DragonbonesTagsNodeTest : public DragonbonesNodeTest {
 protected:
  void SetUp() override {
    DragonbonesNodeTest::SetUp();
    if (IsSkipped()) return;
    world.CreateObject("tags")->AddComponent<DragonbonesTagsNode>();
  }
  std::string Shown(const char* slot) {
    DragonbonesNodeRuntime* hero = Find("obj", "hero");
    hero->Tick(0.0f);
    const auto* display = hero->GetArmature()->GetSlot(slot)->Display();
    return display ? display->name : "(none)";
  }
};

TEST_F(DragonbonesTagsNodeTest, GroupsDressSlotsByPrefixAndTheLastGroupDecides) {
  // "h" and "he" both prefix "head"; the later group decides. "hat" takes "h" only.
  Show({Group("obj", {Group("inner", {Hero("hero")}), Tags(std::nullopt, "h:blue,alt,he:_alt", {{"body"}})})});
  EXPECT_EQ(Shown("hat"), "hat_blue") << "display order, then tags";
  EXPECT_EQ(Shown("head"), "head_alt");
  EXPECT_EQ(Shown("body"), "body") << "ignored";
}

TEST_F(DragonbonesTagsNodeTest, AnEmptyIdFindsNothingAndAnEmptyGroupHides) {
  // An empty group hides the slots it matches, since no display fits it. The first node would hide
  // the hat if the empty id led to an armature; the second is given the real id and hides the
  // head.
  Show({Group("obj", {Hero("hero"), Tags(std::string(), "hat:"), Tags(std::string("hero"), "he:")})});
  EXPECT_EQ(Shown("hat"), "hat_red") << "the empty id found nothing";
  EXPECT_EQ(Shown("head"), "(none)");
}

}  // namespace

namespace {

// The posed armature against a committed picture; NARRIO_UPDATE_GOLDEN=1 writes it anew.
TEST_F(DragonbonesNodeTest, MatchesTheGoldenPicture) {
  Show({Hero("hero")});
  DragonbonesNodeRuntime* hero = Find("hero", "hero");
  ASSERT_NE(hero, nullptr);
  // A play-once state at 1.5 s of "wave", which frames leave alone, so the picture does not depend
  // on how much time Frame() lets pass.
  hero->Animate("wave", 0.75f);
  Frame();
  std::vector<uint8_t> rgba;
  // Rows go in from the top, as a PNG stores them, while the y of ScreenPixel() counts from the
  // bottom.
  for (int y = Size - 1; y >= 0; --y) {
    for (int x = 0; x < Size; ++x) {
      const platform::Color32 p = ScreenPixel(x, y);
      rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
    }
  }
  const std::filesystem::path golden = std::filesystem::path(NARRIO_TEST_DATA_DIR) / "dragonbones_golden.png";
  // The file written here is read back just below, so a run that updates the picture also checks
  // that it was written whole.
  if (std::getenv("NARRIO_UPDATE_GOLDEN")) ASSERT_TRUE(platform::WritePng(golden, Size, Size, rgba));
  // The renderer is deterministic here, so the encoded picture matches byte for byte.
  const auto bytes = platform::ReadFile(golden);
  ASSERT_TRUE(bytes.has_value()) << golden;
  const auto actual = platform::EncodePng(Size, Size, rgba);
  // Encoded files are compared, not pixels, so a change to the PNG encoder also fails here and
  // needs a new golden picture.
  if (actual != *bytes) {
    (void)platform::WritePng("dragonbones_actual.png", Size, Size, rgba);
    ADD_FAILURE() << "differs from " << golden << "; the picture made is dragonbones_actual.png in the test folder";
  }
}

}  // namespace
