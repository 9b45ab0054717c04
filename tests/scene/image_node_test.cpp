#include "scene/image_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "engine/scene_commands.h"
#include "engine/timeline.h"
#include "platform/graphics.h"
#include "platform/render_texture.h"
#include "resources/asset_provider.h"
#include "resources/texture_loader.h"
#include "scene/layers.h"
#include "scene/scene_2d.h"
#include "scene/transform_node.h"
#include "scene/transition_shaders.h"
#include "tests/platform/render_fixture.h"

namespace {

using platform::Color32;
using platform::GameObject;
using scene::ImageNode;
using scene::Scene2D;

// Takes over a single texture and offers it as loaded from the start, with Load finishing inside
// the call. Since Release does nothing, removing the loader from the map is how a test takes the
// texture away.
class FakeTextureLoader : public resources::AssetLoader<platform::Texture2D> {
 public:
  explicit FakeTextureLoader(std::unique_ptr<platform::Texture2D> texture) { asset = std::move(texture); }
  void Load(const Paths&, std::function<void()> onComplete) override { onComplete(); }
  void Release() override {}
};

// A path without an entry finds no loader, which is how the tests stand for a texture that is not
// loaded.
class TextureAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view key) override {
    auto found = loaders.find(std::string(key));
    return found == loaders.end() ? nullptr : found->second.get();
  }
  std::map<std::string, std::unique_ptr<FakeTextureLoader>> loaders;
};

std::shared_ptr<ImageNode::Description> Image(std::string id, std::string layer, float x, float y, float w, float h,
                                              int32_t mode, glm::vec4 colour) {
  // The path stays unset, so the image draws plain white times its colour. The point (x, y) is the
  // corner with the smallest coordinates: an image at x 6 with width 6 covers pixels 6 to 11.
  auto image = std::make_shared<ImageNode::Description>();
  image->id = std::move(id);
  image->layer = std::move(layer);
  image->x = x;
  image->y = y;
  image->w = w;
  image->h = h;
  image->blendMode = mode;
  image->r = colour.r;
  image->g = colour.g;
  image->b = colour.b;
  image->a = colour.a;
  return image;
}

std::shared_ptr<engine::AddObject> Add(std::string id) {
  auto add = std::make_shared<engine::AddObject>();
  // The id is copied first and moved second; the other way round objectID would be taken from an
  // emptied string. Object and description share the id, so Show can look up the object by its
  // description's id.
  add->objectID = id;
  add->descriptionID = std::move(id);
  return add;
}

// A 64 x 64 canvas on the 64 x 64 test screen: one canvas unit is one pixel. The "back" layer
// holds a full-screen background of (128, 64, 192); "front" holds the images under test.
class ImageNodeTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    factory = world.CreateObject("image factory")->AddComponent<ImageNode>();
    root = world.CreateObject("scene root");
    // Puts the root at (32, 32), half the screen, so that canvas (0, 0) falls on pixel (0, 0) and
    // tests can use the same numbers for drawing and reading.
    root->Local().position = {Size / 2.0f, Size / 2.0f, 0.0f};
    scene2d = world.CreateObject("scene")->AddComponent<Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    Scene2D::SetCanvasSize(Size, Size);
    const std::vector<scene::LayerDescription> layers = {{"back", 1.0f}, {"front", 1.0f}};
    // Later layers lie over earlier ones, so "back" is beneath "front".
    scene2d->BuildLayers(&layers);
  }
  // The canvas is reached without a scene, so the size set in SetUp would otherwise carry over
  // into the next test.
  void TearDown() override { scene::Canvas() = {}; }

  // Builds and shows one object per description, the background first.
  void Show(std::vector<scene::DescriptionPtr> images) {
    // The list is taken by value, so adding the background does not change the caller's. The id
    // "background" is thereby used up, and the fractions over 255 give exact byte values on
    // screen.
    images.insert(images.begin(), Image("background", "back", 0, 0, Size, Size, 0, {128 / 255.0f, 64 / 255.0f, 192 / 255.0f, 1}));
    // The descriptions have to be in place before Begin, because the AddObject commands name them
    // only by id.
    scene2d->ReplaceDescriptions(&images);
    engine::CommandList commands;
    for (const auto& image : images) commands.push_back(Add(image->id));
    scene2d->Begin(timeline, commands, assets);
    for (const auto& image : images) {
      scene::SceneObject* object = scene2d->FindObject(image->id);
      // Nodes are built and given their depth while the object is not yet switched on; activating
      // it comes last.
      scene::CreateNodes(assets, image, *object->root, object->variables);
      Scene2D::UpdateZORder(*object->root, 1.0f);
      object->SetActive(true);
    }
  }
  ImageNode* factory = nullptr;
  GameObject* root = nullptr;
  Scene2D* scene2d = nullptr;
  TextureAssets assets;
  engine::Timeline timeline;
};

TEST_F(ImageNodeTest, BlendModesOverAKnownBackground) {
  struct Case {
    const char* name;
    int32_t mode;
    glm::vec4 colour;
    Color32 expected;
  };
  // The expected values follow from the background (128, 64, 192). White at half alpha gives 128 +
  // 127 / 2 = 191.5 in red. Linear light adds twice the colour less one: red 128 + 127.5 is capped
  // at 255, green 64 - 127.5 stops at 0 and blue stays at 192.
  const Case cases[] = {
      {"normal", 0, {1, 0, 0, 1}, {255, 0, 0, 255}},
      {"normal half", 0, {1, 1, 1, 0.5f}, {191, 159, 223, 255}},
      {"multiply", 2, {0.5f, 1, 1, 1}, {64, 64, 192, 255}},
      {"additive", 8, {0.25f, 0.25f, 0.25f, 1}, {192, 128, 255, 255}},
      {"linear light", 13, {0.75f, 0.25f, 0.5f, 1}, {255, 0, 192, 255}},
      {"screen", 6, {0.5f, 0.5f, 0.5f, 1}, {192, 160, 224, 255}},
      {"darken", 1, {0.25f, 0.5f, 1, 1}, {64, 64, 192, 255}},
      {"lighten", 5, {0.25f, 0.5f, 1, 1}, {128, 128, 255, 255}},
      // The dark half of hard light is a multiply by twice the colour.
      {"hard light", 11, {0.25f, 0.25f, 0.25f, 1}, {64, 32, 96, 255}},
  };
  std::vector<scene::DescriptionPtr> images;
  int column = 0;
  for (const Case& c : cases) {
    // Nine columns 6 wide take 54 of the 64 pixels, which keeps (62, 2) free for the background
    // check. An eleventh column would no longer fit.
    images.push_back(Image(c.name, "front", static_cast<float>(column * 6), 16, 6, 32, c.mode, c.colour));
    ++column;
  }
  Show(images);
  Frame();
  EXPECT_TRUE(testing_support::Near(ScreenPixel(62, 2), {128, 64, 192, 255}, 2)) << "background";
  column = 0;
  for (const Case& c : cases) {
    // The screen's alpha is whatever the blend left there; only colour counts.
    Color32 actual = ScreenPixel(column * 6 + 3, 32);
    // Set to opaque before comparing, as Near would otherwise judge the alpha too.
    actual.a = 255;
    EXPECT_TRUE(testing_support::Near(actual, c.expected, 3)) << c.name;
    ++column;
  }
}

// The usual separable blend formulas, in double, as a reference for the drawn pixels.
double BlendReference(int32_t mode, double d, double s) {
  // The order of the tests matters: a white backdrop stays white even under black, and the zero
  // divisor is caught before the division. For b = 0.502 and t = 0.5 the result is 1 - 0.498 / 0.5
  // = 0.004, or 1 of 255.
  const auto burn = [](double b, double t) { return b >= 1 ? 1.0 : t <= 0 ? 0.0 : 1 - std::min(1.0, (1 - b) / t); };
  // The mirror of burn: a black backdrop stays black even under white, and t = 1 is answered
  // before it could divide by zero.
  const auto dodge = [](double b, double t) { return b <= 0 ? 0.0 : t >= 1 ? 1.0 : std::min(1.0, b / (1 - t)); };
  const auto hard = [](double b, double t) { return t <= 0.5 ? 2 * t * b : 1 - 2 * (1 - t) * (1 - b); };
  switch (mode) {
    case 0: return s;
    case 1: return std::min(d, s);
    case 2: return d * s;
    case 3: return burn(d, s);
    case 4: return std::max(d + s - 1, 0.0);
    case 5: return std::max(d, s);
    case 6: return d + s - d * s;
    case 7: return dodge(d, s);
    case 8: return std::min(d + s, 1.0);
    // Hard light with its arguments swapped, so the backdrop and not the source chooses between
    // the multiply and the screen half.
    case 9: return hard(s, d);
    case 10: {
      // At s = 0.5 both branches return d unchanged. The two curves for e also meet: at d = 0.25
      // the polynomial gives ((4 - 12) * 0.25 + 4) * 0.25 = 0.5, the same as the square root.
      if (s <= 0.5) return d - (1 - 2 * s) * d * (1 - d);
      const double e = d <= 0.25 ? ((16 * d - 12) * d + 4) * d : std::sqrt(d);
      return d + (2 * s - 1) * (e - d);
    }
    case 11: return hard(d, s);
    // Each half of the source range is stretched to the full one: s = 0.25 burns with 0.5 and s =
    // 0.75 dodges with 0.5.
    case 12: return s <= 0.5 ? burn(d, 2 * s) : dodge(d, 2 * s - 1);
    case 13: return std::clamp(d + 2 * s - 1, 0.0, 1.0);
  }
  return s;
}

TEST_F(ImageNodeTest, EveryBlendModeGivesItsNamedResultOverSeveralBackgrounds) {
  const std::vector<scene::LayerDescription> layers = {{"back", 1.0f}, {"middle", 1.0f}, {"front", 1.0f}};
  // Replaces the fixture's two layers, since the strips need a place above the full-screen
  // background and below the cells.
  scene2d->BuildLayers(&layers);
  const Color32 backgrounds[] = {{128, 64, 192, 255}, {20, 230, 100, 255}, {250, 128, 5, 255}};
  // Only the last source is translucent; it checks that alpha mixes the blended result with the
  // backdrop.
  const glm::vec4 sources[] = {{0.25f, 0.25f, 0.25f, 1}, {0.8f, 0.45f, 0.1f, 1}, {0.6f, 0.3f, 0.9f, 0.5f}};
  // Three strips of background, each under three rows of cells, one cell per mode and row.
  constexpr int CellWidth = 4, CellHeight = 7;
  // Fourteen cells of 4 make 56 pixels across and nine rows of 7 make 63 up, so the grid just fits
  // the 64 x 64 screen. Another row or larger cells would not.
  std::vector<scene::DescriptionPtr> images;
  for (int b = 0; b < 3; ++b) {
    const Color32 bg = backgrounds[b];
    // A strip is three cell rows high, 21 pixels, so strip b starts at 21 * b and lies under
    // exactly the rows that share its b.
    images.push_back(Image("strip" + std::to_string(b), "middle", 0, static_cast<float>(b * 3 * CellHeight), Size,
                           3 * CellHeight, 0, {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1}));
  }
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < 3; ++k) {
      for (int32_t mode = 0; mode < 14; ++mode) {
        // The id is built from strip, row and mode, so it is unique; with a repeated id the lookup
        // in Show could not tell two cells apart.
        images.push_back(Image("cell" + std::to_string(b) + std::to_string(k) + "_" + std::to_string(mode), "front",
                               static_cast<float>(mode * CellWidth), static_cast<float>((b * 3 + k) * CellHeight),
                               CellWidth, CellHeight, mode, sources[k]));
      }
    }
  }
  Show(images);
  Frame();
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < 3; ++k) {
      for (int32_t mode = 0; mode < 14; ++mode) {
        const glm::vec4 s = sources[k];
        const Color32 bg = backgrounds[b];
        // Blends as if the source were opaque, then goes that far from the backdrop which alpha
        // allows. Mode 0 with d = 230, source 0.3 and alpha 0.5 gives (230 + 76.5) / 2 = 153.25,
        // so 153.
        const auto channel = [&](uint8_t d, float source) {
          const double dd = d / 255.0;
          const double r = dd + (BlendReference(mode, dd, source) - dd) * s.a;
          return static_cast<uint8_t>(std::lround(std::clamp(r, 0.0, 1.0) * 255.0));
        };
        const Color32 expected{channel(bg.r, s.r), channel(bg.g, s.g), channel(bg.b, s.b), 255};
        // Reads the middle of a cell, 2 across and 3 up, away from the edges shared with its
        // neighbours.
        Color32 actual = ScreenPixel(mode * CellWidth + CellWidth / 2, (b * 3 + k) * CellHeight + CellHeight / 2);
        actual.a = 255;
        EXPECT_TRUE(testing_support::Near(actual, expected, 3))
            << "mode " << mode << " over background " << b << " with source " << k;
      }
    }
  }
  // A literal pixel: colour burn with grey 0.25 over (128, 64, 192) all but blacks it out.
  const Color32 burn = ScreenPixel(3 * CellWidth + 2, CellHeight / 2);
  // Worked by hand, so it does not depend on BlendReference. Blue is 1 - (1 - 0.753) / 0.25 =
  // 0.012, or 3 of 255; for red and green the quotient passes 1 and is capped, which leaves 0.
  EXPECT_TRUE(testing_support::Near({burn.r, burn.g, burn.b, 255}, {0, 0, 3, 255}, 1));
}

TEST_F(ImageNodeTest, TwoPassModesHangTheirSecondPassNearer) {
  Show({Image("ll", "front", 0, 0, 10, 10, 13, glm::vec4(1)), Image("n", "front", 10, 0, 10, 10, 0, glm::vec4(1)),
        Image("odd", "front", 20, 0, 10, 10, 14, glm::vec4(1))});
  auto* ll = dynamic_cast<scene::ImageNodeRuntime*>(scene2d->FindObject("ll")->root->FindNode("ll"));
  ASSERT_NE(ll, nullptr);
  // The second pass is a child object named after the image with "_add_blend" added. Its small
  // negative z puts it in front of the first pass, which it has to blend over.
  GameObject* second = ll->Object()->FindChild("ll_add_blend");
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->Local().position.z, -0.001f);
  ASSERT_EQ(ll->GetMaterials().size(), 2u);
  EXPECT_TRUE(ll->GetMaterials()[1]->IsKeywordEnabled("BLEND_LINEAR_LIGHT2"));
  EXPECT_EQ(ll->GetMaterials()[1]->GetInt("_BlendOp"), 2);
  // Compares addresses: both calls must return the same list and not a fresh copy.
  EXPECT_EQ(&ll->GetMaterials(), &ll->GetMaterials());

  // Mode 14 lies just past the last known one. The node is still made, with one material that has
  // no keyword and keeps the shader's own blend settings.
  auto* odd = dynamic_cast<scene::ImageNodeRuntime*>(scene2d->FindObject("odd")->root->FindNode("odd"));
  ASSERT_EQ(odd->GetMaterials().size(), 1u);
  EXPECT_TRUE(odd->GetMaterials()[0]->ShaderKeywords().empty());
  EXPECT_EQ(odd->GetMaterials()[0]->GetInt("_SrcBlend"), 5);  // the shader's default
}

TEST_F(ImageNodeTest, ScreenSharesTheMultiplyKeyword) {
  platform::Material screen(scene::ImageShader());
  ASSERT_TRUE(scene::ConfigureBlendPass(screen, 6, false));
  // The keyword alone does not tell screen from multiply, so the blend factors are checked along
  // with it.
  EXPECT_TRUE(screen.IsKeywordEnabled("BLEND_MULTIPLY"));
  EXPECT_EQ(screen.GetInt("_SrcBlend"), 1);
  EXPECT_EQ(screen.GetInt("_DstBlend"), 6);
  platform::Material none(scene::ImageShader());
  // Tries one value past each end of the range 0 to 13; both are refused through the return value.
  EXPECT_FALSE(scene::ConfigureBlendPass(none, 14, false));
  EXPECT_FALSE(scene::ConfigureBlendPass(none, -1, false));
}

TEST_F(ImageNodeTest, LayerTintKeepsAlphaAndDoesNotAccumulate) {
  Show({Image("white", "front", 0, 0, 32, 32, 0, glm::vec4(1))});
  auto* white = dynamic_cast<scene::ImageNodeRuntime*>(scene2d->FindObject("white")->root->FindNode("white"));
  ASSERT_NE(white, nullptr);
  white->SetLayerColor("back", {0, 0, 0, 1}, 1);  // another layer: nothing
  // The alpha of 0.2 in the layer colour must not reach the material, whose alpha is still 1
  // below.
  white->SetLayerColor("front", {0.5f, 0.5f, 0.5f, 0.2f}, 1);
  // The same tint again: if tints piled up, the pixel would be 64 and not 128. A saturation of
  // 1.0005 is close enough to 1 to leave the keyword off.
  white->SetLayerColor("front", {0.5f, 0.5f, 0.5f, 0.2f}, 1.0005f);
  EXPECT_FALSE(white->GetMaterials()[0]->IsKeywordEnabled("SATURATION"));
  EXPECT_FLOAT_EQ(white->GetMaterials()[0]->MainColor().a, 1);
  Frame();
  EXPECT_TRUE(testing_support::Near(ScreenPixel(10, 10), {128, 128, 128, 255}, 2));
  white->SetLayerColor("front", {1, 1, 1, 1}, 0.5f);
  EXPECT_TRUE(white->GetMaterials()[0]->IsKeywordEnabled("SATURATION"));

  // A new shader must not lose what was set on the material before, neither the saturation keyword
  // nor the blend factors.
  white->ReplaceShader(scene::ImageShader());
  EXPECT_TRUE(white->GetMaterials()[0]->IsKeywordEnabled("SATURATION"));
  EXPECT_EQ(white->GetMaterials()[0]->GetInt("_DstBlend"), 10);
}

TEST_F(ImageNodeTest, TheDescriptionColourCountsOnceWhetherOrNotALayerColouredIt) {
  Show({Image("pale", "front", 0, 0, 32, 32, 0, {0.5f, 0.5f, 1, 0.5f}),
        Image("dim", "front", 32, 0, 32, 32, 2, {0.5f, 0.25f, 1, 1})});
  // Normal at half alpha: (128, 64, 192) / 2 + (64, 64, 128); multiply: dst x (0.5, 0.25, 1).
  const Color32 pale{128, 96, 224, 255}, dim{64, 16, 192, 255};
  auto frame = [&](const char* when) {
    Frame();
    Color32 left = ScreenPixel(10, 10), right = ScreenPixel(42, 10);
    left.a = right.a = 255;
    EXPECT_TRUE(testing_support::Near(left, pale, 3)) << when;
    EXPECT_TRUE(testing_support::Near(right, dim, 3)) << when;
  };
  frame("as made");
  // Sends each layer's unchanged colour through the path that recolours the nodes, which has to
  // start from the description colour and not from the last result.
  for (const auto& layer : scene2d->Layers()) scene2d->ApplyLayerColor(*layer);
  frame("after a neutral layer colour");
  frame("after another");
}

TEST_F(ImageNodeTest, ANewShaderKeepsTheDescriptionColour) {
  Show({Image("half red", "front", 0, 0, 32, 32, 0, {0.5f, 1, 1, 1})});
  auto* image = dynamic_cast<scene::ImageNodeRuntime*>(scene2d->FindObject("half red")->root->FindNode("half red"));
  ASSERT_NE(image, nullptr);
  image->ReplaceShader(scene::ImageShader());
  Frame();
  const Color32 pixel = ScreenPixel(10, 10);
  // Red 128 is also the background's red, so green and blue at 255 are what prove the image was
  // drawn. If the description colour were lost, red would be 255.
  EXPECT_TRUE(testing_support::Near({pixel.r, pixel.g, pixel.b, 255}, {128, 255, 255, 255}, 2));
}

TEST_F(ImageNodeTest, RenderToDrawsTheSceneIntoATextureOfItsOwnSize) {
  platform::Camera* render = AddCamera("scene render");
  render->SetEnabled(false);  // renders only when asked
  scene2d->SetCameras(camera, nullptr, render);
  Show({Image("red", "front", 0, 0, 32, 32, 0, {1, 0, 0, 1})});
  auto target = platform::RenderTexture::Create(32, 32);
  ASSERT_NE(target, nullptr);
  // The target is half as large as the screen, so its pixel (4, 4) shows canvas (8, 8) inside the
  // red image and (28, 28) shows (56, 56) in the background.
  scene2d->RenderTo(target.get());
  // RenderTo borrows the camera and must leave it without a target, as it was.
  EXPECT_EQ(render->TargetTexture(), nullptr);
  // The whole view at half the screen's resolution.
  EXPECT_TRUE(testing_support::Near(TargetPixel(target.get(), 4, 4), {255, 0, 0, 255}, 2));
  EXPECT_TRUE(testing_support::Near(TargetPixel(target.get(), 28, 28), {128, 64, 192, 255}, 2));
}

TEST_F(ImageNodeTest, BlendModesReadTheDestinationOfWhicheverTargetTheyDrawInto) {
  platform::Camera* render = AddCamera("scene render");
  render->SetEnabled(false);
  scene2d->SetCameras(camera, nullptr, render);
  // Colour burn with grey 0.5 over (128, 64, 192): (1, 0, 129) by the formula.
  Show({Image("burn", "front", 0, 0, 32, 32, 3, {0.5f, 0.5f, 0.5f, 1})});
  const Color32 burnt{1, 0, 129, 255};
  // Drops the alpha from the comparison, since the blend decides what is left there.
  const auto colour = [](Color32 c) { return Color32{c.r, c.g, c.b, 255}; };
  Frame();
  EXPECT_TRUE(testing_support::Near(colour(ScreenPixel(10, 10)), burnt, 2)) << "screen";
  auto target = platform::RenderTexture::Create(32, 32);
  ASSERT_NE(target, nullptr);
  scene2d->RenderTo(target.get());  // another size: the copy of the destination follows it
  EXPECT_TRUE(testing_support::Near(colour(TargetPixel(target.get(), 4, 4)), burnt, 2)) << "texture";
  EXPECT_TRUE(testing_support::Near(colour(TargetPixel(target.get(), 28, 28)), {128, 64, 192, 255}, 2));
  // Returning to the screen changes the size back up, so a destination copy still sized for the
  // texture would show here.
  Frame();
  EXPECT_TRUE(testing_support::Near(colour(ScreenPixel(10, 10)), burnt, 2)) << "screen again";
}

TEST_F(ImageNodeTest, HitsFollowTheTextureAlphaAndVisibility) {
  // Left texel opaque, right texel transparent; the image spans 20 x 10 canvas units.
  assets.loaders["hit.png"] = std::make_unique<FakeTextureLoader>(
      Pixels(2, 1, {Color32{255, 255, 255, 255}, Color32{255, 255, 255, 0}}));
  Show({Image("hit", "front", 0, 0, 20, 10, 0, glm::vec4(1)), Image("plain", "front", 30, 0, 10, 10, 0, glm::vec4(1))});
  // This object's root only serves as a parent for the nodes made next, outside Show.
  auto* hit = scene2d->FindObject("hit")->root;

  auto description = Image("hit2", "front", 0, 0, 20, 10, 0, glm::vec4(1));
  description->path = "hit.png";
  auto missing = Image("missing", "front", 0, 0, 20, 10, 0, glm::vec4(1));
  missing->path = "not loaded.png";
  scene::CreateNodes(assets, missing, *hit, {});
  EXPECT_EQ(hit->FindNode("missing"), nullptr) << "a texture not loaded makes no node";
  scene::CreateNodes(assets, description, *hit, {});
  auto* image = dynamic_cast<scene::ImageNodeRuntime*>(hit->FindNode("hit2"));
  ASSERT_NE(image, nullptr);
  auto same = Image("hit3", "front", 0, 0, 20, 10, 0, glm::vec4(1));
  same->path = "hit.png";
  scene::CreateNodes(assets, same, *hit, {});
  auto* twin = dynamic_cast<scene::ImageNodeRuntime*>(hit->FindNode("hit3"));
  ASSERT_NE(twin, nullptr);
  assets.loaders.clear();  // the set goes before the first tap: the node still holds its texture
  // There is no mask until the first tap asks for one, and the loaders are already gone by then.
  EXPECT_EQ(image->HitMask(), nullptr);
  // The texture is stretched over 20 units, so x = 5 falls in the left, opaque texel and x = 15 in
  // the right, transparent one; x = 25 is outside the image.
  EXPECT_TRUE(image->HitTest({5, 5}));
  EXPECT_FALSE(image->HitTest({15, 5}));
  EXPECT_FALSE(image->HitTest({25, 5}));
  // Both images of the one texture test against one copy of its alpha.
  EXPECT_TRUE(twin->HitTest({5, 5}));
  ASSERT_NE(image->HitMask(), nullptr);
  EXPECT_EQ(image->HitMask(), twin->HitMask());
  // One byte per texel, holding just the alpha.
  EXPECT_EQ(image->HitMask()->alpha, (std::vector<uint8_t>{255, 0}));
  auto* plain = scene2d->FindObject("plain")->root;
  EXPECT_TRUE(plain->HitTest({35, 5}));
  plain->SetActive(false);
  EXPECT_FALSE(plain->HitTest({35, 5})) << "a hidden image takes no taps";
}

// An object blur used to capture exactly the object's bounds, so an image that filled them had
// no edge to soften and the blur looked like a fade. Half way, the blur spreads the white image
// beyond its bounds over the background, and its edge shows less of it than its middle.
TEST_F(ImageNodeTest, AnObjectBlurSoftensTheEdgesOfAnImageThatFillsItsBounds) {
  scene::RegisterTransitionShaders();
  platform::Camera* capture = AddCamera("capture", {0, 0, 0, 0}, 1u << 29);
  // The camera sees only layer 29 and sits on it itself. It is disabled so that it does not draw
  // along with an ordinary frame.
  capture->Owner()->SetLayer(29);
  capture->SetEnabled(false);
  scene2d->SetCameras(camera, capture, nullptr);
  Show({Image("blurry", "front", 16, 16, 32, 32, 0, {1, 1, 1, 1})});
  auto blur = std::make_shared<engine::ObjectTransition>();
  blur->objectID = "blurry";
  blur->type = engine::ObjectTransition::Type::Blur;
  blur->time = 1.0f;
  ASSERT_TRUE(scene2d->Apply(timeline, blur, assets));
  timeline.Tick(0.0f);
  // Half of the one-second blur, with the imposter still standing in for the object.
  timeline.Tick(0.5f);
  Frame();
  ASSERT_NE(scene2d->FindObject("blurry")->imposter, nullptr);
  // Red alone is enough: the image is 255 and the background 128, so a brighter value outside the
  // image can only be white that has spread.
  const auto red = [](int x, int y) { return static_cast<int>(ScreenPixel(x, y).r); };
  constexpr int background = 128;
  // The three rows lie inside the image, which covers 16 to 47 both ways. Column 14 is therefore
  // just outside on the left and 49 just outside on the right.
  for (const int y : {24, 32, 40}) {
    SCOPED_TRACE(y);
    EXPECT_GT(red(14, y), background + 8) << "spread beyond the left edge";
    EXPECT_GT(red(49, y), background + 8) << "spread beyond the right edge";
    EXPECT_LT(red(16, y), red(32, y) - 8) << "the edge is softer than the middle";
    EXPECT_NEAR(red(2, y), background, 2) << "out of the blur's reach";
  }
  EXPECT_GT(red(32, 14), background + 8) << "below";
  EXPECT_GT(red(32, 49), background + 8) << "above";
  // Brings the time to 1.1 seconds, past the end, after which the imposter must be gone.
  timeline.Tick(0.6f);
  EXPECT_EQ(scene2d->FindObject("blurry")->imposter, nullptr);
  Frame();
  EXPECT_EQ(ScreenPixel(32, 32).r, 255) << "the image itself once the blur is over";
  EXPECT_NEAR(red(14, 32), background, 2);
}

// Random scenes of image nodes drawn batched and one draw at a time must agree to the bit: objects
// of sprites over a few textures (and the plain white one), every blend mode, colours and alpha,
// groups moved, scaled, turned and mirrored, layer colours with saturation, objects in a random
// draw order, and the scene drawn again into a render texture.
class ImageBatchTest : public ImageNodeTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    // Batching is switched for the whole process and the test leaves it off. Doing this in
    // TearDown restores it even when an assertion ends the test early.
    platform::Graphics::SetBatching(true);
    ImageNodeTest::TearDown();
  }
};

TEST_P(ImageBatchTest, RandomScenesDrawTheSameBatchedAndPlain) {
  // The engine's numbers are fixed by the standard, but the distributions and the order in which
  // call arguments draw from it are not. A seed therefore names one scene for a given toolchain;
  // the comparison is unaffected, as both drawings use the same built scene.
  std::mt19937 rng(static_cast<uint32_t>(9000 + GetParam()));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // The fixture sets up only the image kind, and the groups below need this one as well.
  world.CreateObject("group factory")->AddComponent<scene::TransformNode>();
  const char* paths[] = {"", "a.png", "b.png", "c.png"};
  for (int t = 1; t < 4; ++t) {
    // The sides are 5, 8 and 11, so the three textures differ in size as well as in content.
    const int side = 2 + 3 * t;
    std::vector<Color32> pixels(static_cast<size_t>(side * side));
    for (auto& p : pixels) {
      p = {static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256)),
           static_cast<uint8_t>(pick(256))};
    }
    auto texture = Pixels(side, side, pixels);
    // One texture is filtered differently, so sampling state has to survive batching too.
    if (t == 2) texture->SetFilterMode(platform::FilterMode::Bilinear);
    assets.loaders[paths[t]] = std::make_unique<FakeTextureLoader>(std::move(texture));
  }
  // Mostly the modes that batch (normal, multiply, screen), the others among them.
  const int32_t modes[] = {0, 0, 0, 0, 2, 2, 6, 6, 1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13};
  std::vector<scene::DescriptionPtr> objects;
  const int objectCount = 2 + pick(5);
  for (int o = 0; o < objectCount; ++o) {
    auto group = std::make_shared<scene::TransformNode::Description>();
    group->id = "object" + std::to_string(o);
    group->x = unit(rng) * 20 - 10;
    group->y = unit(rng) * 20 - 10;
    group->scale = 0.5f + unit(rng);
    // Each object draws mostly from one sheet in one mode, as a character's parts do.
    // The first is one that must batch: plain blending, no layer colour.
    const char* sheet = o == 0 ? paths[1 + pick(3)] : paths[pick(4)];
    const int32_t mode = o == 0 ? 0 : modes[pick(std::size(modes))];
    // The first object gets 8 to 32 images and the others 3 to 27, so there is always a run long
    // enough to batch.
    const int images = (o == 0 ? 8 : 3) + pick(25);
    for (int i = 0; i < images; ++i) {
      // Positions run from -4 to 52 and sizes from 2 to 22, so images overlap and some hang over
      // the edge. For object 0 the conditions end before pick is called, which keeps its layer,
      // mode and sheet uniform.
      auto image = Image(group->id + "/" + std::to_string(i), o == 0 || pick(4) ? "front" : "back", unit(rng) * 56 - 4,
                         unit(rng) * 56 - 4, 2 + unit(rng) * 20, 2 + unit(rng) * 20, o == 0 || pick(6) ? mode : modes[pick(std::size(modes))],
                         {unit(rng), unit(rng), unit(rng), pick(3) ? unit(rng) : 1.0f});
      image->path = o == 0 || pick(6) ? sheet : paths[pick(4)];
      group->children.push_back(image);
    }
    objects.push_back(group);
  }
  Show(objects);
  // A random draw order; each object's images lie within one unit of depth behind its root.
  std::vector<int> order(static_cast<size_t>(objectCount));
  for (int o = 0; o < objectCount; ++o) order[static_cast<size_t>(o)] = o;
  std::shuffle(order.begin(), order.end(), rng);
  for (int o = 0; o < objectCount; ++o) {
    scene::TransformNodeRuntime* group = scene2d->FindObject("object" + std::to_string(o))->root;
    // Steps of 1.5 are wider than the one unit an object's images take up, so objects never
    // interleave in depth.
    group->SetZ(-1.5f * static_cast<float>(order[static_cast<size_t>(o)]));
    // The guards on o keep object 0 unturned, untinted and visible, which is what lets the test
    // demand that something was batched.
    if (o > 0 && pick(2)) group->SetRotation(unit(rng) * 360.0f);
    if (o > 0 && pick(3) == 0) group->SetFlip(true);
    if (o > 0 && pick(2)) {
      group->SetLayerColor(pick(2) ? "front" : "back", {unit(rng), unit(rng), unit(rng), 1.0f}, pick(2) ? 1.0f : unit(rng));
    }
    if (o > 0 && pick(8) == 0) group->SetActive(false);
  }
  platform::Camera* render = AddCamera("scene render");
  render->SetEnabled(false);
  scene2d->SetCameras(camera, nullptr, render);
  // Neither square nor the size of the screen, so the second drawing is not a mere repeat of the
  // first.
  auto target = platform::RenderTexture::Create(48, 40);
  ASSERT_NE(target, nullptr);
  // Draws the unchanged scene to the screen and to the texture. The counter keeps running over the
  // whole process, so the result is the difference from its value before.
  auto draw = [&](bool batching, std::vector<Color32>& screen, std::vector<Color32>& texture) {
    platform::Graphics::SetBatching(batching);
    const uint64_t before = platform::Graphics::Counters().batchedItems;
    Frame();
    screen = TargetPixels(nullptr);
    scene2d->RenderTo(target.get());
    texture = TargetPixels(target.get());
    return platform::Graphics::Counters().batchedItems - before;
  };
  std::vector<Color32> batchedScreen, batchedTexture, plainScreen, plainTexture;
  const uint64_t batched = draw(true, batchedScreen, batchedTexture);
  // Zero here proves that the switch took effect; otherwise two batched drawings might be compared
  // with each other.
  EXPECT_EQ(draw(false, plainScreen, plainTexture), 0u);
  EXPECT_GT(batched, 0u) << "nothing was batched";
  // Counts unequal pixels and adds any difference in length, so a read-back that came up short
  // cannot pass as equal.
  auto differing = [](const std::vector<Color32>& a, const std::vector<Color32>& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] == b[i] ? 0 : 1;
    return count + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  };
  EXPECT_EQ(differing(batchedScreen, plainScreen), 0u) << "screen";
  EXPECT_EQ(differing(batchedTexture, plainTexture), 0u) << "render texture";
}

// Seeds 0 to 23 give 24 scenes, each reported as a test of its own, so a failing one can be run
// alone.
INSTANTIATE_TEST_SUITE_P(Seeds, ImageBatchTest, ::testing::Range(0, 24));

}  // namespace
