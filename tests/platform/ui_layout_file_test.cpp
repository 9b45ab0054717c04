// Layout files, rounded corners, touch effects, scroll views, lists and text meshes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/rounded_corners.h"
#include "platform/ui/touch_effect_raycaster.h"
#include "tests/platform/render_fixture.h"

namespace {

using namespace platform::ui;
using platform::GameObject;

// Builds depth nested nodes around one leaf, so Nest(1) is a node "n" holding "leaf" and Nest(62)
// is 63 nodes deep. The second loop closes the array and object that the first opened at each
// level.
std::string Nest(int depth) {
  std::string json;
  for (int i = 0; i < depth; ++i) json += R"({"name": "n", "children": [)";
  json += R"({"name": "leaf"})";
  for (int i = 0; i < depth; ++i) json += "]}";
  return json;
}

// Gives root the asked number of empty children, so the file holds nodes + 1 nodes in all. The
// comma goes before each child but the first, which keeps the JSON valid.
std::string Wide(size_t nodes) {
  std::string json = R"({"name": "root", "children": [)";
  for (size_t i = 0; i < nodes; ++i) json += std::string(i ? "," : "") + "{}";
  return json + "]}";
}

TEST(UiLayoutFile, BadFilesAreRefusedWithWhereAndWhat) {
  struct Case {
    std::string json;
    std::string expected;  // in the message
  };
  // Apart from the two size cases at the end, each text breaks one rule, so the expected words
  // show which check refused it. The nested case also fixes how a node is named: by its path from
  // the root, a/b.
  const std::vector<Case> cases = {
      {R"({"name": "a", "children": [})", "offset"},
      {R"({"name": "a", "kind": "nosuch"})", "unknown kind \"nosuch\""},
      {R"({"name": "a", "children": [{"name": "b", "colour": "#fff"}]})", "node a/b: unknown key \"colour\""},
      {R"({"name": "a", "kind": "label", "fontSize": 9000})", "font size"},
      {R"({"name": "a", "rect": {"size": [20000, 5]}})", "16384"},
      {R"({"name": "a", "rect": {"size": [1e999, 5]}})", "overflow"},
      {R"({"name": "a", "rect": {"width": 4}})", "rect.width"},
      {R"({"name": "a", "kind": "image", "color": "#12"})", "colour"},
      {R"({"name": "a", "kind": "label", "alignment": "sideways"})", "alignment"},
      {R"({"name": "a", "kind": "input", "validator": "emoji"})", "emoji"},
      {R"({"name": "a", "components": [{"kind": "fit", "tall": true}]})", "unknown key \"tall\""},
      {R"([1, 2])", "not an object"},
      {Nest(64), "deeper than 64"},
      {Wide(20000), "more than 20000 nodes"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(LayoutFile::Parse(c.json, "test.json", error), nullptr) << c.expected;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Searching backwards from position 0 can match only at the very start, so the message has to
    // begin with the file's name.
    EXPECT_EQ(error.rfind("test.json", 0), 0u) << error;
  }
  std::string error;
  // The accepted side of both limits: 62 levels and the leaf make 63, under the depth of 64, and
  // 19999 children with their root make exactly the 20000 nodes allowed.
  EXPECT_NE(LayoutFile::Parse(Nest(62), "test.json", error), nullptr) << error;
  EXPECT_NE(LayoutFile::Parse(Wide(19999), "test.json", error), nullptr) << error;
}

// Parsing accepts both files, because sprite names and references to other nodes are looked up
// only when the tree is built. A failed build must then return null and leave the world as it was.
TEST(UiLayoutFile, AMissingSpriteOrReferenceLeavesNothingBuilt) {
  platform::World world;
  std::string error;
  auto file = LayoutFile::Parse(
      R"({"name": "root", "children": [{"name": "ok", "kind": "image"}, {"name": "pic", "kind": "image", "sprite": "gone.png"}]})",
      "test.json", error);
  ASSERT_TRUE(file) << error;
  // Finds no sprite and writes nothing to its error string, so the node path and the sprite name
  // expected below have to be put there by Instantiate.
  const SpriteSource none = [](std::string_view, std::string&) { return std::optional<platform::Sprite>(); };
  EXPECT_EQ(file->Instantiate(world, nullptr, none, error), nullptr);
  EXPECT_NE(error.find("root/pic"), std::string::npos) << error;
  EXPECT_NE(error.find("gone.png"), std::string::npos) << error;
  auto badRef = LayoutFile::Parse(R"({"name": "s", "kind": "slider", "fill": "NoSuch"})", "test.json", error);
  ASSERT_TRUE(badRef) << error;
  EXPECT_EQ(badRef->Instantiate(world, nullptr, none, error), nullptr);
  EXPECT_NE(error.find("NoSuch"), std::string::npos) << error;
  // The node "ok" comes before the one that fails, so a build that merely stopped there would
  // leave objects behind. The count is taken after a step and has to be zero.
  world.Step(0.01);
  EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST(UiLayoutFile, BuildsTreesFindsNodesAndCopiesNodesActive) {
  platform::World world;
  std::string error;
  auto file = LayoutFile::Parse(R"({"name": "root", "children": [
      {"name": "panel", "active": false, "children": [
        {"name": "ok", "kind": "button", "components": [{"kind": "image", "color": "#FF0000"}]},
        {"name": "text", "kind": "label", "text": "<b>hi</b>", "fontSize": 20, "alignment": "middleCenter"}]}]})",
                                "test.json", error);
  ASSERT_TRUE(file) << error;
  // No node here names a sprite, so the build does without a sprite source.
  GameObject* root = file->Instantiate(world, nullptr, nullptr, error);
  ASSERT_TRUE(root) << error;
  // FindByPath starts below the object it is given, so the path leaves out "root". InstantiateNode
  // further down takes the path with the root's name in it.
  GameObject* ok = FindByPath(root, "panel/ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(FindByName(root, "ok"), ok);
  // The button is not marked inactive itself; it is inactive because its parent, the panel, is.
  EXPECT_FALSE(ok->ActiveInHierarchy());
  ASSERT_TRUE(ok->GetComponent<Button>());
  // The button tints the image over its own colour.
  EXPECT_EQ(ok->GetComponent<Button>()->TargetGraphic(), ok->GetComponent<Image>());
  EXPECT_EQ(ok->GetComponent<Image>()->GetColor(), (platform::Color{1, 0, 0, 1}));
  EXPECT_EQ(FindByName(root, "text")->GetComponent<Label>()->Text(), "<b>hi</b>");
  // The file marks the panel inactive, yet a node built on its own comes out active, so a caller
  // can keep a hidden template in a layout and show copies of it.
  GameObject* copy = file->InstantiateNode("root/panel", world, nullptr, nullptr, error);
  ASSERT_TRUE(copy) << error;
  EXPECT_TRUE(copy->ActiveInHierarchy());
  EXPECT_EQ(file->InstantiateNode("root/none", world, nullptr, nullptr, error), nullptr);
}

// A canvas drawn by the test camera, with a raycaster to find what is under the pointer and a
// router to deliver the events. The tests add their objects under root and move time on with Tick.
class UiSceneTest : public testing_support::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Input is static and outlives a test, so it is cleared before and after each one; otherwise
    // an event or a held pointer could reach the next test.
    platform::Input::Reset();
    root = world.CreateObject("Canvas");
    canvas = root->AddComponent<Canvas>();
    canvas->SetCamera(camera);
    root->AddComponent<GraphicRaycaster>();
    world.CreateObject("Router")->AddComponent<PointerRouter>();
  }
  void TearDown() override { platform::Input::Reset(); }
  // Input is updated before the frame runs, so events queued since the last tick are what the
  // components see in this one.
  void Tick() {
    platform::Input::Update();
    Frame();
  }
  GameObject* root = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiSceneTest, RoundedCornersRefreshOnWholeUnitSizeChanges) {
  GameObject* object = world.CreateObject("image", root);
  RectTransform* rect = RectOf(*object);
  rect->SetSizeDelta({200.4f, 50.0f});
  object->AddComponent<Image>();
  auto* corners = object->AddComponent<RoundedCorners>();
  corners->SetRadius(10.0f);
  Tick();
  ASSERT_TRUE(corners->GetMaterial());
  EXPECT_EQ(corners->GetMaterial()->GetShader()->Name(), "UI/RoundedCorners/Texture");
  // Without a sprite it draws the plain white texture.
  EXPECT_EQ(corners->GetMaterial()->MainTexture(), platform::Texture2D::WhiteTexture());
  EXPECT_EQ(corners->CachedWidth(), 200);
  const int refreshes = corners->Refreshes();
  // 200.9 still counts as 200 because the fraction is dropped, not rounded, so the material is
  // left alone. At 201.0 the whole part changes and one refresh follows.
  rect->SetSizeDelta({200.9f, 50.0f});
  Tick();
  EXPECT_EQ(corners->Refreshes(), refreshes);
  rect->SetSizeDelta({201.0f, 50.0f});
  Tick();
  EXPECT_EQ(corners->Refreshes(), refreshes + 1);
  EXPECT_FLOAT_EQ(corners->GetMaterial()->GetFloat("_Width"), 201.0f);
  corners->SetRadius(16.0f);
  Tick();
  EXPECT_FLOAT_EQ(corners->GetMaterial()->GetFloat("_Radius"), 16.0f);
  // Drawn: the corner pixel is cut, the middle is not.
  rect->SetPivot({0.0f, 0.0f});
  // The image now covers the 64-pixel screen from its lower-left corner. The centre of pixel (0,
  // 0) is about 22 units from the centre of the corner's arc at (16, 16), beyond the radius of 16,
  // so the black background shows.
  rect->SetFixed({0.0f, 0.0f}, {0.0f, 0.0f}, {64.0f, 64.0f});
  Tick();
  EXPECT_TRUE(testing_support::Near(ScreenPixel(32, 32), {255, 255, 255, 255}, 2));
  EXPECT_TRUE(testing_support::Near(ScreenPixel(0, 0), {0, 0, 0, 255}, 2));
}

// With no Image beside it there is nothing to round, so the component makes no material and a tick
// passes without harm.
TEST_F(UiSceneTest, RoundedCornersWithoutAnImageStayInert) {
  GameObject* object = world.CreateObject("plain", root);
  RectOf(*object);
  auto* corners = object->AddComponent<RoundedCorners>();
  Tick();
  EXPECT_FALSE(corners->GetMaterial());
}

TEST_F(UiSceneTest, OneTouchGivesOneEffectAndAPressAtTimeZeroCounts) {
  root->GetComponent<GraphicRaycaster>()->SetEnabled(false);
  auto* raycaster = root->AddComponent<TouchEffectRaycaster>();
  PointerEvent press;
  press.position = {10.0f, 10.0f};
  // Zero is a real press time here, so it must not be taken to mean that no press has happened
  // yet.
  press.pressTime = 0.0;
  std::vector<RaycastResult> results;
  // A press is told from the next by its press time, so three raycasts with the same time start
  // one effect.
  raycaster->Raycast(press, results);  // the press, its moves and its release
  raycaster->Raycast(press, results);
  raycaster->Raycast(press, results);
  EXPECT_EQ(raycaster->LiveEffects().size(), 1u);
  EXPECT_EQ(raycaster->LiveEffects()[0]->Layer(), root->Layer());
  EXPECT_FLOAT_EQ(raycaster->LiveEffects()[0]->Local().position.z, 1.0f);
  raycaster->SetEffectEnabled(false);
  // This press arrives while effects are off but is still remembered as seen, so raycasting it
  // again after they are switched on adds nothing.
  press.pressTime = 1.0;
  raycaster->Raycast(press, results);
  raycaster->SetEffectEnabled(true);
  raycaster->Raycast(press, results);  // the press made while disabled is not replayed
  EXPECT_EQ(raycaster->LiveEffects().size(), 1u);
  // Twenty different press times ask for twenty more effects, but the number alive stops at
  // MaxLiveEffects.
  for (int i = 0; i < 20; ++i) {
    press.pressTime = 2.0 + i;
    raycaster->Raycast(press, results);
  }
  EXPECT_EQ(raycaster->LiveEffects().size(), TouchEffectRaycaster::MaxLiveEffects);
  // Effects remove themselves when done.
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_TRUE(raycaster->LiveEffects().empty());
}

TEST_F(UiSceneTest, ScrollViewsDragWheelAndClampAndListsBindOnlyShownRows) {
  GameObject* view = world.CreateObject("view", root);
  RectTransform* viewRect = RectOf(*view);
  viewRect->SetSizeDelta({64.0f, 64.0f});
  view->AddComponent<Image>();
  view->AddComponent<RectMask>();
  auto* scroll = view->AddComponent<ScrollView>();
  GameObject* content = world.CreateObject("content", view);
  scroll->SetContent(RectOf(*content));
  auto* list = view->AddComponent<RecyclingList>();
  list->rowHeight = 10.0f;
  list->SetScrollView(scroll);
  std::vector<int> bound;
  // The rows take no hits, so a press over a row goes to the view's own image and can start a
  // drag.
  list->SetRowFactory([](GameObject& parent) {
    GameObject* row = parent.GetWorld().CreateObject("row", &parent);
    row->AddComponent<Image>()->SetRaycastTarget(false);
    return row;
  });
  list->SetRowBinder([&](GameObject&, int index) { bound.push_back(index); });
  list->SetCount(100);
  Tick();
  // 64 / 10 is 6.4, and the row that is partly visible counts, so seven rows are made for a list
  // of 100.
  EXPECT_EQ(list->ShownRows().size(), 7u);  // 64 units of 10-unit rows
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1.0f);
  // Dragging up by 25 pixels moves the content up.
  platform::Input::Queue({platform::InputEvent::Type::PointerDown, {32, 32}});
  Tick();
  // The first move, from 32 to 40, is spent on the drag threshold. Scrolling counts from 40, so
  // ending at 57 gives 17 units, and with 10-unit rows the first one shown is 17 / 10 = 1.
  for (float y : {40.0f, 50.0f, 57.0f}) {
    platform::Input::Queue({platform::InputEvent::Type::PointerMove, {32, y}});
    Tick();
  }
  platform::Input::Queue({platform::InputEvent::Type::PointerUp, {32, 57}});
  Tick();
  EXPECT_NEAR(scroll->ScrollOffsetFromTop(), 17.0f, 0.01f);  // the move within the drag threshold is not dragged
  EXPECT_EQ(list->ShownRows().front().first, 1);
  bound.clear();
  // Binds the row again at once, without a tick, and only when its index is among those shown; an
  // index that is out of view is left until it scrolls in.
  list->RefreshIndex(3);
  EXPECT_EQ(bound, std::vector<int>{3});
  list->RefreshIndex(50);  // not shown: nothing
  EXPECT_EQ(bound, std::vector<int>{3});
  // The wheel scrolls; the ends hold.
  platform::Input::Queue({platform::InputEvent::Type::Wheel, {32, 32}, 0, 0, platform::KeyCode::None, {}, {0.0f, -1000.0f}});
  Tick();
  // 100 rows make 1000 units in a view of 64, so the offset can reach 936 at most. The position
  // runs from 1 at the top to 0 at the bottom, where row 99 is the last.
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.0f, 1e-4f);
  EXPECT_EQ(list->ShownRows().back().first, 99);
  scroll->SetVerticalNormalizedPosition(1.0f);
  EXPECT_NEAR(scroll->ScrollOffsetFromTop(), 0.0f, 1e-3f);
}

// A text mesh needs no canvas: it stands in the world at its object's position, and its anchor
// says which corner of the text lies there.
TEST_F(UiSceneTest, ATextMeshDrawsOneStringAtItsAnchor) {
  GameObject* object = world.CreateObject("text");
  object->Local().position = {32.0f, 32.0f, 0.0f};
  auto* text = object->AddComponent<TextMesh>();
  text->SetText("Hi<size=40>!</size>");
  text->SetPixelSize(20);
  text->SetAnchor(TextMeshAnchor::UpperLeft);
  const glm::vec2 size = text->Size();
  EXPECT_GT(size.x, 10.0f);
  // The exclamation mark is set at 40 while the rest is 20, so the height has to follow the
  // largest size in the line.
  EXPECT_GT(size.y, 20.0f);
  const platform::Bounds bounds = text->GetBounds();
  EXPECT_GE(bounds.Min().x, 32.0f);
  EXPECT_LE(bounds.Max().y, 32.0f + 0.01f);  // below its upper-left anchor
  // With this anchor the text lies to the left of and above (32, 32), which is also where the
  // pixels are searched below.
  text->SetAnchor(TextMeshAnchor::LowerRight);
  const platform::Bounds right = text->GetBounds();
  EXPECT_LE(right.Max().x, 32.0f + 0.01f);
  EXPECT_GE(right.Min().y, 32.0f - 10.0f);
  text->SetColor({1, 1, 0, 1});
  Tick();
  bool yellow = false;
  for (int x = 16; x < 32 && !yellow; ++x) {
    // Low blue tells yellow from white text and high red tells it from the black background. Both
    // loops stop at the first such pixel.
    for (int y = 32; y < 60 && !yellow; ++y) yellow = ScreenPixel(x, y).r > 128 && ScreenPixel(x, y).b < 64;
  }
  EXPECT_TRUE(yellow);
}

}  // namespace
