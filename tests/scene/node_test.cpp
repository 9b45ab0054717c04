/*
 * Checks the node tree made from descriptions: factory lookup, ids, creation, reuse, pruning,
 * preloading, and the saved form of the descriptions. CreateNodes looks up a factory by the
 * description's type, makes or reuses a node under the given parent and goes on to its children; a
 * group gets an object for a layer only when something below asks for it. The NodeTest cases share
 * a factory registry and an id table that outlive a single test, so the fixture clears or restores
 * them around each case. The SceneRecordsTest cases need no world: they register the records,
 * serialize a tree, read it back and compare kinds, values and defaults.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/drama_script_loader.h"
#include "platform/world.h"
#include "scene/node.h"
#include "scene/scene_records.h"
#include "scene/transform_node.h"
#include "scene/variants_node.h"
#include "storage/binary_serializer.h"
#include "tests/scene/scene_fakes.h"

namespace {

using platform::GameObject;
using scene::DescriptionPtr;
using scene::TransformNode;
using scene::TransformNodeRuntime;
using scene::VariantsNode;
using scene_testing::Leaf;
using scene_testing::LeafDescription;
using scene_testing::LeafFactory;
using scene_testing::LeafNode;

// Adds nothing but a type of its own, which is enough to show that lookup does not fall back to
// the base class.
struct DerivedLeafDescription : LeafDescription {};

// A top node standing in for the camera node: it knows the layers "back" and "front" only.
class Top : public TransformNodeRuntime {
 public:
  // It has no parent, which makes it the end of each walk upwards, and so it is given the world
  // directly.
  explicit Top(platform::World& world) : TransformNodeRuntime("Top", nullptr, &world) {}
  GameObject* GetOrAdd(std::string_view layer) override {
    // Refuses before the base class can create anything. Groups below ask upwards for their parent
    // object, so this null reaches them and they make none either.
    if (layer != "back" && layer != "front") return nullptr;
    return TransformNodeRuntime::GetOrAdd(layer);
  }
};

// Owns the factories it registers and a fresh top node. Tests build under that node and then look
// at nodes, objects and counters.
class NodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before Top is made, since its constructor takes an id that belongs to this test's
    // numbering.
    scene::ClearNodeIds();
    scene::RegisterNodeFactory<LeafDescription>(&leaves);
    scene::RegisterNodeFactory<TransformNode::Description>(&groups);
    scene::RegisterNodeFactory<VariantsNode::Description>(&variants);
    top = std::make_unique<Top>(world);
  }
  void TearDown() override {
    // The tree is torn down while the factories are still registered and the world is alive; the
    // registry then gives up its pointers into the fixture.
    top->Destroy();
    scene::UnregisterNodeFactory<LeafDescription>(&leaves);
    scene::UnregisterNodeFactory<TransformNode::Description>(&groups);
    scene::UnregisterNodeFactory<VariantsNode::Description>(&variants);
  }

  // The description is returned as a shared pointer so that a test can change its children and
  // build it again under the same id.
  static std::shared_ptr<TransformNode::Description> Group(std::string id, std::vector<DescriptionPtr> children,
                                                           float x = 0, float y = 0, float scale = 1) {
    auto group = std::make_shared<TransformNode::Description>();
    group->id = std::move(id);
    group->children = std::move(children);
    group->x = x;
    group->y = y;
    group->scale = scale;
    return group;
  }
  // Calling it again with the same ids updates the nodes already under the top node instead of
  // adding new ones.
  void Build(const DescriptionPtr& description, const scene::Variables& variables = {}) {
    scene::CreateNodes(assets, description, *top, variables);
  }

  // Declared first and so destroyed last, after the top node whose objects live in it.
  platform::World world;
  LeafFactory leaves;
  TransformNode groups;
  VariantsNode variants;
  scene_testing::EmptyAssets assets;
  std::unique_ptr<Top> top;
};

TEST_F(NodeTest, FirstFactoryWinsAndOnlyItCanLeave) {
  LeafFactory second;
  auto leaf = Leaf("a", "back");
  // The type is already taken, so this registration changes nothing, and neither does the later
  // attempt by `second` to unregister.
  scene::RegisterNodeFactory<LeafDescription>(&second);
  EXPECT_EQ(scene::FindNodeFactory(*leaf), &leaves);
  scene::UnregisterNodeFactory<LeafDescription>(&second);
  EXPECT_EQ(scene::FindNodeFactory(*leaf), &leaves);
  scene::UnregisterNodeFactory<LeafDescription>(&leaves);
  EXPECT_EQ(scene::FindNodeFactory(*leaf), nullptr);
  // Once the owner has left, the place is free and the next factory to register gets it.
  scene::RegisterNodeFactory<LeafDescription>(&second);
  EXPECT_EQ(scene::FindNodeFactory(*leaf), &second);
  // `second` is a local, so it must leave the registry before the test ends; the fixture's factory
  // is then put back for TearDown.
  scene::UnregisterNodeFactory<LeafDescription>(&second);
  scene::RegisterNodeFactory<LeafDescription>(&leaves);
}

TEST_F(NodeTest, LookupIsByExactTypeAndMissingDescriptionsMakeNothing) {
  // Its base type has a registered factory, yet nothing may be found for it.
  auto derived = std::make_shared<DerivedLeafDescription>();
  derived->layer = "back";
  EXPECT_EQ(scene::FindNodeFactory(*derived), nullptr);
  Build(derived);
  Build(std::make_shared<scene::MissingDescription>("gone"));
  EXPECT_TRUE(top->Children().empty());
  scene_testing::RecordingQueue queue;
  std::set<int32_t> ids;
  // A description without a factory queues no assets and also leaves its id out of the set.
  scene::PreloadNodes(&queue, &ids, derived, {});
  scene::PreloadNodes(&queue, &ids, std::make_shared<scene::MissingDescription>("gone"), {});
  EXPECT_TRUE(queue.requests.empty());
  EXPECT_TRUE(ids.empty());
}

TEST_F(NodeTest, NodeIdsAreDenseInOrderOfFirstUse) {
  scene::ClearNodeIds();  // the top node took a number
  EXPECT_EQ(scene::InternNodeId("", true), -1);
  // With false the call only looks: an unknown id gives -1 and stays unknown, so the next line can
  // still hand out 0.
  EXPECT_EQ(scene::InternNodeId("A", false), -1);
  EXPECT_EQ(scene::InternNodeId("A", true), 0);
  EXPECT_EQ(scene::InternNodeId("A", true), 0);
  EXPECT_EQ(scene::InternNodeId("A", false), 0);
  EXPECT_EQ(scene::InternNodeId("B", true), 1);
  EXPECT_EQ(scene::InternNodeId("", false), -1);
  EXPECT_EQ(scene::InternNodeId("C", true), 2);  // the empty id took no number
}

TEST_F(NodeTest, NewDescriptionsGetDistinctGuids) {
  scene::NodeDescription a, b;
  EXPECT_NE(a.id, b.id);
  // The usual GUID text: groups of 8, 4, 4, 4 and 12 characters, with dashes at 8, 13, 18 and 23.
  ASSERT_EQ(a.id.size(), 36u);
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a.id[i], '-');
}

TEST_F(NodeTest, GroupObjectsAppearWithTheFirstLeafAndCarryTheTransform) {
  auto group = Group("g", {}, 10, 20, 0.5f);
  // An empty group makes a node but no object, since no leaf has asked for a layer yet.
  Build(group);
  auto* node = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->LayerTransforms().empty());

  group->children = {Leaf("leaf", "back")};
  // Building again finds the node by its id, so the pointer taken above stays good while the group
  // gains its first object.
  Build(group);
  GameObject* object = node->FindLayerTransform("back");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Local().position, glm::vec3(10, 20, 0));
  // Scale applies to x and y only; z stays 1.
  EXPECT_EQ(object->Local().scale, glm::vec3(0.5f, 0.5f, 1));
  // Objects mirror the node tree layer by layer: the group's "back" object hangs under the top
  // node's "back" object.
  EXPECT_EQ(object->Parent(), top->FindLayerTransform("back"));
  EXPECT_EQ(node->FindLayerTransform("front"), nullptr);
}

TEST_F(NodeTest, UnknownLayerMakesNoObjectAnywhere) {
  auto group = Group("g", {Leaf("leaf", "nowhere"), Leaf("empty", "")});
  Build(group);
  auto* node = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  ASSERT_NE(node, nullptr);
  // The leaves are refused an object and are not kept, yet the group node itself remains. The top
  // node gained no layer object on the way.
  EXPECT_TRUE(node->Children().empty());
  EXPECT_TRUE(node->LayerTransforms().empty());
  EXPECT_TRUE(top->LayerTransforms().empty());
  EXPECT_EQ(leaves.created, 0);
}

TEST_F(NodeTest, TransformSettersFlipAndReset) {
  // Made directly, without a description or factory, so only the setters act on it.
  auto* node = scene::MakeChild<TransformNodeRuntime>(*top, "n", top.get());
  GameObject* object = node->GetOrAdd("back");
  ASSERT_NE(object, nullptr);
  node->SetFlip(true);
  // SetFlip sets a state and does not toggle: the second call leaves the node flipped.
  node->SetFlip(true);
  node->SetScale(2);
  // The flip negates x only and survives a later SetScale; GetScale still reports the plain 2.
  EXPECT_EQ(object->Local().scale, glm::vec3(-2, 2, 1));
  EXPECT_FLOAT_EQ(node->GetScale(), 2);
  node->SetPosition(3, 4);
  node->SetZ(-1);
  node->SetRotation(30);
  EXPECT_EQ(object->Local().position, glm::vec3(3, 4, -1));
  EXPECT_FLOAT_EQ(object->Local().rotationZ, 30);
  node->ResetTransform();
  // The reset puts back x, y, scale, rotation and flip but keeps z, so depth order is not lost.
  EXPECT_EQ(object->Local().position, glm::vec3(0, 0, -1));
  EXPECT_EQ(object->Local().scale, glm::vec3(1, 1, 1));
  EXPECT_FLOAT_EQ(object->Local().rotationZ, 0);
  EXPECT_FALSE(node->IsFlipped());
}

TEST_F(NodeTest, RebuildingReusesNodesAndHidesWhatIsNoLongerNamed) {
  auto group = Group("g", {Leaf("a", "back"), Leaf("b", "front")});
  Build(group);
  Build(group);
  ASSERT_EQ(top->Children().size(), 1u);
  auto* node = dynamic_cast<TransformNodeRuntime*>(top->Children()[0].get());
  ASSERT_EQ(node->Children().size(), 2u);
  // Two builds of two leaves create two nodes, not four.
  EXPECT_EQ(leaves.created, 2);

  // The list holds its own copy of the shared pointer, so "b" outlives the vector being
  // overwritten.
  group->children = {group->children[1]};
  Build(group);
  ASSERT_EQ(node->Children().size(), 2u);
  // A child the description no longer names is switched off, not removed, so naming it again can
  // bring it back.
  EXPECT_FALSE(static_cast<LeafNode*>(node->FindChild("a"))->active);
  EXPECT_TRUE(static_cast<LeafNode*>(node->FindChild("b"))->active);
}

TEST_F(NodeTest, FailingCreateSkipsOnlyThatSubtree) {
  auto bad = Leaf("bad", "back");
  // Makes the leaf's creation fail; its sibling after it in the list must still be built.
  bad->fail = true;
  Build(Group("g", {bad, Leaf("good", "back")}));
  auto* node = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->FindChild("bad"), nullptr);
  EXPECT_NE(node->FindChild("good"), nullptr);
}

TEST_F(NodeTest, FindNodeSearchesPreOrderAndInternsNothing) {
  // Two nodes share the id "x": the outer group's child comes first in pre-order.
  Build(Group("g", {Group("inner", {Leaf("x", "back")}), Leaf("y", "back")}));
  auto* g = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  ASSERT_NE(g, nullptr);
  auto* inner = dynamic_cast<TransformNodeRuntime*>(g->FindChild("inner"));
  // Added by hand as the last child of g, so it is nearer to g than the other "x" but later in the
  // search.
  auto* second = scene::MakeChild<TransformNodeRuntime>(*g, "x", g);
  // The search goes down through "inner" before it reaches the later child, so depth does not
  // decide, order does.
  EXPECT_EQ(g->FindNode("x"), inner->FindChild("x"));
  EXPECT_EQ(second->FindNode("x"), second);  // the node itself first
  EXPECT_EQ(g->FindNode("never"), nullptr);
  // A failed search must not leave an id behind, or mere lookups would use up numbers.
  EXPECT_EQ(scene::InternNodeId("never", false), -1);
  // Root climbs to the highest node below the parentless one, so both inner and g answer g, and
  // only the top node answers itself.
  EXPECT_EQ(inner->Root(), g);
  EXPECT_EQ(g->Root(), g);
  EXPECT_EQ(top->Root(), top.get());
}

TEST_F(NodeTest, BoundsAndLayersGatherOverChildren) {
  auto a = Leaf("a", "back");
  a->hasBox = true;
  // A box is a centre and half sizes: this one spans -1 to 1 in x and the next 3 to 5. Their union
  // is -1 to 5, so centre 2 and extent 3.
  a->box = {{0, 0, 0}, {1, 1, 0}};
  auto b = Leaf("b", "back");
  b->hasBox = true;
  b->box = {{4, 0, 0}, {1, 1, 0}};
  Build(Group("g", {a, b, Leaf("c", "front")}));
  auto* g = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  scene::Bounds box;
  ASSERT_TRUE(g->GetBounds(box));
  EXPECT_EQ(box.center, glm::vec3(2, 0, 0));
  EXPECT_EQ(box.extents, glm::vec3(3, 1, 0));
  // Two leaves share "back", yet it is listed once. The leaf without a box adds its layer but does
  // not affect the bounds.
  EXPECT_EQ(g->GetLayers(), (std::vector<std::string>{"back", "front"}));

  Build(Group("empty", {}));
  auto* empty = dynamic_cast<TransformNodeRuntime*>(top->FindChild("empty"));
  // `box` still holds the earlier result here, so the zero extents show that a failed call clears
  // it.
  EXPECT_FALSE(empty->GetBounds(box));
  EXPECT_EQ(box.extents, glm::vec3(0));
  // No layers at all is reported as an absent value, not as an empty list.
  EXPECT_FALSE(empty->GetLayers().has_value());
}

TEST_F(NodeTest, InactiveGroupsHideAndDoNotTick) {
  Build(Group("g", {Leaf("a", "back")}));
  auto* g = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  auto* leaf = static_cast<LeafNode*>(g->FindChild("a"));
  g->Tick(0.5f);
  g->SetActive(false);
  g->Tick(0.5f);
  // Only the tick before SetActive(false) arrived; a second one would make this 1.0.
  EXPECT_FLOAT_EQ(leaf->ticked, 0.5f);
  EXPECT_FALSE(g->FindLayerTransform("back")->ActiveSelf());
  // The leaf is hidden through its parent object, so activating the group again needs no change to
  // the leaf.
  EXPECT_FALSE(leaf->object->ActiveInHierarchy());
  EXPECT_TRUE(leaf->active);  // the leaf's own flag is untouched
}

TEST_F(NodeTest, RetainNodesPrunesWholeGroups) {
  Build(Group("g", {Group("keep", {Leaf("k1", "back"), Leaf("k2", "back")}),
                    Group("drop", {Leaf("d1", "back")}), Leaf("loose", "front")}));
  auto* g = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  auto* drop = dynamic_cast<TransformNodeRuntime*>(g->FindChild("drop"));
  auto* dropped = static_cast<LeafNode*>(drop->FindChild("d1"));
  (void)dropped;
  // d1 is named but its group is not: it goes with the group.
  std::set<int32_t> ids;
  // The ids exist since the build, so looking them up is enough. Left out are "k2", "drop" and
  // "loose".
  for (const char* id : {"g", "keep", "k1", "d1"}) ids.insert(scene::InternNodeId(id, false));
  // Works on the children and goes down into those it keeps: "drop" and "loose" go, "keep" stays
  // and loses k2.
  g->RetainNodes(ids);
  ASSERT_EQ(g->Children().size(), 1u);
  auto* keep = dynamic_cast<TransformNodeRuntime*>(g->Children()[0].get());
  ASSERT_NE(keep, nullptr);
  ASSERT_EQ(keep->Children().size(), 1u);
  EXPECT_NE(keep->FindChild("k1"), nullptr);
  EXPECT_EQ(g->FindNode("d1"), nullptr);

  // An empty set removes each child, but the node the call is made on remains.
  g->RetainNodes({});
  EXPECT_TRUE(g->Children().empty());
}

TEST_F(NodeTest, DestroyReleasesObjectsAndLeavesTheNodeInItsParent) {
  Build(Group("g", {Leaf("a", "back")}));
  auto* g = dynamic_cast<TransformNodeRuntime*>(top->FindChild("g"));
  // Unlike a raw pointer, the handle can be tested after its object is gone.
  platform::Handle<GameObject> object = g->FindLayerTransform("back");
  g->Destroy();
  // A second Destroy must do no harm.
  g->Destroy();
  // The world steps once before the handle is tested, so a destruction put off until then counts
  // as well.
  world.Step(0.0);
  EXPECT_FALSE(object);
  EXPECT_TRUE(g->Children().empty());
  EXPECT_TRUE(g->LayerTransforms().empty());
  EXPECT_EQ(top->FindChild("g"), g);
  // A destroyed group is used again: its objects are made anew.
  EXPECT_NE(g->GetOrAdd("back"), nullptr);
}

TEST_F(NodeTest, VariantsShowTheChosenSubtreeAndReuseIt) {
  auto shirt = std::make_shared<VariantsNode::Description>();
  // The id identifies the node, while the name below is the variable whose value picks the entry.
  shirt->id = "shirt";
  shirt->name = "shirt";
  shirt->values["red"] = Group("red", {Leaf("redLeaf", "back")});
  shirt->values["blue"] = Group("blue", {Leaf("blueLeaf", "back")});
  auto object = Group("obj", {shirt});

  Build(object, {{"shirt", "red"}});
  auto* group = dynamic_cast<TransformNodeRuntime*>(top->FindNode("shirt"));
  ASSERT_NE(group, nullptr);
  scene::Node* red = group->FindChild("red");
  ASSERT_NE(red, nullptr);

  Build(object, {{"shirt", "blue"}});
  auto* blue = dynamic_cast<TransformNodeRuntime*>(group->FindChild("blue"));
  ASSERT_NE(blue, nullptr);
  // The earlier variant is kept but switched off, so changing back need not create it again.
  EXPECT_FALSE(static_cast<TransformNodeRuntime*>(red)->IsActive());
  EXPECT_TRUE(blue->IsActive());

  Build(object, {{"shirt", "red"}});
  // The same pointer as before, and two leaves made over three builds: the return to red reused
  // the whole subtree.
  EXPECT_EQ(group->FindChild("red"), red);
  EXPECT_TRUE(static_cast<TransformNodeRuntime*>(red)->IsActive());
  EXPECT_FALSE(blue->IsActive());
  EXPECT_EQ(group->Children().size(), 2u);
  EXPECT_EQ(leaves.created, 2);
}

TEST_F(NodeTest, VariantsWithoutAMatchShowNothing) {
  auto shirt = std::make_shared<VariantsNode::Description>();
  shirt->name = "shirt";
  shirt->values["red"] = Leaf("redLeaf", "back");
  // The cases are no variable, an empty value, an unknown value, a different letter case, and the
  // right value under another variable. Each gives an absent result, not an empty list.
  for (const scene::Variables& variables :
       {scene::Variables{}, scene::Variables{{"shirt", ""}}, scene::Variables{{"shirt", "green"}},
        scene::Variables{{"shirt", "Red"}}, scene::Variables{{"other", "red"}}}) {
    EXPECT_FALSE(variants.GetChildDescriptions(*shirt, variables).has_value());
  }
  auto chosen = variants.GetChildDescriptions(*shirt, {{"shirt", "red"}});
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->size(), 1u);
  // The result shares the description held in the map; it is not a copy.
  EXPECT_EQ((*chosen)[0], shirt->values["red"]);
}

TEST_F(NodeTest, PreloadWalksTheChosenTreeAndCollectsIds) {
  auto shirt = std::make_shared<VariantsNode::Description>();
  shirt->id = "shirt";
  shirt->name = "shirt";
  shirt->values["red"] = Leaf("redLeaf", "back");
  shirt->values["blue"] = Leaf("blueLeaf", "back");
  auto object = Group("obj", {Leaf("face", "front"), shirt});
  scene_testing::RecordingQueue queue;
  std::set<int32_t> ids;
  scene::PreloadNodes(&queue, &ids, object, {{"shirt", "blue"}});
  ASSERT_EQ(queue.requests.size(), 2u);
  // Requests follow tree order, and only the leaves make them; the group and the variants node add
  // just their ids.
  EXPECT_EQ(queue.requests[0], std::vector<std::string>{"leaf/face"});
  EXPECT_EQ(queue.requests[1], std::vector<std::string>{"leaf/blueLeaf"});
  std::set<int32_t> expected;
  for (const char* id : {"obj", "face", "shirt", "blueLeaf"}) expected.insert(scene::InternNodeId(id, false));
  EXPECT_EQ(ids, expected);
  // The branch not chosen is not visited, so its id was never interned. Nothing has been built in
  // this test: the preload itself gave out the ids.
  EXPECT_EQ(scene::InternNodeId("redLeaf", false), -1);
  scene::PreloadNodes(nullptr, nullptr, object, {});  // both optional
}

TEST(SceneRecordsTest, DescriptionTreesRoundTripWithTheirKinds) {
  // Each test in this suite registers the records for itself, so registration must stand being
  // repeated in one process.
  scene::RegisterSceneRecords();
  TransformNode::Description root;
  root.id = "root";
  root.x = 3;
  root.scale = 0.5f;
  auto variantsDescription = std::make_shared<VariantsNode::Description>();
  variantsDescription->id = "v";
  variantsDescription->name = "mood";
  auto happy = std::make_shared<TransformNode::Description>();
  happy->id = "happy";
  happy->y = 7;
  variantsDescription->values["happy"] = happy;
  // The null entry must keep its place in the list, or the index of a child after it would shift.
  root.children = {variantsDescription, nullptr};

  const auto bytes = storage::BinarySerializer::Serialize(root);
  ASSERT_TRUE(bytes.has_value());
  const auto back = storage::BinarySerializer::Deserialize<TransformNode::Description>(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->id, "root");
  EXPECT_FLOAT_EQ(back->x, 3);
  EXPECT_FLOAT_EQ(back->scale, 0.5f);
  ASSERT_EQ(back->children.size(), 2u);
  EXPECT_EQ(back->children[1], nullptr);
  // The list holds base pointers, so the cast succeeds only if the concrete kind was saved along
  // with the fields.
  auto* v = dynamic_cast<VariantsNode::Description*>(back->children[0].get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, "mood");
  auto* h = dynamic_cast<TransformNode::Description*>(v->values.at("happy").get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->id, "happy");
  EXPECT_FLOAT_EQ(h->y, 7);
}

}  // namespace

namespace {

TEST(SceneRecordsTest, SceneDataFromTheLoaderHoldsTheSceneKinds) {
  scene::RegisterSceneRecords();
  engine::Scene2DData data;
  data.width = 1280;
  data.height = 720;
  auto layer = std::make_shared<scene::LayerDescription>();
  layer->name = "front";
  data.layers.push_back(layer);
  auto image = std::make_shared<scene::ImageNode::Description>();
  image->id = "img";
  image->path = "a.png";
  image->layer = "front";
  // This and g differ from the defaults, while r is left alone; the checks below cover both sorts
  // of field.
  image->blendMode = 13;
  image->g = 0.25f;
  auto anchor = std::make_shared<scene::AnchorNode::Description>();
  anchor->id = "spot";
  anchor->layer = "front";
  anchor->scale = 2;
  auto group = std::make_shared<TransformNode::Description>();
  group->id = "group";
  group->children = {image, anchor};
  data.descriptions = {group};

  const auto bytes = storage::BinarySerializer::Serialize(data);
  ASSERT_TRUE(bytes.has_value());
  // Reads through the loader rather than the serializer, so the path used for scene data is
  // covered too.
  const auto read = engine::DramaScriptLoader::LoadScene2DData(*bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 1280);
  ASSERT_EQ(read->layers.size(), 1u);
  EXPECT_EQ(read->layers[0]->name, "front");
  ASSERT_EQ(read->descriptions.size(), 1u);
  auto* readGroup = dynamic_cast<TransformNode::Description*>(read->descriptions[0].get());
  ASSERT_NE(readGroup, nullptr);
  ASSERT_EQ(readGroup->children.size(), 2u);
  auto* readImage = dynamic_cast<scene::ImageNode::Description*>(readGroup->children[0].get());
  ASSERT_NE(readImage, nullptr);
  EXPECT_EQ(readImage->path, "a.png");
  EXPECT_EQ(readImage->blendMode, 13);
  EXPECT_FLOAT_EQ(readImage->g, 0.25f);
  // Never set above, so this is the default.
  EXPECT_FLOAT_EQ(readImage->r, 1);
  auto* readAnchor = dynamic_cast<scene::AnchorNode::Description*>(readGroup->children[1].get());
  ASSERT_NE(readAnchor, nullptr);
  EXPECT_FLOAT_EQ(readAnchor->scale, 2);
}

TEST(SceneRecordsTest, SequencesKeepTheirFramesAndANullListStaysNull) {
  scene::RegisterSceneRecords();
  engine::Scene2DData data;
  auto sequence = std::make_shared<scene::SequenceNode::Description>();
  sequence->id = "flip";
  sequence->loop = false;
  sequence->AddFrame(std::make_shared<TransformNode::Description>(), 0.5f);
  // A frame without a node is still a frame: its slot must survive, so the list keeps its length
  // of two.
  sequence->AddFrame(nullptr, 1.5f);
  auto broken = std::make_shared<scene::SequenceNode::Description>();
  broken->id = "broken";
  // Takes the list away altogether, which has to stay distinct from a list with no frames.
  broken->frames.reset();
  data.descriptions = {sequence, broken};
  const auto bytes = storage::BinarySerializer::Serialize(data);
  ASSERT_TRUE(bytes.has_value());
  const auto read = engine::DramaScriptLoader::LoadScene2DData(*bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->descriptions.size(), 2u);
  auto* flip = dynamic_cast<scene::SequenceNode::Description*>(read->descriptions[0].get());
  ASSERT_NE(flip, nullptr);
  EXPECT_FALSE(flip->loop);
  ASSERT_TRUE(flip->frames);
  ASSERT_EQ(flip->frames->size(), 2u);
  EXPECT_NE(dynamic_cast<TransformNode::Description*>((*flip->frames)[0].node.get()), nullptr);
  EXPECT_FLOAT_EQ((*flip->frames)[0].delay, 0.5f);
  EXPECT_EQ((*flip->frames)[1].node, nullptr);
  auto* readBroken = dynamic_cast<scene::SequenceNode::Description*>(read->descriptions[1].get());
  ASSERT_NE(readBroken, nullptr);
  EXPECT_FALSE(readBroken->frames);
  // `broken` leaves loop unset, while `flip` sets it to false, so the two show the default and a
  // changed value.
  EXPECT_TRUE(readBroken->loop) << "the default";
}

TEST(SceneRecordsTest, TextDescriptionsKeepTheirFieldsAndDefaults) {
  scene::RegisterSceneRecords();
  engine::Scene2DData data;
  auto bound = std::make_shared<scene::TextNode::Description>();
  bound->id = "score";
  bound->text = "0";
  bound->fontSize = 24;
  bound->r = 1;
  bound->alignment = scene::TextNode::TextAlignment::Right;
  bound->layer = "front";
  bound->variable = "score";
  auto plain = std::make_shared<scene::TextNode::Description>();
  // Only the id is set, so the checks on this one read defaults: size 16, alpha 1, red 0 and
  // centred text.
  plain->id = "plain";
  data.descriptions = {bound, plain};
  const auto bytes = storage::BinarySerializer::Serialize(data);
  ASSERT_TRUE(bytes.has_value());
  const auto read = engine::DramaScriptLoader::LoadScene2DData(*bytes);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->descriptions.size(), 2u);
  auto* score = dynamic_cast<scene::TextNode::Description*>(read->descriptions[0].get());
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->text, "0");
  EXPECT_EQ(score->fontSize, 24);
  EXPECT_FLOAT_EQ(score->r, 1);
  // Differs from the default alignment, so a field lost on the way would show here.
  EXPECT_EQ(score->alignment, scene::TextNode::TextAlignment::Right);
  EXPECT_EQ(score->variable, "score");
  auto* readPlain = dynamic_cast<scene::TextNode::Description*>(read->descriptions[1].get());
  ASSERT_NE(readPlain, nullptr);
  EXPECT_EQ(readPlain->fontSize, 16);
  EXPECT_FLOAT_EQ(readPlain->a, 1);
  EXPECT_FLOAT_EQ(readPlain->r, 0);
  EXPECT_EQ(readPlain->alignment, scene::TextNode::TextAlignment::Center);
}

}  // namespace
