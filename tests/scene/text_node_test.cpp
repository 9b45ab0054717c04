/*
 * Checks text nodes: glyph size, colour, variables, alignment, bounds, and one drawn frame against
 * a stored picture. The fixture sets up cameras, two layers and a single active object, in that
 * order, since the object is laid out on the layers. Make then calls the factory directly under
 * the object's root, with no scene description involved, and the tests mostly read the node's
 * mesh. Pixels are compared in the golden test alone.
 */
#include "scene/text_node.h"

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/timeline.h"
#include "platform/log.h"
#include "platform/png_writer.h"
#include "scene/scene_2d.h"
#include "tests/platform/render_fixture.h"
#include "tests/scene/scene_fakes.h"

namespace {

using platform::Color;
using scene::Scene2D;
using scene::TextNode;
using scene::TextNodeRuntime;

// What is not set here keeps the description's default, which the first test pins down.
std::shared_ptr<TextNode::Description> Text(std::string id, std::string layer) {
  auto text = std::make_shared<TextNode::Description>();
  text->id = std::move(id);
  text->layer = std::move(layer);
  return text;
}

// How many warnings `body` logs.
template <class F>
size_t WarningsDuring(F&& body) {
  size_t warnings = 0;
  // SetSink returns the sink it replaces. That one gets no entries while body runs and is put back
  // afterwards; the lambda refers to a local, so it must not stay installed beyond this function.
  auto previous = platform::Log::SetSink([&](const platform::Log::Entry& entry) {
    warnings += entry.level == platform::Log::Level::Warning;
  });
  body();
  platform::Log::SetSink(previous);
  return warnings;
}

::testing::AssertionResult SameColor(Color actual, Color expected) {
  // The tolerance takes up float rounding in products such as 0.2 * 0.5.
  if (std::abs(actual.r - expected.r) < 1e-5f && std::abs(actual.g - expected.g) < 1e-5f &&
      std::abs(actual.b - expected.b) < 1e-5f && std::abs(actual.a - expected.a) < 1e-5f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                       << ")";
}

// A 64 x 64 canvas on the 64 x 64 test screen, seen by a camera of orthographic size 1 (32
// pixels a world unit, where texts are sized), layers "back" and "front", and one object "o" at
// the canvas centre, world (32, 32), that the texts under test hang in.
class TextNodeTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    factory = world.CreateObject("text factory")->AddComponent<TextNode>();
    // Orthographic size is half the height of the view, so 64 pixels cover 2 units. It is set
    // before a text is made because the sizing of the text depends on it.
    camera->SetOrthographicSize(1.0f);
    root = world.CreateObject("scene root");
    root->Local().position = {Size / 2.0f, Size / 2.0f, 0.0f};
    scene2d = world.CreateObject("scene")->AddComponent<Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    Scene2D::SetCanvasSize(Size, Size);
    const std::vector<scene::LayerDescription> layers = {{"back", 1.0f}, {"front", 1.0f}};
    scene2d->BuildLayers(&layers);
    // No descriptions are needed: the AddObject below has no descriptionID and gives a bare object
    // for Make to fill.
    scene2d->ReplaceDescriptions(&none);
    auto add = std::make_shared<engine::AddObject>();
    add->objectID = "o";
    scene2d->Begin(timeline, {add}, assets);
    object = scene2d->FindObject("o");
    object->SetActive(true);
    object->root->SetPosition(Size / 2.0f, Size / 2.0f);
  }
  void TearDown() override { scene::Canvas() = {}; }

  // Null when the factory makes no node. The new node hangs in the object's root, so hiding the
  // object hides the text too.
  TextNodeRuntime* Make(const std::shared_ptr<TextNode::Description>& text) {
    return dynamic_cast<TextNodeRuntime*>(factory->Create(assets, *text, *object->root));
  }

  TextNode* factory = nullptr;
  platform::GameObject* root = nullptr;
  Scene2D* scene2d = nullptr;
  scene::SceneObject* object = nullptr;
  scene_testing::EmptyAssets assets;
  engine::Timeline timeline;
  std::vector<scene::DescriptionPtr> none;
};

TEST_F(TextNodeTest, ADescriptionWithOnlyALayerIsAnOpaqueBlackCentredEmptyText) {
  TextNodeRuntime* node = Make(Text("t", "front"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Mesh()->Text(), "");
  // Twice a font size of 16, by the doubling that the next test checks.
  EXPECT_EQ(node->Mesh()->PixelSize(), 32);
  EXPECT_FLOAT_EQ(node->Mesh()->UnitsPerPixel(), 0.1f);
  EXPECT_TRUE(SameColor(node->Mesh()->GetColor(), {0, 0, 0, 1}));
  EXPECT_EQ(object->root->FindChild("t"), node);
  // The node is a child of the object's root, while its engine object hangs under the transform of
  // its layer.
  EXPECT_EQ(node->Object()->Parent(), object->root->FindLayerTransform("front"));
}

TEST_F(TextNodeTest, FontSizesDoubleAndTooSmallOnesMakeNoNode) {
  struct Case {
    int32_t fontSize;
    int pixels;  // 0: no node
    size_t warnings;
  };
  // Pixels are twice the font size, up to 512. 256 gives exactly 512 and no warning; 257 would
  // give 514 and is held at 512 with one. 1 << 30 doubled no longer fits in 32 bits, so the limit
  // has to hold before an int could overflow. Zero and negative sizes make no node and log
  // nothing.
  const Case cases[] = {{1, 2, 0}, {16, 32, 0}, {256, 512, 0}, {257, 512, 1}, {1 << 30, 512, 1}, {0, 0, 0}, {-5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontSize);
    // The size is part of the id, so FindChild cannot return the node of an earlier case.
    auto text = Text("size" + std::to_string(c.fontSize), "front");
    text->fontSize = c.fontSize;
    TextNodeRuntime* node = nullptr;
    EXPECT_EQ(WarningsDuring([&] { node = Make(text); }), c.warnings);
    if (c.pixels == 0) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(object->root->FindChild(text->id), nullptr);
    } else {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->Mesh()->PixelSize(), c.pixels);
    }
  }
  // A layer the scene lacks, or none: no node, no engine object.
  EXPECT_EQ(Make(Text("lost", "nowhere")), nullptr);
  EXPECT_EQ(Make(Text("lost", "")), nullptr);
}

TEST_F(TextNodeTest, BoundTextsShowTheirVariableAndFixedOnesNeverChange) {
  // shown is the text after SetVariables; until then the node shows "fixed", bound or not.
  struct Case {
    const char* name;
    std::string variable;
    scene::Variables variables;
    std::string shown;
  };
  const Case cases[] = {
      {"bound and present", "score", {{"score", "12"}}, "12"},
      {"bound and absent: empty, not the text", "score", {{"other", "x"}}, ""},
      {"not bound", "", {{"score", "12"}, {"", "y"}}, "fixed"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = Text("bound" + std::to_string(n++), "front");
    text->text = "fixed";
    text->variable = c.variable;
    TextNodeRuntime* node = Make(text);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Mesh()->Text(), "fixed") << "the text until the first variables";
    node->SetVariables(c.variables);
    EXPECT_EQ(node->Mesh()->Text(), c.shown);
  }
}

TEST_F(TextNodeTest, ATextPastTheGlyphCapIsCutOnceWithOneWarning) {
  const size_t cap = platform::ui::TextLimits::MaxGlyphs;
  auto text = Text("long", "front");
  text->variable = "line";
  TextNodeRuntime* node = Make(text);
  ASSERT_NE(node, nullptr);
  std::string line;
  for (size_t i = 0; i < cap + 10; ++i) line += "\xC3\xA9";  // two bytes a character
  // One count covers the whole run: the colour changes and size queries after SetVariables must
  // not cut or warn again.
  EXPECT_EQ(WarningsDuring([&] {
              node->SetVariables({{"line", line}});
              node->SetLayerColor("front", glm::vec4(1), 1);
              (void)node->Mesh()->Size();
              node->SetLayerColor("front", glm::vec4(0.5f), 1);
              (void)node->Mesh()->Size();
            }),
            1u);
  // cap + 10 characters of two bytes go in and cap of them stay, which makes 2 * cap bytes.
  EXPECT_EQ(node->Mesh()->Text().size(), 2 * cap) << "cut between characters";
}

TEST_F(TextNodeTest, LayerColoursComputeAfreshFromTheDescription) {
  auto text = Text("t", "front");
  text->r = 0.2f;
  text->g = 0.6f;
  text->b = 1.0f;
  text->a = 0.5f;
  TextNodeRuntime* node = Make(text);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(SameColor(node->Mesh()->GetColor(), {0.2f, 0.6f, 1.0f, 0.5f}));
  // Neither name matches the node's layer: the comparison is exact, so "Front" is not "front".
  node->SetLayerColor("back", glm::vec4(0.5f), 1);
  node->SetLayerColor("Front", glm::vec4(0.5f), 1);
  EXPECT_TRUE(SameColor(node->Mesh()->GetColor(), {0.2f, 0.6f, 1.0f, 0.5f})) << "other layers change nothing";
  node->SetLayerColor("front", glm::vec4(1), 1);
  EXPECT_TRUE(SameColor(node->Mesh()->GetColor(), {0.2f, 0.6f, 1.0f, 1.0f})) << "the tint's alpha, not a";
  // A saturation of 0 replaces each channel by the weighted grey, here 0.0598 + 0.3522 + 0.114 =
  // 0.526.
  const float l = 0.299f * 0.2f + 0.587f * 0.6f + 0.114f * 1.0f;
  node->SetLayerColor("front", glm::vec4(1), 0);
  EXPECT_TRUE(SameColor(node->Mesh()->GetColor(), {l, l, l, 1}));
  node->SetLayerColor("front", {0.5f, 1, 1, 0.25f}, 1);
  // Red is the description's 0.2 * 0.5 = 0.1. Had the tint started from the grey of the call
  // before, it would be 0.263.
  EXPECT_TRUE(SameColor(node->Mesh()->GetColor(), {0.1f, 0.6f, 1.0f, 0.25f})) << "calls do not accumulate";
}

TEST_F(TextNodeTest, TheSceneLayersScaleIsUndone) {
  // Index 1 is "front", the second layer in the list. The scale is set before Make, so the node
  // meets it on creation.
  scene2d->Layers()[1]->Root()->Local().scale = {2, 4, 1};
  TextNodeRuntime* node = Make(Text("t", "front"));
  ASSERT_NE(node, nullptr);
  const glm::vec3 scale = node->Object()->Local().scale;
  // The scale is divided by the layer's, axis by axis: 0.125 / 2 = 0.0625 and 0.125 / 4 = 0.03125,
  // so the text keeps its size and proportions on screen. z stays at 1.
  EXPECT_FLOAT_EQ(scale.x, 0.0625f);
  EXPECT_FLOAT_EQ(scale.y, 0.03125f);
  EXPECT_FLOAT_EQ(scale.z, 1);
}

TEST_F(TextNodeTest, BoundsAndHitsFollowTheTextAndItsVisibility) {
  auto text = Text("t", "front");
  text->text = "Hit";
  text->fontSize = 40;
  TextNodeRuntime* node = Make(text);
  ASSERT_NE(node, nullptr);
  scene::Bounds bounds;
  ASSERT_TRUE(node->GetBounds(bounds));
  EXPECT_GT(bounds.extents.x, 0);
  // Centred on the node's position, the screen centre (the box is the glyphs' ink, the block
  // the line's height).
  EXPECT_NEAR(bounds.center.x, Size / 2.0f, 0.05f);
  EXPECT_NEAR(bounds.center.y, Size / 2.0f, 0.15f);
  // Moves the node in depth alone; a hit is decided by x and y.
  node->SetZ(-7);
  EXPECT_TRUE(node->HitTest({bounds.center.x, bounds.center.y})) << "whatever the depth";
  // Just past the right edge of the box, at a height where the text would otherwise be hit.
  EXPECT_FALSE(node->HitTest({bounds.Max().x + 0.05f, bounds.center.y}));
  object->SetActive(false);
  EXPECT_FALSE(node->GetBounds(bounds)) << "an ancestor is hidden";
  EXPECT_FALSE(node->HitTest({bounds.center.x, bounds.center.y}));
  object->SetActive(true);
  // Now the object is visible and the node's own flag is off, which is enough to refuse the hit.
  node->SetActive(false);
  EXPECT_FALSE(node->HitTest({bounds.center.x, bounds.center.y}));
}

TEST_F(TextNodeTest, AlignmentsAnchorTheBlockAndOtherValuesKeepTheUpperLeftCorner) {
  const float mid = Size / 2.0f;
  int n = 0;
  // 0, 1 and 2 put the left edge, the centre and the right edge of the block at the object's x. 7
  // is none of the three and takes the default branch.
  for (int32_t alignment : {0, 1, 2, 7}) {
    SCOPED_TRACE(alignment);
    auto text = Text("a" + std::to_string(n++), "front");
    text->text = "Wide text";
    text->alignment = static_cast<TextNode::TextAlignment>(alignment);
    TextNodeRuntime* node = Make(text);
    ASSERT_NE(node, nullptr);
    scene::Bounds bounds;
    ASSERT_TRUE(node->GetBounds(bounds));
    const glm::vec3 lo = bounds.Min(), hi = bounds.Max();
    switch (alignment) {
      case 0: EXPECT_NEAR(lo.x, mid, 0.05f); break;
      case 1: EXPECT_NEAR(bounds.center.x, mid, 0.05f); break;
      case 2: EXPECT_NEAR(hi.x, mid, 0.05f); break;
      default:
        EXPECT_NEAR(lo.x, mid, 0.05f);
        EXPECT_LT(hi.y, mid + 0.05f) << "hangs from its upper-left corner";
        // Goes on with the next alignment, past the check for vertical centring, which does not
        // hold for a block that hangs from its corner.
        continue;
    }
    EXPECT_NEAR(bounds.center.y, mid, 0.05f) << "centred vertically";
  }
}

// The golden holds the frame as this code drew it; tests/data/scene/text-golden.png is written
// anew when NARRIO_WRITE_GOLDENS is set.
TEST_F(TextNodeTest, ATextInALayerDrawsAsItsGolden) {
  auto text = Text("t", "front");
  text->text = "Ab";
  text->fontSize = 20;
  text->r = 1;
  text->g = 0.8f;
  text->b = 0.2f;
  TextNodeRuntime* node = Make(text);
  ASSERT_NE(node, nullptr);
  Scene2D::UpdateZORder(*object->root, 1.0f);
  Frame();
  std::vector<uint8_t> pixels;
  // PNG rows run from the top and ScreenPixel counts from the bottom, so the rows are read from
  // the highest y down. Alpha is written as 255, whatever the screen holds.
  for (int y = Size - 1; y >= 0; --y)
    for (int x = 0; x < Size; ++x) {
      const platform::Color32 p = ScreenPixel(x, y);
      pixels.insert(pixels.end(), {p.r, p.g, p.b, 255});
    }
  const std::filesystem::path golden = std::filesystem::path(NARRIO_TEST_DATA_DIR) / "text-golden.png";
  // When the variable is set the file is written first and then read back below, so that run
  // compares the frame with itself.
  if (std::getenv("NARRIO_WRITE_GOLDENS")) ASSERT_TRUE(platform::WritePng(golden, Size, Size, pixels));
  png_image image;
  // libpng's simplified interface wants the structure zeroed and its version filled in before the
  // first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, golden.c_str())) << golden;
  // Chosen between the two read calls: PNG_IMAGE_SIZE and the decoding both go by it, giving four
  // bytes a pixel like the frame above.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> expected(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, expected.data(), 0, nullptr));
  // Must hold before the loop, which uses one index for both buffers.
  ASSERT_EQ(expected.size(), pixels.size());
  double total = 0;
  int lit = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // Red, green and blue only. The bytes are promoted to int before the subtraction, so a darker
    // pixel gives a negative difference and does not wrap.
    for (size_t c = 0; c < 3; ++c) total += std::abs(pixels[i + c] - expected[i + c]);
    lit += pixels[i] > 128;
  }
  // Red is 1 in this text's colour, so its pixels pass 128. Without this check an empty frame
  // would match an empty golden.
  EXPECT_GT(lit, 20) << "the glyphs are drawn";
  // The mean difference per channel: over 3 * 64 * 64 = 12288 values the total must stay under
  // 24576, which lets small differences in drawing pass.
  EXPECT_LT(total / (3.0 * Size * Size), 2.0);
}

}  // namespace
