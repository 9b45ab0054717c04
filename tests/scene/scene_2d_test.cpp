/*
 * Exercises the 2D scene through its public calls: planning objects from commands, building nodes,
 * placing the camera, ordering depths, and resolving targets and anchors. The fixtures register
 * the node factories, create the scene, then hand it canvas, layers and descriptions through
 * static setters that act on the current instance. In most tests Begin turns the command list into
 * hidden objects, after which nodes are built and state is read back. Expected coordinates follow
 * from the 200 x 100 canvas and the layer influences, so changing either in the fixture changes
 * the numbers throughout.
 */
#include "scene/scene_2d.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/timeline.h"
#include "platform/world.h"
#include "scene/anchor_node.h"
#include "scene/variants_node.h"
#include "tests/scene/scene_fakes.h"

namespace {

using platform::GameObject;
using scene::Scene2D;
using scene::TransformNode;
using scene::TransformNodeRuntime;
using scene_testing::Leaf;

::testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected) {
  // The tolerance holds per component, so one axis out of place fails the check whatever the
  // others do. The result carries both vectors, which lets a failing EXPECT_TRUE print them.
  if (glm::all(glm::lessThan(glm::abs(actual - expected), glm::vec3(1e-4f)))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

template <class T>
std::shared_ptr<T> Command() {
  return std::make_shared<T>();
}

std::shared_ptr<engine::AddObject> Add(std::string objectId, std::string descriptionId) {
  auto add = Command<engine::AddObject>();
  add->objectID = std::move(objectId);
  add->descriptionID = std::move(descriptionId);
  return add;
}

std::shared_ptr<engine::SetObjectVars> Vars(std::string objectId, std::map<std::string, std::string> variables) {
  auto vars = Command<engine::SetObjectVars>();
  vars->objectID = std::move(objectId);
  vars->variables = std::move(variables);
  return vars;
}

// A scene of two layers, "back" (influence 0.5) and "front", over a 200 x 100 canvas, with a
// group "hero" (a face and a shirt variant), a lone leaf "sign" and a leaf in an unknown layer.
class Scene2DTest : public ::testing::Test {
 protected:
  // Factories are registered by description type before any node is built, since building goes
  // from a description to its factory.
  void SetUp() override {
    scene::RegisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::RegisterNodeFactory<TransformNode::Description>(&groups);
    scene::RegisterNodeFactory<scene::VariantsNode::Description>(&variants);
    scene::RegisterNodeFactory<scene::AnchorNode::Description>(&anchors);
    root = world.CreateObject("scene root");
    GameObject* cameraObject = world.CreateObject("main camera");
    camera = cameraObject->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(5.0f);
    sceneObject = world.CreateObject("scene");
    scene2d = sceneObject->AddComponent<Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    // Adding the component is enough to make it the current instance, and the static setters below
    // depend on that.
    ASSERT_EQ(Scene2D::Instance(), scene2d);

    auto shirt = std::make_shared<scene::VariantsNode::Description>();
    shirt->id = "shirt";
    shirt->name = "shirt";
    shirt->values["red"] = Leaf("red", "front");
    shirt->values["blue"] = Leaf("blue", "front");
    auto hero = std::make_shared<TransformNode::Description>();
    hero->id = "hero";
    // The two children are in different layers, so a single object exercises both. The variants
    // node holds a leaf per value and builds the one its variable names.
    hero->children = {Leaf("face", "back"), shirt};
    descriptions = {hero, Leaf("sign", "front"), Leaf("ghost", "nowhere")};

    Scene2D::SetCanvasSize(200, 100);
    const std::vector<scene::LayerDescription> layers = {{"back", 0.5f}, {"", 1.0f}, {"front", 1.0f}};
    Scene2D::SetLayers(&layers);
    Scene2D::SetDescriptions(&descriptions);
  }
  // The scene goes first, while its factories are still registered. They are members of this
  // fixture, so they must be unregistered before it dies or the registry would keep pointers to
  // dead objects.
  void TearDown() override {
    world.Destroy(sceneObject);
    world.Step(0.0);
    scene::UnregisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::UnregisterNodeFactory<TransformNode::Description>(&groups);
    scene::UnregisterNodeFactory<scene::VariantsNode::Description>(&variants);
    scene::UnregisterNodeFactory<scene::AnchorNode::Description>(&anchors);
    scene::Canvas() = {};
  }

  void Begin(const engine::CommandList& commands) { scene2d->Begin(timeline, commands, assets); }
  // What an AddObject action does: fill the object from its description and show it.
  void Fill(const std::string& objectId, const std::string& descriptionId) {
    // The object must already have been made by Begin, as the pointer is used at once. Unlike
    // AddObjectNow, this keeps the object's variables, position and draw order.
    scene::SceneObject* object = scene2d->FindObject(objectId);
    object->description = scene2d->FindDescription(descriptionId);
    scene::CreateNodes(assets, object->description, *object->root, object->variables);
    object->SetActive(true);
  }

  platform::World world;
  scene_testing::LeafFactory leaves;
  TransformNode groups;
  scene::VariantsNode variants;
  scene::AnchorNode anchors;
  scene_testing::EmptyAssets assets;
  engine::Timeline timeline;
  GameObject* root = nullptr;
  GameObject* sceneObject = nullptr;
  platform::Camera* camera = nullptr;
  Scene2D* scene2d = nullptr;
  std::vector<scene::DescriptionPtr> descriptions;
};

TEST_F(Scene2DTest, LayersSkipEmptyNamesAndKeepTheirInfluence) {
  // Three entries were given, but the one without a name makes no layer, so "front" moves up to
  // index 1.
  ASSERT_EQ(scene2d->Layers().size(), 2u);
  EXPECT_EQ(scene2d->Layers()[0]->Name, "back");
  EXPECT_EQ(scene2d->Layers()[1]->Name, "front");
  EXPECT_FLOAT_EQ(scene2d->GetCameraNode()->GetInfluence("back"), 0.5f);
  // The camera's size of 5 is half its view height, so 10 world units cover 100 canvas units: a
  // scale of 0.1.
  EXPECT_TRUE(Near(scene2d->Layers()[0]->Root()->Local().scale, {0.1f, 0.1f, 1}));
}

TEST_F(Scene2DTest, BeginMakesHiddenObjectsAndOrdersDepths) {
  // The third add names an unknown description and still gets its object; the fourth has an empty
  // object id and gets none. That makes three.
  Begin({Add("hero", "hero"), Add("sign", "sign"), Add("lost", "no such description"), Add("", "sign")});
  const auto* objects = scene2d->Objects();
  ASSERT_NE(objects, nullptr);
  ASSERT_EQ(objects->size(), 3u);
  for (const auto& [id, object] : *objects) EXPECT_FALSE(object->IsActive()) << id;
  // 3 objects, 2 layers, spacing 1.
  EXPECT_FLOAT_EQ(scene2d->Layers()[0]->Root()->Local().position.z, 6);
  // A layer needs a depth of 3 objects x 1 = 3. The first of two layers stands at 2 x 3 = 6 and
  // the second at 1 x 3 = 3, so objects at 0, -1 and -2 fill 6 to 4 in one layer and 3 to 1 in the
  // other without meeting.
  EXPECT_FLOAT_EQ(scene2d->Layers()[1]->Root()->Local().position.z, 3);
  std::vector<float> depths;
  for (const auto& [id, object] : *objects) depths.push_back(object->root->GetZ());
  EXPECT_EQ(depths, (std::vector<float>{0, -1, -2}));
}

TEST_F(Scene2DTest, NodesHangInTheirLayersAndUnknownLayersGiveNone) {
  Begin({Add("hero", "hero"), Vars("hero", {{"shirt", "red"}}), Add("ghost", "ghost")});
  Fill("hero", "hero");
  scene::SceneObject* hero = scene2d->FindObject("hero");
  hero->variables = {{"shirt", "red"}};
  // A second build over the same root: the nodes from Fill are already there, and the shirt
  // variable now adds the red leaf.
  scene::CreateNodes(assets, hero->description, *hero->root, hero->variables);
  Fill("ghost", "ghost");

  GameObject* back = hero->root->FindLayerTransform("back");
  GameObject* front = hero->root->FindLayerTransform("front");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(front, nullptr);
  // layer root -> "camera" -> object root -> group -> leaf
  EXPECT_EQ(back->Parent()->Name(), "camera");
  EXPECT_EQ(back->Parent()->Parent(), scene2d->Layers()[0]->Root());
  EXPECT_EQ(front->Parent()->Parent(), scene2d->Layers()[1]->Root());
  EXPECT_NE(hero->root->FindNode("red"), nullptr);
  // The object itself exists; only its leaf could not be made, because no layer has the name it
  // asks for.
  EXPECT_TRUE(scene2d->FindObject("ghost")->root->Children().empty());
  EXPECT_EQ(scene2d->GetCameraNode()->FindLayerTransform("nowhere"), nullptr);
}

TEST_F(Scene2DTest, RetainNodesOnANewChapterPrunesWhatItCannotReach) {
  Begin({Add("hero", "hero"), Vars("hero", {{"shirt", "red"}}), Vars("hero", {{"shirt", "blue"}}),
         Add("sign", "sign")});
  scene::SceneObject* hero = scene2d->FindObject("hero");
  Fill("hero", "hero");
  // Building blue does not remove red, so the object carries both variants when the next chapter
  // begins.
  for (const char* colour : {"red", "blue"}) {
    hero->variables = {{"shirt", colour}};
    scene::CreateNodes(assets, hero->description, *hero->root, hero->variables);
  }
  ASSERT_NE(hero->root->FindNode("blue"), nullptr);

  // The next chapter selects only red, and no longer names the sign.
  Begin({Add("hero", "hero"), Vars("hero", {{"shirt", "red"}})});
  // The same pointer: an object that both chapters name is kept and hidden, not made anew, so its
  // loaded nodes can be reused.
  EXPECT_EQ(scene2d->FindObject("hero"), hero);
  EXPECT_FALSE(hero->IsActive());
  EXPECT_NE(hero->root->FindNode("red"), nullptr);
  EXPECT_EQ(hero->root->FindNode("blue"), nullptr);
  EXPECT_EQ(scene2d->FindObject("sign"), nullptr);
  // The dropped object's root left the camera node with it.
  EXPECT_EQ(scene2d->GetCameraNode()->FindChild("Object<sign>"), nullptr);
  EXPECT_EQ(scene2d->GetCameraNode()->Children().size(), 1u);
}

TEST_F(Scene2DTest, CameraPlacementMovesLayersWithParallax) {
  Begin({Add("hero", "hero"), Add("sign", "sign")});
  Fill("hero", "hero");
  Fill("sign", "sign");
  scene2d->SetCamera({10, 20}, 2);
  // h = -0.5: position (-100 - 20, -50 - 40).
  scene::CameraNode* node = scene2d->GetCameraNode();
  EXPECT_TRUE(Near(node->FindLayerTransform("front")->Local().position, {-120, -90, 0}));
  // An influence of 0.5 halves both the shift and the growth: (-120, -90) becomes (-60, -45), and
  // scale 2 becomes 1 + 0.5 x (2 - 1) = 1.5.
  EXPECT_TRUE(Near(node->FindLayerTransform("back")->Local().position, {-60, -45, 0}));
  EXPECT_TRUE(Near(node->FindLayerTransform("back")->Local().scale, {1.5f, 1.5f, 1}));
  // The canvas point p + C shows at the view centre: world origin.
  const glm::vec3 centre = node->FindLayerTransform("front")->TransformPoint({110, 70, 0});
  // In the front layer 110 x 2 - 120 = 100 and 70 x 2 - 90 = 50, which is the middle of the
  // canvas.
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.y, 0, 1e-3);

  // A new Begin also resets the camera, so a chapter does not inherit the placement of the one
  // before.
  Begin({Add("hero", "hero"), Add("sign", "sign")});
  EXPECT_TRUE(Near(node->FindLayerTransform("front")->Local().position, {0, 0, 0}));
}

TEST_F(Scene2DTest, InterpolateCameraIsLinearForCloseScalesAndLogarithmicOtherwise) {
  Begin({Add("hero", "hero")});
  Fill("hero", "hero");
  scene::CameraNode* node = scene2d->GetCameraNode();
  // Halfway from 1 to 4 on a logarithmic path is the square root of 4, which is 2; a linear path
  // would give 2.5.
  scene2d->InterpolateCamera({0, 0}, 1, {0, 0}, 4, 0.5f);
  EXPECT_NEAR(node->GetScale(), 2, 1e-5);
  // The scales differ by 0.005, close enough for the linear path: (2 + 2.005) / 2 = 2.0025.
  scene2d->InterpolateCamera({0, 0}, 2, {10, 0}, 2.005f, 0.5f);
  EXPECT_NEAR(node->GetScale(), 2.0025f, 1e-5);
  // Linear position: p = (5, 0), h = (1 - s) / 2.
  const float s = 2.0025f;
  // With s = 2.0025 this is -100.25 - 10.0125 = -110.2625.
  EXPECT_NEAR(node->GetX(), (1 - s) * 0.5f * 200 - 5 * s, 1e-3);
  // A scale of zero has no logarithm. The call changes nothing, so the scale from the step before
  // is still there.
  scene2d->InterpolateCamera({0, 0}, 1, {0, 0}, 0, 0.5f);  // non-positive scale: nothing
  EXPECT_NEAR(node->GetScale(), 2.0025f, 1e-5);
}

TEST_F(Scene2DTest, ZOrderSpreadsLeavesInsideTheObjectSlot) {
  Begin({Add("hero", "hero")});
  Fill("hero", "hero");
  scene::SceneObject* hero = scene2d->FindObject("hero");
  for (const char* colour : {"red", "blue"}) {
    hero->variables = {{"shirt", colour}};
    scene::CreateNodes(assets, hero->description, *hero->root, hero->variables);
  }
  // One more build over existing nodes. It must not duplicate a leaf, or the slot would be divided
  // by more than four.
  Fill("hero", "hero");
  scene::CreateNodes(assets, Leaf("extra", "back"), *hero->root, {});
  // The slot of depth 1 is divided by four leaves, giving steps of 0.25. The count runs across
  // layers: "face" and "extra" are in the back, "red" and "blue" in front, and the variant not
  // currently chosen takes its share too.
  Scene2D::UpdateZORder(*hero->root, 1.0f);
  std::vector<float> depths;
  // The cast is unchecked and relies on these four ids coming from Leaf descriptions.
  for (const char* id : {"face", "red", "blue", "extra"})
    depths.push_back(static_cast<scene_testing::LeafNode*>(hero->root->FindNode(id))->object->Local().position.z);
  EXPECT_EQ(depths, (std::vector<float>{0, -0.25f, -0.5f, -0.75f}));
}

TEST_F(Scene2DTest, SaturateColorBlendsFromGrey) {
  const glm::vec4 c{1, 0, 0, 0.5f};
  // Full saturation returns the colour untouched, alpha of 0.5 included.
  EXPECT_EQ(Scene2D::SaturateColor(c, 1), c);
  const glm::vec4 grey = Scene2D::SaturateColor(c, 0);
  // Pure red reduces to its luminance weight, 0.299, in all channels. The grey end has alpha 1, so
  // alpha is blended along with the colour.
  EXPECT_NEAR(grey.r, 0.299f, 1e-6);
  EXPECT_NEAR(grey.g, 0.299f, 1e-6);
  EXPECT_FLOAT_EQ(grey.a, 1);
}

TEST_F(Scene2DTest, PlacementsResolveAgainstObjects) {
  Begin({Add("hero", "hero")});
  scene::SceneObject* hero = scene2d->FindObject("hero");
  hero->root->SetPosition(150, 60);
  hero->root->SetScale(2);
  engine::MoveObjectID toHero;
  toHero.targetID = "hero";
  auto placed = scene2d->ResolveObjectPlacement(toHero);
  EXPECT_FLOAT_EQ(placed.x, 150);
  EXPECT_FLOAT_EQ(placed.scale, 2);
  // An unknown target is no error: the result is the command's own default placement, not the
  // position of the last target.
  toHero.targetID = "nobody";
  placed = scene2d->ResolveObjectPlacement(toHero);
  EXPECT_FLOAT_EQ(placed.x, 0);
  EXPECT_FLOAT_EQ(placed.scale, 1);
  engine::MoveCameraID cameraToHero;
  cameraToHero.targetID = "hero";
  auto cameraPlaced = scene2d->ResolveCameraPlacement(cameraToHero);
  // A camera placement names the canvas corner, not the centre: 150 - 200 / 2 = 50 and 60 - 100 /
  // 2 = 10 put the hero in the middle of the view.
  EXPECT_FLOAT_EQ(cameraPlaced.x, 50);
  EXPECT_FLOAT_EQ(cameraPlaced.y, 10);
}

TEST_F(Scene2DTest, NewSceneDataEmptiesTheScene) {
  Begin({Add("hero", "hero")});
  Fill("hero", "hero");
  const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
  Scene2D::SetLayers(&layers);
  // The list must be empty but not null. Null is the answer of a scene without descriptions, which
  // the test of declined work relies on.
  ASSERT_NE(scene2d->Objects(), nullptr);
  EXPECT_TRUE(scene2d->Objects()->empty());
  EXPECT_EQ(scene2d->Layers().size(), 1u);
  world.Step(0.0);
  // A single child matches the single new layer; nothing of the former two layers stays under the
  // root.
  EXPECT_EQ(root->Children().size(), 1u);
}

TEST_F(Scene2DTest, PlansFollowTheLaterAddAndIgnoreVariablesBeforeIt) {
  // The order carries the test: variables, an add with "sign", an add with "hero", then variables
  // again. The later add starts the plan over, so "sign" and the first variables drop out, and one
  // variables command is left.
  auto plans = scene2d->PrepareObjects({Vars("hero", {{"shirt", "blue"}}), Add("hero", "sign"), Add("hero", "hero"),
                                        Vars("hero", {{"shirt", "red"}})},
                                       nullptr);
  ASSERT_TRUE(plans.has_value());
  ASSERT_EQ(plans->size(), 1u);
  const scene::ObjectPlan& plan = plans->at("hero");
  EXPECT_EQ(plan.description->id, "hero");
  EXPECT_EQ(plan.variables, (scene::Variables{{"shirt", "red"}}));
  EXPECT_EQ(plan.setObjectVars.size(), 1u);
  // The red leaf is reachable because its variable was set after the last add.
  EXPECT_TRUE(plan.nodeIds.count(scene::InternNodeId("red", false)));
  EXPECT_EQ(scene::InternNodeId("blue", false), -1) << "blue was only asked for before the add";
}

TEST_F(Scene2DTest, WithoutDescriptionsTheSceneDeclinesWork) {
  Scene2D::SetDescriptions(nullptr);
  // Begin is still allowed without descriptions; it just leaves no object list.
  Begin({Add("hero", "hero")});
  EXPECT_EQ(scene2d->Objects(), nullptr);
  EXPECT_FALSE(scene2d->PrepareObjects({Add("hero", "hero")}, nullptr).has_value());
}

std::shared_ptr<scene::AnchorNode::Description> Anchor(std::string id, std::string layer, float x, float y,
                                                      float scale) {
  auto anchor = std::make_shared<scene::AnchorNode::Description>();
  anchor->id = std::move(id);
  anchor->layer = std::move(layer);
  anchor->x = x;
  anchor->y = y;
  anchor->scale = scale;
  return anchor;
}

// "rig" sits at (10, 0) in an object placed at (100, 50) with scale 2; its anchor "spot" at
// (10, 5) with scale 1.5, so the spot is at (140, 60) where object roots are placed.
class AnchorPlacementTest : public Scene2DTest {
 protected:
  // The base set-up has already passed the descriptions on, so after adding the rig the set is
  // handed over again, and Begin comes after that so that its plan can find "rig".
  void SetUp() override {
    Scene2DTest::SetUp();
    auto rig = std::make_shared<TransformNode::Description>();
    rig->id = "rig";
    rig->x = 10;
    rig->children = {Anchor("spot", "front", 10, 5, 1.5f), Anchor("lost", "nowhere", 1, 1, 1), Leaf("mark", "back")};
    descriptions.push_back(rig);
    Scene2D::SetDescriptions(&descriptions);
    Begin({Add("rig", "rig"), Add("hero", "hero")});
    scene2d->AddObjectNow("rig", "rig", assets);
    target = scene2d->FindObject("rig");
    // Placed after AddObjectNow, because adding an object resets its root to the origin.
    target->root->SetPosition(100, 50);
    target->root->SetScale(2);
  }
  template <class T>
  T ById(std::string anchor) {
    // Works for any command type with a target id and an anchor, so object and camera moves share
    // it.
    T move;
    move.targetID = "rig";
    move.anchor = std::move(anchor);
    return move;
  }
  scene::SceneObject* target = nullptr;
};

TEST_F(AnchorPlacementTest, AnchorsResolveWhereObjectRootsArePlaced) {
  auto* spot = dynamic_cast<scene::AnchorNodeRuntime*>(target->root->FindNode("spot"));
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->GetAnchorLayer(), "front");
  // Wherever the camera stands, the answer is in the camera node's own space.
  scene2d->SetCamera({30, -20}, 1.7f);
  auto placed = scene2d->ResolveObjectPlacement(ById<engine::MoveObjectID>("spot"));
  // The rig's 10 plus the anchor's 10 is 20, doubled by the root to 40 and added to 100; y is 5 x
  // 2 + 50.
  EXPECT_NEAR(placed.x, 140, 1e-3);
  EXPECT_NEAR(placed.y, 60, 1e-3);
  EXPECT_NEAR(placed.scale, 3, 1e-5);  // root 2 x anchor 1.5

  auto view = scene2d->ResolveCameraPlacement(ById<engine::MoveCameraID>("spot"));
  EXPECT_NEAR(view.x, 40, 1e-3);  // 140 - 200 / 2
  EXPECT_NEAR(view.y, 10, 1e-3);  // 60 - 100 / 2
  // Root 2 x anchor 1.5; the current camera scale of 1.7 must not enter.
  EXPECT_NEAR(view.scale, 3, 1e-4);
  // Placing the camera there puts the spot at the view centre, the world origin.
  scene2d->SetCamera({view.x, view.y}, 1);
  EXPECT_NEAR(spot->GetAnchorPosition().x, 0, 1e-3);
  EXPECT_NEAR(spot->GetAnchorPosition().y, 0, 1e-3);
}

TEST_F(AnchorPlacementTest, NodesThatAreNoAnchorsFallBackToTheTargetRoot) {
  // An anchor in a layer the scene lacks made no node of its own but stays in the tree.
  EXPECT_NE(target->root->FindNode("lost"), nullptr);
  // Four ways to miss: an anchor without a layer, a leaf, a group, and an id that does not exist.
  // None may fail the command; the target's root takes over.
  for (const char* anchor : {"lost", "mark", "rig", "no such node"}) {
    SCOPED_TRACE(anchor);
    auto placed = scene2d->ResolveObjectPlacement(ById<engine::MoveObjectID>(anchor));
    EXPECT_FLOAT_EQ(placed.x, 100);
    EXPECT_FLOAT_EQ(placed.y, 50);
    EXPECT_FLOAT_EQ(placed.scale, 2);
    // Goes through the other camera command type, to show that it falls back in the same way. The
    // root at (100, 50) less half the canvas gives (0, 0).
    auto view = scene2d->ResolveCameraPlacement(ById<engine::MoveCameraIDS>(anchor));
    EXPECT_FLOAT_EQ(view.x, 0);
    EXPECT_FLOAT_EQ(view.y, 0);
    EXPECT_FLOAT_EQ(view.scale, 2);
  }
  // No target at all: the command's own values are the answer.
  engine::MoveObject plain;
  EXPECT_FLOAT_EQ(scene2d->ResolveObjectPlacement(plain).scale, 1);
}

TEST_F(AnchorPlacementTest, AnchorScaleIsSignFreeUnderAMirror) {
  auto* spot = dynamic_cast<scene::AnchorNodeRuntime*>(target->root->FindNode("spot"));
  ASSERT_NE(spot, nullptr);
  const float unmirrored = spot->GetAnchorScale();
  const glm::vec2 before = spot->GetAnchorPosition();
  target->root->SetFlip(true);
  // The flip turns the x axis round, and a scale taken with its sign would come out negative here.
  EXPECT_FLOAT_EQ(spot->GetAnchorScale(), unmirrored);
  EXPECT_GT(unmirrored, 0);
  // Mirrored about the object's origin, which sits at world x of canvas 100.
  const float originX = scene2d->GetCameraNode()->FindLayerTransform("front")->TransformPoint({100, 0, 0}).x;
  // Distances are measured from the object's origin, because that is the mirror axis: the spot
  // moves from one side of it to the other by the same amount.
  EXPECT_NEAR(spot->GetAnchorPosition().x - originX, -(before.x - originX), 1e-4);
  auto* lost = dynamic_cast<scene::AnchorNodeRuntime*>(target->root->FindNode("lost"));
  ASSERT_NE(lost, nullptr);
  // Without a layer there is no transform to measure, so the anchor answers with neutral values:
  // scale 1 at the origin.
  EXPECT_FLOAT_EQ(lost->GetAnchorScale(), 1);
  EXPECT_EQ(lost->GetAnchorPosition(), glm::vec2(0, 0));
}

TEST_F(AnchorPlacementTest, ALayerlessAnchorIsFoundAgainOnARebuild) {
  auto* rig = dynamic_cast<TransformNodeRuntime*>(target->root->FindNode("rig"));
  ASSERT_NE(rig, nullptr);
  scene::Node* lost = rig->FindChild("lost");
  ASSERT_NE(lost, nullptr);
  // What a set-variables command does: the tree is built again over the existing nodes.
  scene::CreateNodes(assets, target->description, *target->root, {{"any", "value"}});
  size_t count = 0;
  // Adds 1 for a child with the same node id. A rebuild that failed to recognise the layerless
  // anchor would append a second one and give 2.
  for (const auto& child : rig->Children()) count += child->NodeId() == lost->NodeId();
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(rig->FindChild("lost"), lost);
  auto placed = scene2d->ResolveObjectPlacement(ById<engine::MoveObjectID>("lost"));
  // The rebuild must not turn it into a usable anchor either; the target's root still answers.
  EXPECT_FLOAT_EQ(placed.x, 100);
  EXPECT_FLOAT_EQ(placed.scale, 2);
}

TEST_F(AnchorPlacementTest, AFlippedScaledParentMirrorsThePointAndKeepsTheScalePositive) {
  auto* rig = dynamic_cast<TransformNodeRuntime*>(target->root->FindNode("rig"));
  auto* spot = dynamic_cast<scene::AnchorNodeRuntime*>(target->root->FindNode("spot"));
  ASSERT_NE(rig, nullptr);
  ASSERT_NE(spot, nullptr);
  const float before = spot->GetAnchorScale();
  rig->SetScale(2);
  rig->SetFlip(true);
  // The anchor's own measure includes the rig's new scale, and stays positive despite the flip.
  EXPECT_NEAR(spot->GetAnchorScale(), 2 * before, 1e-5);
  // spot (10, 5) x 2, mirrored, from rig at 10: (-10, 10) in the root; the root at (100, 50) x 2.
  auto placed = scene2d->ResolveObjectPlacement(ById<engine::MoveObjectID>("spot"));
  EXPECT_NEAR(placed.x, 80, 1e-3);
  EXPECT_NEAR(placed.y, 70, 1e-3);
  EXPECT_NEAR(placed.scale, 3, 1e-5) << "the root's scale times the anchor's own";
  auto view = scene2d->ResolveCameraPlacement(ById<engine::MoveCameraID>("spot"));
  EXPECT_NEAR(view.x, 80 - 100, 1e-3);
  // A camera placement takes the full scale on the way to the anchor: root 2 x rig 2 x anchor 1.5
  // = 6. The object placement above leaves the rig out and gives 3, so the two are not
  // interchangeable.
  EXPECT_NEAR(view.scale, 2 * 2 * 1.5f, 1e-4);
}

TEST_F(Scene2DTest, AddingAnObjectShowsItInFrontWithFreshState) {
  Begin({Add("hero", "hero"), Add("sign", "sign"), Add("lost", "no such description")});
  scene::SceneObject* hero = scene2d->FindObject("hero");
  // Variables, position and colour are changed first, so the checks below show a reset and not
  // just default values.
  hero->variables = {{"shirt", "red"}};
  hero->root->SetPosition(5, 5);
  hero->color = {0, 0, 0, 1};
  scene2d->AddObjectNow("hero", "hero", assets);
  EXPECT_TRUE(hero->IsActive());
  EXPECT_TRUE(hero->variables.empty());
  EXPECT_EQ(hero->root->GetPosition(), glm::vec2(0, 0));
  EXPECT_EQ(hero->color, glm::vec4(1));
  EXPECT_NE(hero->root->FindNode("face"), nullptr);
  EXPECT_EQ(hero->root->FindNode("red"), nullptr) << "variables are emptied before the build";
  // Last of three, so index 2, and at spacing 1 a depth of -2. The others close the gap: sign
  // becomes 0 and lost 1.
  EXPECT_EQ(hero->drawOrder, 2);
  EXPECT_FLOAT_EQ(hero->root->GetZ(), -2);

  scene2d->AddObjectNow("sign", "sign", assets);
  // Sign goes to the end in turn, hero drops to 1 and lost to 0, so the orders stay 0 to 2 without
  // gaps.
  EXPECT_EQ(scene2d->FindObject("sign")->drawOrder, 2);
  EXPECT_EQ(hero->drawOrder, 1);
  // The same description again keeps the nodes; another one replaces them.
  scene::Node* face = hero->root->FindNode("face");
  scene2d->AddObjectNow("hero", "hero", assets);
  // The pointer is compared, not just the id, to show that the node was kept and not rebuilt under
  // the same name.
  EXPECT_EQ(hero->root->FindNode("face"), face);
  scene2d->AddObjectNow("hero", "sign", assets);
  EXPECT_EQ(hero->root->FindNode("face"), nullptr);
  EXPECT_NE(hero->root->FindNode("sign"), nullptr);

  scene2d->AddObjectNow("lost", "no such description", assets);
  EXPECT_TRUE(scene2d->FindObject("lost")->root->Children().empty());
  // An unknown description is replaced by a marker object, so the description pointer is not null
  // even though nothing can be built from it.
  EXPECT_NE(dynamic_cast<scene::MissingDescription*>(scene2d->FindObject("lost")->description.get()), nullptr);
  scene2d->AddObjectNow("nobody", "hero", assets);  // no object: nothing
  EXPECT_EQ(scene2d->FindObject("nobody"), nullptr);
}

// Gives no loader at all. The requests are recorded all the same, so what counts for the test is
// that a loader function is set.
std::unique_ptr<resources::ResourceLoader> NoLoader() { return nullptr; }

TEST_F(Scene2DTest, ParticleAndVideoCommandsPreloadThroughTheirKindsLoaders) {
  auto particles = Command<engine::Particles>();
  particles->path = "fx/rain.json";
  particles->atlasPath = "fx/rain.atlas";
  auto video = Command<engine::Video>();
  video->path = "intro.mp4";
  const engine::CommandList commands = {particles, video, Add("sign", "sign")};

  scene_testing::RecordingQueue without;
  scene2d->Preload(commands, without);
  // With no loader function set, the particle and video commands are passed over and only the
  // sign's leaf asks for anything.
  EXPECT_EQ(without.requests, (std::vector<std::vector<std::string>>{{"leaf/sign"}}));

  Scene2D::SetParticlesLoader(&NoLoader);
  Scene2D::SetVideoLoader(&NoLoader);
  scene_testing::RecordingQueue with;
  scene2d->Preload(commands, with);
  // The loader functions are static, so they would carry over into later tests if they were not
  // cleared.
  Scene2D::SetParticlesLoader(nullptr);
  Scene2D::SetVideoLoader(nullptr);
  // Requests are grouped by kind, not by command order: objects come first although the add is
  // last in the list.
  EXPECT_EQ(with.requests, (std::vector<std::vector<std::string>>{
                               {"leaf/sign"}, {"fx/rain.json", "fx/rain.atlas"}, {"intro.mp4"}}));
  // Without scene data the objects plan nothing, but the other kinds still preload.
  Scene2D::SetDescriptions(nullptr);
  Scene2D::SetVideoLoader(&NoLoader);
  scene_testing::RecordingQueue bare;
  scene2d->Preload(commands, bare);
  Scene2D::SetVideoLoader(nullptr);
  // Only the video loader is set this time, so the particles ask for nothing either.
  EXPECT_EQ(bare.requests, (std::vector<std::vector<std::string>>{{"intro.mp4"}}));
}

TEST_F(Scene2DTest, RenderableRolesFollowTheMainCamera) {
  camera->SetDepth(3.7f);
  // The fraction is cut off towards zero: 3.7 gives 3 and -1.5 gives -1, where rounding down would
  // give -2.
  EXPECT_EQ(scene2d->GetDepth(), 3);
  camera->SetDepth(-1.5f);
  EXPECT_EQ(scene2d->GetDepth(), -1);
  EXPECT_FALSE(scene2d->IsBusy());
  // Visibility switches the root object, so whatever hangs under it is hidden along with it.
  scene2d->SetVisible(false);
  EXPECT_FALSE(root->ActiveSelf());
  scene2d->SetVisible(true);
  EXPECT_TRUE(root->ActiveSelf());
  // A new description set replaces the old one, and the callback says when.
  bool done = false;
  const std::vector<scene::DescriptionPtr> other = {Leaf("lamp", "front")};
  Scene2D::SetDescriptions(&other, [&] { done = true; });
  // Checked right after the call, so the callback has to run within it.
  EXPECT_TRUE(done);
  EXPECT_NE(scene2d->FindDescription("lamp"), nullptr);
  EXPECT_EQ(scene2d->FindDescription("sign"), nullptr);
  // Rendering into no texture touches neither the render camera nor the layers' fit.
  platform::Camera* render = world.CreateObject("scene render")->AddComponent<platform::Camera>();
  scene2d->SetCameras(camera, nullptr, render);
  std::vector<glm::vec3> scales;
  for (const auto& layer : scene2d->Layers()) scales.push_back(layer->Root()->Local().scale);
  scene2d->RenderTo(nullptr);
  EXPECT_EQ(render->TargetTexture(), nullptr);
  std::vector<glm::vec3> after;
  for (const auto& layer : scene2d->Layers()) after.push_back(layer->Root()->Local().scale);
  // Exact equality is right here: the scales must not have been written at all, not merely come
  // back close.
  EXPECT_EQ(after, scales);
  // Without a main camera the scene has no depth of its own.
  scene2d->SetCameras(nullptr, nullptr, nullptr);
  // The camera still has a depth of -1.5, which would read as -1, so 0 shows that it is no longer
  // consulted.
  EXPECT_EQ(scene2d->GetDepth(), 0);
}

}  // namespace
