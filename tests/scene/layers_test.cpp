/*
 * Checks how layers fit the canvas to an orthographic camera and how a camera node moves, scales
 * and shakes the objects it keeps for them. The fixture builds a world, a camera and two layers,
 * then a camera node over those layers; the tests call its setters and read back the local
 * transforms. The canvas size, the node ids and the factory registry are shared beyond a single
 * test, so SetUp puts them in a known state before it makes layers, and TearDown takes back the
 * canvas and the factory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/world.h"
#include "scene/layers.h"
#include "tests/scene/scene_fakes.h"

namespace {

using platform::GameObject;
using scene::CameraNode;
using scene::SceneLayer;
using scene_testing::Leaf;

::testing::AssertionResult Near(glm::vec3 actual, glm::vec3 expected) {
  // The bound holds for each component on its own, and a NaN in either vector fails because no
  // comparison with NaN is true.
  if (glm::all(glm::lessThan(glm::abs(actual - expected), glm::vec3(1e-4f)))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Two layers, "back" with influence 0.5 and "front", over a camera of orthographic size 5 and a
// 200 x 100 canvas.
class LayersTest : public ::testing::Test {
 protected:
  // The order matters: the canvas and the orthographic size are set before the layers exist,
  // because the first test reads the fitted transform without calling FitToCamera itself.
  void SetUp() override {
    scene::ClearNodeIds();
    scene::RegisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::Canvas() = {200, 100};
    root = world.CreateObject("root");
    GameObject* cameraObject = world.CreateObject("main camera");
    camera = cameraObject->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(5.0f);
    layers.push_back(std::make_unique<SceneLayer>("back", camera, root));
    layers.push_back(std::make_unique<SceneLayer>("front", camera, root));
    cameraNode = std::make_unique<CameraNode>(&layers, &world);
    cameraNode->SetInfluence("back", 0.5f);
  }
  void TearDown() override {
    // The node goes first, while the layers, the world and the factory it was used with are still
    // there.
    cameraNode->Destroy();
    // The registry was given the address of a fixture member, so it has to let go before the
    // fixture is destroyed.
    scene::UnregisterNodeFactory<scene_testing::LeafDescription>(&leaves);
    scene::Canvas() = {};
  }

  // Members are destroyed in reverse order, so the camera node and the layers that point into the
  // world go before it.
  platform::World world;
  scene_testing::LeafFactory leaves;
  scene_testing::EmptyAssets assets;
  GameObject* root = nullptr;
  platform::Camera* camera = nullptr;
  std::vector<std::unique_ptr<SceneLayer>> layers;
  std::unique_ptr<CameraNode> cameraNode;
};

TEST_F(LayersTest, LayerFitsTheCanvasHeightToTheView) {
  GameObject* back = layers[0]->Root();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name(), "layer<back>");
  EXPECT_EQ(back->Parent(), root);
  // s = 2 * 5 / 100: the canvas centre sits at the origin.
  EXPECT_TRUE(Near(back->Local().scale, {0.1f, 0.1f, 1}));
  // Half the canvas times s, negated: -100 * 0.1 = -10 and -50 * 0.1 = -5.
  EXPECT_TRUE(Near(back->Local().position, {-10, -5, 0}));
  layers[0]->SetZ(6);
  scene::Canvas() = {200, 0};
  layers[0]->FitToCamera();  // no height: the fit stays
  EXPECT_TRUE(Near(back->Local().position, {-10, -5, 6}));
}

TEST_F(LayersTest, CameraObjectsHangUnderTheirLayerRoots) {
  GameObject* back = cameraNode->GetOrAdd("back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name(), "camera");
  EXPECT_EQ(back->Parent(), layers[0]->Root());
  // An unknown or empty layer name gives no object, while GetInfluence still answers 1 for a name
  // without a setting.
  EXPECT_EQ(cameraNode->GetOrAdd("nowhere"), nullptr);
  EXPECT_EQ(cameraNode->GetOrAdd(""), nullptr);
  EXPECT_FLOAT_EQ(cameraNode->GetInfluence("back"), 0.5f);
  EXPECT_FLOAT_EQ(cameraNode->GetInfluence("front"), 1.0f);
  EXPECT_FLOAT_EQ(cameraNode->GetInfluence(""), 1.0f);
}

TEST_F(LayersTest, ParallaxMovesByInfluenceAndZoomsByClampedInfluence) {
  struct Case {
    float influence;
    glm::vec3 position;
    glm::vec3 scale;
  };
  // Camera at (10, 20, 0), scale 3.
  for (const Case& c : {Case{0.5f, {5, 10, 0}, {2, 2, 1}}, Case{0.0f, {0, 0, 0}, {1, 1, 1}},
                        Case{2.0f, {20, 40, 0}, {3, 3, 1}}, Case{-1.0f, {-10, -20, 0}, {1, 1, 1}}}) {
    // Position follows influence as it is, 10 * -1 = -10, but the zoom clamps it to 0..1: 1 + (3 -
    // 1) * 0.5 = 2, while influence 2 stops at 3 and -1 stays at 1.
    cameraNode->SetInfluence("back", c.influence);
    cameraNode->SetPosition(10, 20);
    cameraNode->SetScale(3);
    GameObject* back = cameraNode->FindLayerTransform("back");
    EXPECT_TRUE(Near(back->Local().position, c.position)) << c.influence;
    EXPECT_TRUE(Near(back->Local().scale, c.scale)) << c.influence;
  }
  GameObject* front = cameraNode->GetOrAdd("front");
  EXPECT_TRUE(Near(front->Local().position, {10, 20, 0}));
  EXPECT_TRUE(Near(front->Local().scale, {3, 3, 1}));

  cameraNode->SetInfluence("back", 0.5f);
  // The shake is weighted by influence like the position: 5 + 2 * 0.5 = 6 and 10 + 4 * 0.5 = 12.
  // The front layer is not in the list and stays put.
  cameraNode->ShakeLayers({"back"}, 2, 4);
  EXPECT_TRUE(Near(cameraNode->FindLayerTransform("back")->Local().position, {6, 12, 0}));
  EXPECT_TRUE(Near(front->Local().position, {10, 20, 0}));
}

TEST_F(LayersTest, ObjectRootsAddTheirExtrasAndResetThem) {
  scene::SceneObject object("hero", *cameraNode);
  EXPECT_EQ(cameraNode->FindChild("Object<hero>"), object.root);
  // The leaf makes its root create an object for "front"; without it FindLayerTransform would have
  // nothing to return.
  scene::CreateNodes(assets, Leaf("face", "front"), *object.root, {});
  object.root->SetPosition(5, 6);
  object.root->SetScale(2);
  object.root->SetExtraOffset(1, 1);
  object.root->SetExtraScale(0.5f, 2);
  GameObject* front = object.root->FindLayerTransform("front");
  ASSERT_NE(front, nullptr);
  // Offsets add, 5 + 1 and 6 + 1, while extra scales multiply per axis: 2 * 0.5 = 1 and 2 * 2 = 4.
  EXPECT_TRUE(Near(front->Local().position, {6, 7, 0}));
  EXPECT_TRUE(Near(front->Local().scale, {1, 4, 1}));
  // An object made for a new layer while the extras hold shows them too.
  scene::CreateNodes(assets, Leaf("shadow", "back"), *object.root, {});
  EXPECT_TRUE(Near(object.root->FindLayerTransform("back")->Local().position, {6, 7, 0}));
  // The reset clears the base transform together with the extras; had the extras survived, the
  // position would read (1, 1, 0).
  object.root->ResetTransform();
  EXPECT_TRUE(Near(front->Local().position, {0, 0, 0}));
  EXPECT_TRUE(Near(front->Local().scale, {1, 1, 1}));

  object.DestroyContent();
  EXPECT_TRUE(object.root->Children().empty());
  EXPECT_EQ(cameraNode->FindChild("Object<hero>"), object.root);  // kept for the next fill
}

}  // namespace
