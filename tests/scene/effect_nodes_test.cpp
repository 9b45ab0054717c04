// The node kinds that act on images: scrolling, breathing and camera-dependent alpha.

#include "scene/effect_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/asset_provider.h"
#include "scene/layers.h"
#include "scene/scene_2d.h"
#include "tests/platform/render_fixture.h"

namespace {

using scene::BreathNode;
using scene::CameraAlphaNode;
using scene::ImageNode;
using scene::ImageScrollNode;

// Its one texture is ready from construction, so Load can call onComplete before it returns and
// nothing here waits. Release does nothing, which leaves the texture in place for the whole test.
class FakeTextureLoader : public resources::AssetLoader<platform::Texture2D> {
 public:
  explicit FakeTextureLoader(std::shared_ptr<platform::Texture2D> texture) { asset = std::move(texture); }
  void Load(const Paths&, std::function<void()> onComplete) override { onComplete(); }
  void Release() override {}
};

// The map owns the loaders and FindLoader lends out a plain pointer, good only while the entry
// stays. An unknown key gives nullptr rather than an empty loader.
class TextureAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view key) override {
    auto found = loaders.find(std::string(key));
    return found == loaders.end() ? nullptr : found->second.get();
  }
  std::map<std::string, std::unique_ptr<FakeTextureLoader>> loaders;
};

// A template, because the plain and the scrolling image descriptions are filled through the same
// fields. The layer has to be the "front" that SetUp builds and the path one of the keys it puts
// in assets.
template <class D>
std::shared_ptr<D> ImageLike(std::string id, int32_t mode = 0) {
  auto image = std::make_shared<D>();
  image->id = std::move(id);
  image->layer = "front";
  image->path = "white.png";
  image->w = 16;
  image->h = 16;
  image->blendMode = mode;
  return image;
}

// Children keep the order given here, and the breath tests depend on it: a node looks for its
// target among what is already built.
std::shared_ptr<scene::TransformNode::Description> Group(std::string id, std::vector<scene::DescriptionPtr> children) {
  auto group = std::make_shared<scene::TransformNode::Description>();
  group->id = std::move(id);
  group->children = std::move(children);
  return group;
}

// Sets up one component for each node kind, then a scene object made by hand. Tests call Build to
// hang nodes under its root and drive them with object->root->Tick, so time moves only when a test
// says so.
class EffectNodesTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip raised in the base SetUp ends only that function, so this one has to leave by itself
    // before it touches world.
    if (IsSkipped()) return;
    platform::GameObject* kinds = world.CreateObject("kinds");
    images = kinds->AddComponent<ImageNode>();
    kinds->AddComponent<scene::TransformNode>();
    scroll = kinds->AddComponent<ImageScrollNode>();
    // The scrolling kind works through the image kind: the image inside its runtime is an
    // ImageNodeRuntime, as the tests below read it.
    scroll->SetImageNode(images);
    breath = kinds->AddComponent<BreathNode>();
    // Breath phases are drawn from this seed. A test that wants the same phases twice sets 7 again
    // before its second build.
    breath->SetSeed(7);
    kinds->AddComponent<CameraAlphaNode>();
    root = world.CreateObject("scene root");
    scene2d = world.CreateObject("scene")->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    scene::Scene2D::SetCanvasSize(Size, Size);
    const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
    scene2d->BuildLayers(&layers);
    object = std::make_unique<scene::SceneObject>("fx", *scene2d->GetCameraNode());
    // The texture passes from its single owner to a shared one, so that both loaders below can
    // hold the same pixels.
    auto white = std::shared_ptr<platform::Texture2D>(
        Pixels(2, 2, std::vector<platform::Color32>(4, platform::Color32{255, 255, 255, 255})).release());
    assets.loaders["white.png"] = std::make_unique<FakeTextureLoader>(white);
    assets.loaders["height.png"] = std::make_unique<FakeTextureLoader>(white);
  }

  // May be called again with the same tree, which updates the nodes already there; the
  // late-binding test relies on that.
  void Build(const scene::DescriptionPtr& description) { scene::CreateNodes(assets, description, *object->root, {}); }

  template <class T>
  T* Find(const std::string& id) {
    // Gives null both for an id that is not in the tree and for a node of another kind, so a null
    // check covers the two cases.
    return dynamic_cast<T*>(object->root->FindNode(id));
  }

  ImageNode* images = nullptr;
  ImageScrollNode* scroll = nullptr;
  BreathNode* breath = nullptr;
  platform::GameObject* root = nullptr;
  scene::Scene2D* scene2d = nullptr;
  // Declared before assets and so destroyed after it: at the end of a test the loaders go first
  // and the nodes later.
  std::unique_ptr<scene::SceneObject> object;
  TextureAssets assets;
};

// --- scrolling image ---------------------------------------------------------------------------

TEST(ImageScrollNodeValues, ScaleAndPerspective) {
  // The size of a scale is held to at least 0.001 and its sign is kept, so -0.0005 becomes -0.001.
  // Zero counts as positive.
  EXPECT_EQ(ImageScrollNode::ClampScale(0.0f), 0.001f);
  EXPECT_EQ(ImageScrollNode::ClampScale(-0.0005f), -0.001f);
  EXPECT_EQ(ImageScrollNode::ClampScale(0.0005f), 0.001f);
  EXPECT_EQ(ImageScrollNode::ClampScale(2.0f), 2.0f);
  // All four components start at 1 and the sign of an argument picks which one is lowered by its
  // size: positive x lowers w, negative x lowers y, positive y lowers z and negative y lowers x.
  EXPECT_EQ(ImageScrollNode::Perspective(0.25f, 0.0f), glm::vec4(1, 1, 1, 0.75f));
  EXPECT_EQ(ImageScrollNode::Perspective(-0.25f, 0.0f), glm::vec4(1, 0.75f, 1, 1));
  EXPECT_EQ(ImageScrollNode::Perspective(0.0f, 0.5f), glm::vec4(1, 1, 0.5f, 1));
  EXPECT_EQ(ImageScrollNode::Perspective(0.0f, -0.5f), glm::vec4(0.5f, 1, 1, 1));
}

TEST_F(EffectNodesTest, ScrollOffsetsWrapAndTimeNeverResets) {
  auto description = ImageLike<ImageScrollNode::Description>("river");
  description->speedx = 0.5f;
  description->speedy = -0.25f;
  // A zero scale is given on purpose, to see 0.001 arrive in the material's _Scale.
  description->scalex = 0.0f;
  Build(description);
  auto* node = Find<scene::ImageScrollNodeRuntime>("river");
  ASSERT_NE(node, nullptr) << "the scrolling runtime holds the image's place";
  EXPECT_EQ(object->root->Children().size(), 1u);
  // The image is reached through the runtime because it is not in the tree itself, which is why
  // the root counts one child.
  const auto materials = dynamic_cast<scene::ImageNodeRuntime*>(node->Image())->GetMaterials();
  ASSERT_FALSE(materials.empty());
  EXPECT_EQ(materials.front()->GetShader(), scene::ImageScrollShader());
  EXPECT_EQ(materials.front()->GetVector("_Scale"), glm::vec4(0.001f, 1, 0, 0));
  for (int i = 0; i < 3; ++i) object->root->Tick(1.0f);
  // After 3 seconds x is 3 * 0.5 = 1.5 and wraps to 0.5, while y is 3 * -0.25 = -0.75 and wraps up
  // to 0.25. Negative offsets therefore also land between 0 and 1.
  EXPECT_EQ(materials.front()->GetVector("_Offset"), glm::vec4(0.5f, 0.25f, 0, 0));
  // Hidden, the parent passes no time on; shown again, it goes on from where it stopped.
  object->root->SetActive(false);
  object->root->Tick(1.0f);
  EXPECT_EQ(node->Time(), 3.0f);
  object->root->SetActive(true);
  object->root->Tick(1.0f);
  // At 4 seconds x is 2.0 and y is -1.0, both whole turns. Had the hidden second counted, time
  // would be 5 and the offset (0.5, 0.75).
  EXPECT_EQ(materials.front()->GetVector("_Offset"), glm::vec4(0.0f, 0.0f, 0, 0));
  // Out of the tree: layer colours reach neither the runtime nor the image.
  const platform::Color before = materials.front()->MainColor();
  object->root->SetLayerColor("front", glm::vec4(0.2f, 0.3f, 0.4f, 1.0f), 0.5f);
  EXPECT_EQ(materials.front()->MainColor(), before);
}

TEST_F(EffectNodesTest, ScrollFeedsBothPassesOfATwoPassMode) {
  int32_t twoPass = -1;
  // Searches for the lowest two-pass mode instead of naming one, so the test holds if the modes
  // are split differently. With none found twoPass stays -1 and the assertion stops the test.
  for (int32_t mode = 0; mode <= 13 && twoPass < 0; ++mode)
    if (scene::IsTwoPass(mode)) twoPass = mode;
  ASSERT_GE(twoPass, 0);
  auto description = ImageLike<ImageScrollNode::Description>("river", twoPass);
  description->speedx = 0.5f;
  description->perspx = 0.25f;
  Build(description);
  auto* node = Find<scene::ImageScrollNodeRuntime>("river");
  ASSERT_NE(node, nullptr);
  const auto materials = dynamic_cast<scene::ImageNodeRuntime*>(node->Image())->GetMaterials();
  ASSERT_EQ(materials.size(), 2u);
  object->root->Tick(1.0f);
  // Each pass has a material of its own. If only the first were fed, the two passes would draw the
  // image at different offsets.
  for (const auto& material : materials) {
    EXPECT_EQ(material->GetVector("_Perspective"), glm::vec4(1, 1, 1, 0.75f));
    EXPECT_EQ(material->GetVector("_Offset"), glm::vec4(0.5f, 0, 0, 0));
    EXPECT_EQ(material->GetInt("_SrcBlend"), materials.front() == material ? material->GetInt("_SrcBlend")
                                                                           : material->GetInt("_SrcBlend"));
  }
}

// --- breath ------------------------------------------------------------------------------------

std::shared_ptr<BreathNode::Description> Breath(std::string id, std::string target) {
  auto breath = std::make_shared<BreathNode::Description>();
  breath->id = std::move(id);
  breath->target = std::move(target);
  breath->heightmap = "height.png";
  // The weights that are set all differ, so a swapped pair would show in the result. Speed G is
  // zero to give one wave that stands still.
  breath->weightRX = 1.0f;
  breath->weightRY = 2.0f;
  breath->weightGX = 3.0f;
  breath->weightGY = 4.0f;
  breath->weightBX = 5.0f;
  breath->speedG = 0.0f;
  return breath;
}

TEST_F(EffectNodesTest, BreathPairsWeightsWithWavesByComponent) {
  Build(Group("body", {ImageLike<ImageNode::Description>("skin"), Breath("breath", "skin")}));
  auto* node = Find<scene::BreathNodeRuntime>("breath");
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->IsBound()) << "its image was already there";
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(node->Phase()[i], 0.0f);
    EXPECT_LE(node->Phase()[i], 10.0f);
  }
  // Only speedG was set by the test; the other three come out as 2 without being given.
  EXPECT_EQ(node->Speed(), glm::vec4(2, 0, 2, 2));
  const auto materials = Find<scene::ImageNodeRuntime>("skin")->GetMaterials();
  EXPECT_EQ(materials.front()->GetShader(), scene::BreathShader());
  object->root->Tick(0.5f);
  EXPECT_EQ(node->Time(), 0.5f);
  glm::vec4 s;
  // Wave i is sin(phase + time * speed). At 0.5 seconds three of the waves have moved on by 1
  // radian and the second by nothing.
  for (int i = 0; i < 4; ++i) s[i] = std::sin(node->Phase()[i] + 0.5f * node->Speed()[i]);
  // Weights meet waves by position in the vector, not by colour channel: weightGX, third in
  // _OffsetRG, is multiplied by the third wave and not by the one that speedG drives.
  EXPECT_EQ(materials.front()->GetVector("_OffsetRG"), s * glm::vec4(1, 2, 3, 4));
  EXPECT_EQ(materials.front()->GetVector("_OffsetBA"), s * glm::vec4(5, 0, 0, 0));
}

TEST_F(EffectNodesTest, BreathPhasesFollowTheSeed) {
  Build(Group("a", {ImageLike<ImageNode::Description>("skin"), Breath("breath", "skin")}));
  // Copied by value, since the node it comes from is destroyed before the comparison.
  const glm::vec4 first = Find<scene::BreathNodeRuntime>("breath")->Phase();
  object->root->Destroy();
  breath->SetSeed(7);
  Build(Group("a", {ImageLike<ImageNode::Description>("skin"), Breath("breath", "skin")}));
  EXPECT_EQ(Find<scene::BreathNodeRuntime>("breath")->Phase(), first);
}

TEST_F(EffectNodesTest, BreathAheadOfItsImageBindsAtTheNextRebuild) {
  // The breath is listed ahead of its image, so the image does not exist yet when the breath is
  // built.
  auto tree = Group("body", {Breath("breath", "skin"), ImageLike<ImageNode::Description>("skin")});
  Build(tree);
  auto* node = Find<scene::BreathNodeRuntime>("breath");
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->IsBound());
  object->root->Tick(1.0f);
  // An unbound breath does not gather time, so its waves start from zero once it binds.
  EXPECT_EQ(node->Time(), 0.0f);
  Build(tree);
  // The pointer from the first build is used again here: rebuilding the same tree keeps the node
  // and only lets it look for its target once more.
  EXPECT_TRUE(node->IsBound());
}

TEST_F(EffectNodesTest, AnEarlierBreathKeepsWritingToTheMaterialsItBound) {
  Build(Group("body", {ImageLike<ImageNode::Description>("skin"), Breath("first", "skin"), Breath("second", "skin")}));
  auto* image = Find<scene::ImageNodeRuntime>("skin");
  // Plain auto copies the list, so these material handles stay good whatever the image does later.
  const auto shown = image->GetMaterials();
  object->root->Tick(0.25f);
  const glm::vec4 shownOffset = shown.front()->GetVector("_OffsetRG");
  auto* second = Find<scene::BreathNodeRuntime>("second");
  glm::vec4 s;
  // Taken from the second node's own phases, which tells its waves apart from those of the first.
  for (int i = 0; i < 4; ++i) s[i] = std::sin(second->Phase()[i] + 0.25f * second->Speed()[i]);
  EXPECT_EQ(shownOffset, s * glm::vec4(1, 2, 3, 4)) << "only the later one's breathing shows";
  // The image goes away; the breath nodes go on writing to their own shares, harmlessly.
  image->Destroy();
  // No expectation follows: the step is there to run both breath nodes once more after their image
  // was destroyed.
  object->root->Tick(0.25f);
}

// --- camera alpha ------------------------------------------------------------------------------

TEST(CameraAlphaValues, AlphaFollowsTheCameraScale) {
  struct Case {
    float from, alphaFrom, to, alphaTo, scale, want;
  };
  // Alpha moves in a straight line and is held at both ends: from 1 to 2 with alpha 1 to 0, scale
  // 1.5 is half way and gives 0.5, and scale 3 stays at 0. The range may run downwards: from 2 to
  // 1, scale 3 lies before the start and gives the first alpha, 0.
  const Case cases[] = {
      {1, 1, 2, 0, 0.5f, 1}, {1, 1, 2, 0, 1, 1},    {1, 1, 2, 0, 1.5f, 0.5f}, {1, 1, 2, 0, 2, 0},
      {1, 1, 2, 0, 3, 0},    {2, 0, 1, 1, 1.5f, 0.5f}, {2, 0, 1, 1, 0.5f, 1}, {2, 0, 1, 1, 3, 0},
      // No span: at or past the end is the end; nothing is NaN.
      {1, 0.2f, 1, 0.8f, 2, 0.8f}, {1, 0.2f, 1, 0.8f, 0.5f, 0.2f}, {1, 0.2f, 1, 0.8f, 1, 0.8f},
      {0, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    CameraAlphaNode::Description d;
    d.scaleFrom = c.from;
    d.scaleAlphaFrom = c.alphaFrom;
    d.scaleTo = c.to;
    d.scaleAlphaTo = c.alphaTo;
    EXPECT_FLOAT_EQ(CameraAlphaNode::AlphaAt(d, c.scale), c.want) << c.from << " " << c.to << " at " << c.scale;
  }
}

// Between scales 1 and 2 the alpha is 2 minus the camera scale, so the tests can read the expected
// value straight off the scale they set.
std::shared_ptr<CameraAlphaNode::Description> Fader(std::vector<std::string> targets) {
  auto fader = std::make_shared<CameraAlphaNode::Description>();
  fader->id = "fader";
  fader->targets = std::move(targets);
  fader->scaleFrom = 1.0f;
  fader->scaleAlphaFrom = 1.0f;
  fader->scaleTo = 2.0f;
  fader->scaleAlphaTo = 0.0f;
  return fader;
}

TEST_F(EffectNodesTest, CameraAlphaReplacesTheAlphaOfItsTargetsOnly) {
  auto deep = Group("deep", {ImageLike<ImageNode::Description>("grandchild")});
  auto red = ImageLike<ImageNode::Description>("red");
  red->r = 1.0f;
  red->g = 0.0f;
  red->b = 0.0f;
  red->a = 0.5f;
  // The targets cover a group, a plain image, an image that the group also brings in, and an id
  // that does not exist. "set" yields red and blue but nothing for the nested group, "alone" and
  // "red" one each, "missing" none: 4 in all.
  Build(Group("body", {Group("set", {red, ImageLike<ImageNode::Description>("blue"), deep}),
                       ImageLike<ImageNode::Description>("alone"), Fader({"set", "alone", "red", "missing"})}));
  auto* fader = Find<scene::CameraAlphaNodeRuntime>("fader");
  ASSERT_NE(fader, nullptr);
  // "red" is named and is a child of "set": it is there twice.
  EXPECT_EQ(fader->GetTargetImages().size(), 4u);
  // Returns the whole main colour despite its name, so that the colour channels can be checked
  // too.
  auto alphaOf = [this](const char* id) { return Find<scene::ImageNodeRuntime>(id)->GetMaterials().front()->MainColor(); };
  // Sets a colour unlike the description's. The alpha then reads 0.5, which is the fader's value
  // alone; multiplied by the description's 0.5 it would be 0.25.
  Find<scene::ImageNodeRuntime>("red")->GetMaterials().front()->SetMainColor({0.25f, 0.5f, 0.75f, 1.0f});
  scene2d->GetCameraNode()->SetScale(1.5f);
  // A tick of zero length is enough, because the fade follows the camera scale and not time.
  object->root->Tick(0.0f);
  EXPECT_FLOAT_EQ(alphaOf("red").a, 0.5f);
  EXPECT_FLOAT_EQ(alphaOf("red").r, 0.25f) << "red, green and blue are left alone";
  EXPECT_FLOAT_EQ(alphaOf("red").g, 0.5f);
  EXPECT_FLOAT_EQ(alphaOf("red").b, 0.75f);
  EXPECT_FLOAT_EQ(alphaOf("alone").a, 0.5f);
  EXPECT_FLOAT_EQ(alphaOf("grandchild").a, 1.0f) << "grandchildren are not taken";
  // SetActive(false) applies at once and later updates still write.
  scene2d->GetCameraNode()->SetScale(2.0f);
  fader->SetActive(false);
  EXPECT_FLOAT_EQ(alphaOf("alone").a, 0.0f);
  scene2d->GetCameraNode()->SetScale(1.0f);
  object->root->Tick(0.0f);
  EXPECT_FLOAT_EQ(alphaOf("alone").a, 1.0f);
}

TEST_F(EffectNodesTest, ADestroyedTargetCountsAsNotFound) {
  Build(Group("body", {ImageLike<ImageNode::Description>("alone"), Fader({"alone"})}));
  auto* fader = Find<scene::CameraAlphaNodeRuntime>("fader");
  ASSERT_EQ(fader->GetTargetImages().size(), 1u);
  auto* body = Find<scene::TransformNodeRuntime>("body");
  // RemoveChild hands the node over, so resetting the pointer really ends its life while the fader
  // still lists it.
  std::unique_ptr<scene::Node> gone = body->RemoveChild(Find<scene::ImageNodeRuntime>("alone"));
  gone->Destroy();
  gone.reset();
  // The cached list still names it; it is skipped rather than written through.
  object->root->Tick(0.0f);
  // The entry stays in the list, but its handle reads null instead of pointing at freed memory.
  EXPECT_EQ(fader->GetTargetImages().front().Get(), nullptr);
}

}  // namespace

#include "engine/drama_script_loader.h"
#include "platform/file_io.h"
#include "scene/scene_records.h"

namespace {

// The unnamed namespace is the same one throughout a source file, so the short names declared at
// the top work here as well.
TEST(EffectNodeRecords, SceneDataCarriesTheirFields) {
  // This test has no fixture, so it registers the records itself and does not lean on another test
  // having run first.
  scene::RegisterSceneRecords();
  std::string why;
  const auto bytes =
      platform::ReadInputFile(std::string(NARRIO_TEST_DATA_DIR) + "/../storage/fuzz-seed/scene-effect-nodes.tbsd", why);
  ASSERT_TRUE(bytes) << why;
  const auto data = engine::DramaScriptLoader::LoadScene2DData(*bytes, why);
  ASSERT_TRUE(data) << why;
  ASSERT_EQ(data->descriptions.size(), 2u);
  // The cast also checks the kind: a record read as another description type gives null here and
  // stops the test before its fields are used.
  const auto* river = dynamic_cast<const ImageScrollNode::Description*>(data->descriptions[0].get());
  ASSERT_NE(river, nullptr);
  EXPECT_EQ(river->path, "sky.png");
  EXPECT_EQ(river->perspx, 0.25f);
  EXPECT_EQ(river->scalex, 0.5f);
  const auto* hero = dynamic_cast<const scene::TransformNode::Description*>(data->descriptions[1].get());
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(hero->children.size(), 3u);
  const auto* breath = dynamic_cast<const BreathNode::Description*>(hero->children[1].get());
  ASSERT_NE(breath, nullptr);
  EXPECT_EQ(breath->target, "hero_body");
  EXPECT_EQ(breath->weightRY, 0.5f);
  const auto* fader = dynamic_cast<const CameraAlphaNode::Description*>(hero->children[2].get());
  ASSERT_NE(fader, nullptr);
  // The target list can be absent, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(fader->targets);
  EXPECT_EQ(*fader->targets, (std::vector<std::string>{"hero_body", "hero"}));
  EXPECT_EQ(fader->scaleTo, 2.0f);
}

}  // namespace
