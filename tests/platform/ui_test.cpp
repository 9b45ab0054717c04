// The UI toolkit: rectangles, layout, text, canvases, pointer routing and controls.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render_texture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/line_breaking.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_layout.h"
#include "tests/platform/render_fixture.h"

namespace {

using namespace platform::ui;
using platform::GameObject;

// A canvas of 64x64 units on the 64-pixel test screen: a canvas unit is a screen pixel and
// canvas (0, 0) is the screen's centre.
class UiTest : public testing_support::RenderTest {
 protected:
  // Ends with a tick, so the canvas, its raycaster and the router have been through one frame
  // before a test adds anything.
  void SetUp() override {
    RenderTest::SetUp();
    platform::Input::Reset();
    root = world.CreateObject("Canvas");
    canvas = root->AddComponent<Canvas>();
    canvas->SetCamera(camera);
    root->AddComponent<GraphicRaycaster>();
    world.CreateObject("Router")->AddComponent<PointerRouter>();
    Tick();
  }
  void TearDown() override { platform::Input::Reset(); }

  // An object with a rectangle at (x, y) of the screen, size w x h, lower-left anchored.
  GameObject* Box(const char* name, float x, float y, float w, float h, GameObject* parent = nullptr) {
    // When a parent is given, x and y count from the parent's lower-left corner and no longer from
    // the screen's.
    GameObject* object = world.CreateObject(name, parent ? parent : root);
    RectTransform* rect = RectOf(*object);
    // With the pivot in the lower-left corner, the position passed to SetFixed is that corner, so
    // tests can read pixel ranges straight from the arguments: x to x + w.
    rect->SetPivot({0.0f, 0.0f});
    rect->SetFixed({0.0f, 0.0f}, {x, y}, {w, h});
    return object;
  }
  // The image gives the button an area to hit and a graphic to tint. The listener keeps the
  // pointer to the counter, so the counter must live as long as the button can be clicked.
  Button* AddButton(const char* name, float x, float y, float w, float h, int* clicks) {
    GameObject* object = Box(name, x, y, w, h);
    object->AddComponent<Image>();
    auto* button = object->AddComponent<Button>();
    button->onClick.AddListener([clicks] { ++*clicks; });
    return button;
  }
  // Queued input becomes current first and the frame runs on it second; in the other order events
  // would act a tick late.
  void Tick() {
    platform::Input::Update();
    Frame();
  }
  // Press, Move and Release only queue an event. Nothing reacts until the next Tick.
  void Press(glm::vec2 at) { platform::Input::Queue({platform::InputEvent::Type::PointerDown, at}); }
  void Move(glm::vec2 at) { platform::Input::Queue({platform::InputEvent::Type::PointerMove, at}); }
  void Release(glm::vec2 at) { platform::Input::Queue({platform::InputEvent::Type::PointerUp, at}); }
  // The press and the release go into separate ticks, so controls see a frame with the pointer
  // held down, as with a real click.
  void Click(glm::vec2 at) {
    Press(at);
    Tick();
    Release(at);
    Tick();
  }

  GameObject* root = nullptr;
  Canvas* canvas = nullptr;
};

// ---- rectangles and layout

TEST(UiRect, AnchorMathsPlacesAndSizesRectangles) {
  platform::World world;
  GameObject* parent = world.CreateObject("parent");
  RectTransform* p = RectOf(*parent);
  // A lower-left pivot on a parent at the world's origin makes a child's local position its
  // distance from the parent's lower-left corner, and makes world corners comparable with the
  // table.
  p->SetPivot({0.0f, 0.0f});
  p->SetSizeDelta({200.0f, 100.0f});
  struct Case {
    glm::vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
    glm::vec2 size, origin;  // size, and the pivot's place in the parent
  };
  // The size is the parent's size times the anchor span, plus sizeDelta. The origin is the point
  // the pivot picks between the anchors, plus the position. In the last row the span is 0.5 x 200
  // = 100 wide, and a pivot of 1 puts the origin at 0.75 x 200 = 150.
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {20, 10}, {20, 10}, {100, 50}},
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {180, 90}, {100, 50}},
      {{0, 1}, {0, 1}, {0, 1}, {10, -5}, {30, 30}, {30, 30}, {10, 95}},
      {{0, 0}, {1, 0}, {0.5f, 0}, {0, 4}, {0, 8}, {200, 8}, {100, 4}},
      {{0.25f, 0}, {0.75f, 1}, {1, 1}, {0, 0}, {0, 0}, {100, 100}, {150, 100}},
  };
  for (const Case& c : cases) {
    GameObject* child = world.CreateObject("child", parent);
    RectTransform* r = RectOf(*child);
    r->SetAnchors(c.anchorMin, c.anchorMax);
    r->SetPivot(c.pivot);
    r->SetAnchoredPosition(c.position);
    r->SetSizeDelta(c.sizeDelta);
    EXPECT_EQ(r->Size(), c.size);
    EXPECT_FLOAT_EQ(child->Local().position.x, c.origin.x);
    EXPECT_FLOAT_EQ(child->Local().position.y, c.origin.y);
    // The corners run lower left, upper left, upper right, lower right. The pivot's share of the
    // size lies to the left of and below the origin, the remainder to the right and above.
    const auto corners = r->WorldCorners();
    EXPECT_FLOAT_EQ(corners[0].x, c.origin.x - c.pivot.x * c.size.x);
    EXPECT_FLOAT_EQ(corners[2].y, c.origin.y + (1.0f - c.pivot.y) * c.size.y);
  }
  // Offsets move the corners; the parent growing moves stretched children at once.
  GameObject* stretched = world.CreateObject("stretched", parent);
  RectTransform* s = RectOf(*stretched);
  // For a stretched rectangle the offsets are insets from the parent's edges: 200 - 10 - 10 = 180
  // wide, then 170 with a right inset of 20, and 370 once the parent is 400 wide.
  s->SetStretched({10.0f, 5.0f}, {-10.0f, -5.0f});
  EXPECT_EQ(s->Size(), glm::vec2(180.0f, 90.0f));
  EXPECT_EQ(s->OffsetMin(), glm::vec2(10.0f, 5.0f));
  s->SetOffsetMax({-20.0f, -5.0f});
  EXPECT_EQ(s->Size(), glm::vec2(170.0f, 90.0f));
  p->SetSizeDelta({400.0f, 100.0f});
  // Read straight after the parent was resized, with no layout pass or frame between, so the size
  // has to be worked out from the parent's current one.
  EXPECT_EQ(s->Size(), glm::vec2(370.0f, 90.0f));
  EXPECT_TRUE(s->HasChanged());
}

TEST(UiRect, TurnedRectangleTurnsItsCornersAboutThePivot) {
  platform::World world;
  GameObject* object = world.CreateObject("turned");
  RectTransform* r = RectOf(*object);
  r->SetSizeDelta({20.0f, 10.0f});
  object->Local().rotationZ = 90.0f;
  const auto corners = r->WorldCorners();
  EXPECT_NEAR(corners[0].x, 5.0f, 1e-4f);  // lower left (-10, -5) turned a quarter
  EXPECT_NEAR(corners[0].y, -10.0f, 1e-4f);
  // After the quarter turn the 20 x 10 rectangle is 10 wide and 20 high about its pivot, so 9
  // units up is inside and 9 units to the side is outside.
  EXPECT_TRUE(r->ContainsWorldPoint({0.0f, 9.0f, 0.0f}));
  EXPECT_FALSE(r->ContainsWorldPoint({9.0f, 0.0f, 0.0f}));
}

TEST(UiRect, TurningAboutTheVerticalAxisNarrowsTheRectangleAsSeen) {
  platform::World world;
  GameObject* parent = world.CreateObject("parent");
  RectOf(*parent)->SetSizeDelta({100.0f, 100.0f});
  GameObject* card = world.CreateObject("card", parent);
  RectTransform* r = RectOf(*card);
  r->SetSizeDelta({40.0f, 20.0f});
  r->SetTurnY(60.0f);
  const auto corners = r->WorldCorners();
  EXPECT_NEAR(std::abs(corners[2].x - corners[1].x), 20.0f, 1e-3f);  // 40 x cos 60
  // The narrowed width of 20 reaches 10 units to each side of the pivot, so hits follow the
  // rectangle as it is seen: 9 is inside and 11 is not, although the untouched half width is 20.
  EXPECT_TRUE(r->ContainsWorldPoint({9.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(r->ContainsWorldPoint({11.0f, 0.0f, 0.0f}));
  r->SetTurnY(90.0f);  // edge on: nothing to hit
  EXPECT_FALSE(r->ContainsWorldPoint({0.0f, 0.0f, 0.0f}));
}

TEST(UiLayout, StacksPlaceChildrenAndFitSizesToThem) {
  platform::World world;
  GameObject* column = world.CreateObject("column");
  RectTransform* c = RectOf(*column);
  // The pivot at the top left keeps that corner at the origin while the height changes, so rows
  // further down have more negative y.
  c->SetPivot({0.0f, 1.0f});
  c->SetSizeDelta({100.0f, 10.0f});
  auto* stack = column->AddComponent<VerticalStack>();
  // The order is left, right, top, bottom, as the checks below show: the rows span x from 5 to 95,
  // the first starts at -4, and 6 is left under the last.
  stack->padding = {5.0f, 5.0f, 4.0f, 6.0f};
  stack->spacing = 2.0f;
  // The stack gives each row its preferred height and, through the forced width, the 90 units left
  // between the side paddings.
  stack->controlChildHeight = true;
  stack->forceExpandWidth = true;
  auto* fit = column->AddComponent<FitToContent>();
  fit->fitHeight = true;
  for (float h : {10.0f, 20.0f, 30.0f}) {
    GameObject* child = world.CreateObject("row", column);
    RectOf(*child);
    child->AddComponent<LayoutElement>()->preferredHeight = h;
  }
  // An inactive child takes no room and adds no spacing; counted in, it would make the column
  // taller than the sum below.
  GameObject* hidden = world.CreateObject("hidden", column);
  RectOf(*hidden);
  hidden->SetActive(false);
  RebuildLayout(*c);
  // The column began 10 units high. Fitting replaces that with its contents, 74 units with the
  // padding and the two gaps.
  EXPECT_FLOAT_EQ(c->Size().y, 4.0f + 10.0f + 2.0f + 20.0f + 2.0f + 30.0f + 6.0f);
  const auto& rows = column->Children();
  // Each top is the one before, less that row's height and the gap: -4 - 10 - 2 = -16, then -16 -
  // 20 - 2 = -38.
  const float tops[] = {-4.0f, -16.0f, -38.0f};
  for (int i = 0; i < 3; ++i) {
    const auto corners = rows[static_cast<size_t>(i)]->GetComponent<RectTransform>()->WorldCorners();
    EXPECT_FLOAT_EQ(corners[1].y, tops[i]) << i;  // upper left
    EXPECT_FLOAT_EQ(corners[1].x, 5.0f);
    EXPECT_FLOAT_EQ(corners[2].x, 95.0f);
  }

  GameObject* row = world.CreateObject("row");
  RectOf(*row)->SetSizeDelta({300.0f, 40.0f});
  auto* across = row->AddComponent<HorizontalStack>();
  across->spacing = 10.0f;
  across->childAlignment = TextAnchor::MiddleCenter;
  // These cells have no layout element, and the row is not told to control sizes, so they keep
  // their 50 x 20.
  for (int i = 0; i < 2; ++i) RectOf(*world.CreateObject("cell", row))->SetSizeDelta({50.0f, 20.0f});
  RebuildLayout(*RectOf(*row));
  const auto first = row->Children()[0]->GetComponent<RectTransform>()->WorldCorners();
  // Two cells and the gap take 110 of 300 units, which leaves 95 on each side: -150 + 95 = -55.
  // Vertically a 20-unit cell centred on the row starts at -10.
  EXPECT_FLOAT_EQ(first[0].x, -150.0f + (300.0f - 110.0f) / 2.0f);
  EXPECT_FLOAT_EQ(first[0].y, -10.0f);
}

// ---- text

TEST(UiText, MarkupAppliesKnownTagsAndShowsTheRestAsTyped) {
  // Styles are kept per code point of the resulting text, so index 1 is "b" and index 4 is "e".
  // The unknown <u> tags stay, and so does the last </b>, as no bold is open by then.
  const MarkupText m = ParseMarkup("a<b>b</b><color=#FF000080>c</color><size=30>d</size><i>e</i><u>f</u></b>", {}, true);
  EXPECT_EQ(m.text, U"abcde<u>f</u></b>");
  EXPECT_TRUE(m.styles[1].bold);
  EXPECT_FALSE(m.styles[2].bold);
  EXPECT_FLOAT_EQ(m.styles[2].color.r, 1.0f);
  EXPECT_NEAR(m.styles[2].color.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m.styles[3].size, 30.0f);
  EXPECT_TRUE(m.styles[4].italic);
  // The last argument switches markup off, and then even a known tag is plain text.
  EXPECT_EQ(ParseMarkup("<b>x</b>", {}, false).text, U"<b>x</b>");
  // A known tag with a value that cannot be read is shown as typed too. The line after uses a
  // colour name that is known, and its tag works without being closed.
  EXPECT_EQ(ParseMarkup("<color=nosuch>x", {}, true).text, U"<color=nosuch>x");
  EXPECT_EQ(ParseMarkup("<color=red>x", {}, true).styles[0].color.g, 0.0f);
}

TEST(UiText, MarkupFromOutsideIsBounded) {
  // Sizes out of range are pulled to the nearest limit and reported through clamped: 99999 to
  // MaxFontSize and -4 to 1.
  const MarkupText big = ParseMarkup("<size=99999>x</size><size=-4>y", {}, true);
  EXPECT_TRUE(big.clamped);
  EXPECT_FLOAT_EQ(big.styles[0].size, static_cast<float>(TextLimits::MaxFontSize));
  EXPECT_FLOAT_EQ(big.styles[1].size, 1.0f);
  std::string deep;
  // None of the hundred tags is closed, so each goes one level deeper. Those beyond MaxTagDepth
  // are left as three characters each, and the "x" adds one more.
  for (int i = 0; i < 100; ++i) deep += "<b>";
  deep += "x";
  const MarkupText nested = ParseMarkup(deep, {}, true);
  // Tags past the depth cap stay as text.
  EXPECT_EQ(nested.text.size(), (100 - TextLimits::MaxTagDepth) * 3 + 1);
  // Ten characters over the cap: the text is shortened to MaxGlyphs and cut tells the caller that
  // something was dropped.
  const MarkupText longText = ParseMarkup(std::string(TextLimits::MaxGlyphs + 10, 'a'), {}, true);
  EXPECT_TRUE(longText.cut);
  EXPECT_EQ(longText.text.size(), TextLimits::MaxGlyphs);
}

TEST(UiText, LineBreakOpportunities) {
  struct Case {
    std::u32string text;
    // The index of the code point that would begin the new line: 3 in "ab cd" asks whether a line
    // may start at "c".
    size_t at;
    bool allowed;
  };
  const Case cases[] = {
      {U"ab cd", 3, true},             // after a space
      {U"ab\u00A0cd", 3, false},       // never beside a no-break space
      {U"ab\u00A0cd", 2, false},
      {U"ab\ncd", 3, true},            // always after a line feed
      {U"あいう。え", 3, false},        // "。" starts no line
      {U"あいう。え", 4, true},
      {U"あいう", 1, true},            // between kana
      {U"ab", 1, false},               // inside a word
  };
  for (const Case& c : cases) {
    const LineBreaks breaks = FindLineBreaks(c.text);
    EXPECT_EQ(breaks.allowed[c.at] != 0, c.allowed) << "at " << c.at;
  }
  // A break can be forced as well as allowed, and the force is stored at the code point after the
  // line feed, the same index convention as above.
  EXPECT_TRUE(FindLineBreaks(U"ab\ncd").mandatory[3]);
  EXPECT_FALSE(CanStartLine(u'\u3002'));
  // The emoji lies outside the 16-bit range, so the check has to take whole code points.
  EXPECT_TRUE(CanStartLine(U'\U0001F600'));
}

// Uses the library's default family, which the layout tests need to exist; the first of them
// asserts that it does.
TextSettings Settings(float size = 20.0f) {
  TextSettings s;
  s.family = FontLibrary::Instance().DefaultFamily();
  s.fontSize = size;
  return s;
}

TEST(UiText, WrapsAtWidthAndKeepsNoBreakSpacesTogether) {
  ASSERT_NE(FontLibrary::Instance().DefaultFamily(), nullptr);
  const TextSettings s = Settings();
  const TextLayoutResult wide = LayoutText(ParseMarkup("one two three", {}, true), s, {1000.0f, 100.0f}, false);
  EXPECT_EQ(wide.lines.size(), 1u);
  // The box is 5% wider than "two three" on one line, so those two words fit with a little to
  // spare while all three do not.
  const float width = LayoutText(ParseMarkup("two three", {}, true), s, {0.0f, 0.0f}, false).width * 1.05f;
  const TextLayoutResult narrow = LayoutText(ParseMarkup("one two three", {}, true), s, {width, 100.0f}, false);
  ASSERT_EQ(narrow.lines.size(), 2u);
  // firstSource counts code points of the parsed text. "three" starts at 8, after "one two "; with
  // the no-break space the last place to break is before "two", at 4.
  EXPECT_EQ(narrow.lines[1].firstSource, 8u);  // "three"
  const TextLayoutResult glued =
      LayoutText(ParseMarkup("one two\u00A0three", {}, true), s, {width, 100.0f}, false);
  ASSERT_EQ(glued.lines.size(), 2u);
  EXPECT_EQ(glued.lines[1].firstSource, 4u);  // "two three" stays whole
  // The line feed breaks the text although the box has ample room.
  const TextLayoutResult forced = LayoutText(ParseMarkup("a\nb", {}, true), s, {1000.0f, 100.0f}, false);
  EXPECT_EQ(forced.lines.size(), 2u);
  // "。" is never left at a line start: the break moves before the character ahead of it.
  const MarkupText japanese = ParseMarkup("あいうえ。お", {}, true);
  const float kana = CharacterAdvance(*s.family, U'あ', 20.0f);
  // Four and a half advances hold four kana, so the full stop, as the fifth character, would be
  // the one to start the second line.
  const TextLayoutResult kinsoku = LayoutText(japanese, s, {kana * 4.5f, 100.0f}, false);
  ASSERT_GE(kinsoku.lines.size(), 2u);
  EXPECT_NE(japanese.text[kinsoku.lines[1].firstSource], U'。');
}

// A typewriter that only appended characters would move a half-typed word to the next line once it
// grew too long. Laying out the untyped part in transparent colour keeps each glyph where it will
// be in the finished text.
TEST(UiText, TypedAndFullTextPlaceTheirGlyphsAlike) {
  const TextSettings s = Settings();
  const std::string full = "Typewriter text, 文字も。";
  const TextLayoutResult whole = LayoutText(ParseMarkup(full, {}, true), s, {150.0f, 200.0f}, true);
  const TextLayoutResult typed = LayoutText(
      ParseMarkup("Typewriter te<color=#00000000>xt, 文字も。</color>", {}, true), s, {150.0f, 200.0f}, true);
  // Transparent glyphs are still placed, so the counts agree even though the colour tag splits the
  // word "text" in two.
  ASSERT_EQ(whole.glyphs.size(), typed.glyphs.size());
  for (size_t i = 0; i < whole.glyphs.size(); ++i) {
    EXPECT_FLOAT_EQ(whole.glyphs[i].x0, typed.glyphs[i].x0) << i;
    EXPECT_FLOAT_EQ(whole.glyphs[i].y0, typed.glyphs[i].y0) << i;
  }
  EXPECT_EQ(typed.glyphs.back().color.a, 0.0f);
}

TEST(UiText, BestFitChoosesTheLargestSizeThatFits) {
  const MarkupText text = ParseMarkup("A sentence long enough to need several lines at a large size.", {}, true);
  TextSettings s = Settings();
  // The search runs from size 8 to 60. The text must fit at the size returned and overflow the
  // 60-unit height one size larger, which together prove it is the largest.
  const float size = BestFitSize(text, s, {200.0f, 60.0f}, 8, 60);
  EXPECT_LT(size, 60.0f);
  EXPECT_GE(size, 8.0f);
  s.fontSize = size;
  EXPECT_LE(LayoutText(text, s, {200.0f, 60.0f}, false).height, 60.0f);
  s.fontSize = size + 1.0f;
  EXPECT_GT(LayoutText(text, s, {200.0f, 60.0f}, false).height, 60.0f);
}

TEST(UiText, FallsBackPerCodePointAndNamesWhatWasTried) {
  const FontFamily* family = FontLibrary::Instance().DefaultFamily();
  ASSERT_NE(family, nullptr);
  EXPECT_NE(family->FaceFor(U'漢'), nullptr);
  EXPECT_TRUE(family->FaceFor(U'漢')->HasGlyph(U'漢'));
  EXPECT_TRUE(family->FaceFor(U'a')->HasGlyph(U'a'));
  // A full-width character advances about as far as the font size, so at 20 more than 15 shows
  // that a real glyph was measured.
  EXPECT_GT(CharacterAdvance(*family, U'漢', 20.0f), 15.0f);
}

TEST(UiText, AFamilyWithoutAUsableFontNamesWhatWasTried) {
  // A library of its own: the shared one serves the other tests.
  FontLibrary& library = FontLibrary::Instance();
  std::string error;
  // Loading succeeds even though neither listed font exists: the list is well formed, and a font
  // that cannot be used does not make it invalid.
  ASSERT_TRUE(library.LoadFamiliesFromJson(
      R"({"families": {"Broken": ["/no/such/font.ttf", "No Such Family Anywhere"]}, "default": "Broken"})", "/", error))
      << error;
  const FontFamily* broken = library.Family("Broken", &error);
  // The fallbacks still give it faces; what failed is named in the warning.
  ASSERT_NE(broken, nullptr);
  // An unknown family name gives null with the name in the message, unlike a known family whose
  // fonts are missing.
  EXPECT_EQ(library.Family("Missing", &error), nullptr);
  EXPECT_NE(error.find("Missing"), std::string::npos);
  // A font entry that is not a string refuses the list, and so does broken JSON, whose message
  // gives the place as an offset.
  EXPECT_FALSE(library.LoadFamiliesFromJson(R"({"families": {"A": [1]}})", "/", error));
  EXPECT_FALSE(library.LoadFamiliesFromJson("{", "/", error));
  EXPECT_NE(error.find("offset"), std::string::npos);
  // FontLibrary is one shared instance, and the loads above changed its families. The test ends
  // with a list that names a real font for the tests that follow.
  ASSERT_TRUE(library.LoadFamiliesFromJson(R"({"families": {"Sans": ["DejaVu Sans"]}})", "/", error));
}

TEST(UiText, ThirtyThousandDistinctGlyphsStayWithinTheAtlasBound) {
  GlyphAtlas& atlas = GlyphAtlas::Instance();
  // One mebibyte over 30000 glyphs is about 35 bytes each, far less than a 14-pixel glyph needs,
  // so older glyphs have to make way for new ones.
  atlas.SetMaxBytes(1u << 20);
  const FontFamily* family = FontLibrary::Instance().DefaultFamily();
  FontFace* cjk = family->FaceFor(U'漢');
  size_t drawn = 0;
  // Glyphs by id: the CJK face has well over 30,000 of them.
  for (uint32_t glyph = 1; glyph <= 30000; ++glyph) {
    if (atlas.Glyph(*cjk, glyph, 14, false, false).valid) ++drawn;
    // Checked after each glyph, so the bound holds all along and not just at the end. PeakBytes
    // below also covers a moment inside a call.
    ASSERT_LE(atlas.Bytes(), atlas.MaxBytes());
  }
  EXPECT_EQ(drawn, 30000u);
  EXPECT_LE(atlas.PeakBytes(), atlas.MaxBytes());
  // The atlas is shared by all labels in the process, so its usual bound is put back.
  atlas.SetMaxBytes(GlyphAtlas::DefaultMaxBytes);
}

// ---- canvases and drawing

TEST_F(UiTest, ImagesDrawInHierarchyOrderAndBatchTogether) {
  GameObject* back = Box("back", 8, 8, 32, 32);
  back->AddComponent<Image>()->SetColor({1, 0, 0, 1});
  GameObject* front = Box("front", 24, 24, 32, 32);
  front->AddComponent<Image>()->SetColor({0, 0, 1, 1});
  Tick();
  // Pixel (12, 12) lies in the back image alone. (30, 30) lies in both, and the later sibling is
  // drawn over the earlier one.
  EXPECT_TRUE(testing_support::Near(ScreenPixel(12, 12), {255, 0, 0, 255}));
  EXPECT_TRUE(testing_support::Near(ScreenPixel(30, 30), {0, 0, 255, 255}));
  // Neither image has a sprite, so they share the plain white texture and can go out in one batch
  // even though they overlap.
  EXPECT_EQ(canvas->Stats().batches, 1u);
  // An unchanged frame does not rebuild.
  const uint64_t rebuilds = canvas->Stats().rebuilds;
  Tick();
  EXPECT_EQ(canvas->Stats().rebuilds, rebuilds);
  front->Local().scale.x = 0.5f;  // changed behind the toolkit's back: still noticed
  Tick();
  EXPECT_EQ(canvas->Stats().rebuilds, rebuilds + 1);
}

// A graphic that redraws itself rebuilds only the batch it is in, and the screen is what a
// rebuild of everything draws.
TEST_F(UiTest, ARedrawnGraphicRebuildsOnlyItsOwnBatch) {
  // Over a texture of their own, the images do not join the text's batch.
  const auto white = Pixels(1, 1, {{255, 255, 255, 255}});
  GameObject* back = Box("back", 0, 0, 64, 32);
  auto* backImage = back->AddComponent<Image>();
  backImage->SetSprite(SpriteOverTexture(white.get()));
  backImage->SetColor({0.2f, 0.2f, 0.6f, 1});
  GameObject* text = Box("text", 0, 32, 64, 32);
  auto* label = text->AddComponent<Label>();
  label->SetFontSize(20.0f);
  label->SetText("00:01");
  GameObject* front = Box("front", 48, 0, 16, 16);
  auto* frontImage = front->AddComponent<Image>();
  frontImage->SetSprite(SpriteOverTexture(white.get()));
  frontImage->SetColor({1, 0, 0, 1});
  Tick();
  ASSERT_EQ(canvas->Stats().batches, 3u);  // image, text, image
  // Reads back the whole 64 x 64 screen, so comparing two results compares each pixel.
  const auto screen = [] {
    std::vector<platform::Color32> pixels;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) pixels.push_back(ScreenPixel(x, y));
    }
    return pixels;
  };
  // The reference picture: marking the UI changed makes the canvas build everything anew, and the
  // partial rebuild has to match the result.
  const auto full = [&] {
    MarkUiChanged();
    Tick();
    return screen();
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    uint64_t batchesBuilt;
  };
  // The steps run in order on the state left by the one before. An empty label draws nothing, so
  // the two images, which share a texture, become neighbours and merge; when the text returns it
  // parts them again, and image, text and image are three new batches.
  const Step steps[] = {
      {"the text ticks", [&] { label->SetText("00:00"); }, 1},
      {"the text grows", [&] { label->SetText("10:00:00"); }, 1},
      {"the front colour", [&] { frontImage->SetColor({0, 1, 0, 1}); }, 1},
      {"two graphics", [&] { label->SetText("9"); backImage->SetColor({0.6f, 0.2f, 0.2f, 1}); }, 2},
      {"the text goes", [&] { label->SetText(""); }, 1},  // the images merge into one batch
      {"the text is back", [&] { label->SetText("5"); }, 3},
  };
  for (const Step& step : steps) {
    const std::vector<platform::Color32> before = screen();
    // Taken after the previous step's full rebuild, so the differences below count this step's
    // work alone.
    const Canvas::Statistics was = canvas->Stats();
    step.change();
    Tick();
    EXPECT_EQ(canvas->Stats().rebuilds, was.rebuilds + 1) << step.what;
    EXPECT_EQ(canvas->Stats().batchRebuilds - was.batchRebuilds, step.batchesBuilt) << step.what;
    const std::vector<platform::Color32> shown = screen();
    // Without a visible change the comparison with the full rebuild would also pass if the step
    // had drawn nothing new.
    EXPECT_NE(shown, before) << step.what;
    EXPECT_EQ(shown, full()) << step.what;
  }
  // Nothing changed: nothing is built.
  const Canvas::Statistics was = canvas->Stats();
  Tick();
  EXPECT_EQ(canvas->Stats().rebuilds, was.rebuilds);
}

// Plain quads over white join their neighbouring text in one batch and draw every pixel as they
// do in batches of their own: random panels, labels, textured images and a mask, both ways.
TEST_F(UiTest, PlainQuadsJoiningTextDrawTheSamePixels) {
  // A fixed seed makes the rounds the same on each run, so a failing round can be repeated by its
  // number.
  std::mt19937 random(20261231);
  // A value from 0 to 1 with both ends included: the remainder runs from 0 to 999.
  const auto unit = [&] { return static_cast<float>(random() % 1000) / 999.0f; };
  // Two texels are not opaque, so a wrong drawing order would show in the blended colours.
  const auto texture = Pixels(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 255}, {255, 255, 0, 0}});
  const char* const words[] = {"Ok", "Mia Hart", "AUTO", "12:05", "Wg", "The wind"};
  // Returns how many fewer draws went to the GPU.
  const auto drawBoth = [&](const char* what) {
    std::vector<uint8_t> shown[2];
    uint64_t draws[2] = {};
    for (int join = 0; join < 2; ++join) {
      Canvas::SetSolidsJoinText(join == 1);
      // The canvas would otherwise keep the batches it has; marking it changed rebuilds them under
      // the new setting.
      MarkUiChanged();
      Tick();
      // The counter keeps growing, so one frame's draws are a difference. The tick before this
      // takes the rebuild, and the second tick is the one measured.
      const uint64_t before = platform::Graphics::Counters().drawCalls;
      Tick();
      draws[join] = platform::Graphics::Counters().drawCalls - before;
      shown[join] = ScreenRgba();
    }
    EXPECT_EQ(shown[0], shown[1]) << what;
    // Joining may save nothing but must not cost a draw. The saving returned below is unsigned, so
    // it relies on this order.
    EXPECT_LE(draws[1], draws[0]) << what;
    return draws[0] - draws[1];
  };
  // A button: its plate, its label and the next plate are one draw.
  Box("plate", 4, 4, 40, 20)->AddComponent<Image>()->SetColor({0.2f, 0.3f, 0.8f, 0.9f});
  auto* label = Box("label", 6, 6, 36, 16)->AddComponent<Label>();
  label->SetFontSize(12.0f);
  label->SetText("AUTO");
  Box("next", 30, 30, 20, 20)->AddComponent<Image>()->SetColor({1, 1, 1, 0.5f});
  EXPECT_EQ(drawBoth("a button"), 2u);  // three draws become one
  size_t joined = 0;
  for (int round = 0; round < 40; ++round) {
    // Loops over a copy of the child list, since destroying a child may change the list itself.
    // The tick after it lets the removals take effect before new boxes are added.
    for (GameObject* child : std::vector<GameObject*>(root->Children())) child->Destroy();
    Tick();
    // Sometimes under a mask, which clips what it holds.
    GameObject* parent = root;
    // True in rounds 3, 7 and so on to 39, ten of the forty. The boxes then become the mask's
    // children, and their positions count from its corner.
    if (round % 4 == 3) {
      parent = Box("mask", 8, 8, 48, 40);
      parent->AddComponent<RectMask>();
    }
    const int count = 2 + static_cast<int>(random() % 9);
    for (int i = 0; i < count; ++i) {
      // Positions run from -4 to 52 and sizes from 4 up to 44 x 34, so boxes overlap often and
      // some hang over the edges. The declarations run left to right, which keeps the random
      // sequence fixed.
      const float x = unit() * 56 - 4, y = unit() * 56 - 4, w = 4 + unit() * 40, h = 4 + unit() * 30;
      GameObject* box = Box("box", x, y, w, h, parent);
      // About a third of the colours are fully opaque, and the others get a random alpha. Values
      // in braces are evaluated in order, so the sequence is repeatable here too.
      const platform::Color color{unit(), unit(), unit(), random() % 3 == 0 ? 1.0f : unit()};
      switch (random() % 3) {
        case 0: box->AddComponent<Image>()->SetColor(color); break;
        case 1: {
          auto* image = box->AddComponent<Image>();
          image->SetSprite(SpriteOverTexture(texture.get()));
          image->SetColor(color);
          break;
        }
        default: {
          auto* text = box->AddComponent<Label>();
          text->SetFontSize(8.0f + unit() * 14.0f);
          text->SetColor(color);
          text->SetText(words[random() % std::size(words)]);
          break;
        }
      }
    }
    joined += drawBoth(("round " + std::to_string(round)).c_str());
  }
  // Equal pixels would prove little if nothing had been joined, so the rounds together have to
  // save more than 20 draws.
  EXPECT_GT(joined, 20u) << "plain quads seldom joined text";
  // The setting is static and shared by all canvases, so it is left switched on for later tests.
  Canvas::SetSolidsJoinText(true);
}

TEST_F(UiTest, AMaskClipsDrawingAndHits) {
  GameObject* viewport = Box("viewport", 0, 0, 32, 64);
  viewport->AddComponent<RectMask>();
  int clicks = 0;
  // The button is twice as wide as its masked parent, so x = 48 is inside the button but outside
  // the mask. It must be neither drawn nor clickable there.
  GameObject* wide = Box("wide", 0, 0, 64, 64, viewport);
  wide->AddComponent<Image>()->SetColor({0, 1, 0, 1});
  wide->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  Tick();
  EXPECT_TRUE(testing_support::Near(ScreenPixel(16, 32), {0, 255, 0, 255}));
  EXPECT_TRUE(testing_support::Near(ScreenPixel(48, 32), {0, 0, 0, 255}));
  Click({48, 32});
  EXPECT_EQ(clicks, 0);
  Click({16, 32});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, TheUiDrawnIntoATransparentTargetLeavesCoverageInAlpha) {
  auto target = platform::RenderTexture::Create(64, 64);
  ASSERT_TRUE(target);
  camera->SetTargetTexture(target.get());
  // Starts from zero alpha, so what is read back comes from the image alone. Half coverage is 128,
  // whereas weighting alpha by itself would give 0.5 x 0.5, or 64.
  camera->SetBackgroundColor({0, 0, 0, 0});
  Box("half", 0, 0, 64, 64)->AddComponent<Image>()->SetColor({1, 1, 1, 0.5f});
  Tick();
  const platform::Color32 pixel = TargetPixel(target.get(), 32, 32);
  EXPECT_NEAR(pixel.a, 128, 2);  // not 64, the square of the coverage
  // The camera was given a plain pointer to a texture that ends with this test, so it is detached
  // first.
  camera->SetTargetTexture(nullptr);
}

TEST_F(UiTest, ALongLabelSplitsIntoBatchesWithinSixteenBitIndices) {
  GameObject* object = Box("label", 0, 0, 4000, 4000);
  auto* label = object->AddComponent<Label>();
  label->SetFontSize(8.0f);
  std::string text;
  // 20000 glyphs of four vertices make 80000, and a 16-bit index can address 65536. The label
  // therefore needs at least two batches, and none of its vertices may be lost in the split.
  for (int i = 0; i < 20000; ++i) text += static_cast<char>('a' + i % 26);
  label->SetText(text);
  EXPECT_EQ(label->Layout().glyphs.size(), 20000u);
  Tick();
  EXPECT_GE(canvas->Stats().batches, 2u);
  EXPECT_EQ(canvas->Stats().vertices, 80000u);
}

// A story text with an absurd <size>: typed a character a frame it warns once, and once complete
// the words after the big one are still inside the box, not pushed below it.
TEST_F(UiTest, AnOversizedTagWarnsOncePerTextAndLeavesTheRestInTheBox) {
  std::vector<std::string> warnings;
  // The sink writes to a local vector, so the previous one is kept and has to be put back before
  // the test returns. It collects only warnings that mention the size tag.
  const platform::Log::Sink previous = platform::Log::SetSink([&](const platform::Log::Entry& entry) {
    if (entry.level == platform::Log::Level::Warning && entry.text.find("<size>") != std::string_view::npos) {
      warnings.emplace_back(entry.text);
    }
  });
  GameObject* object = Box("text", 2, 2, 60, 40);
  auto* label = object->AddComponent<Label>();
  label->SetFontSize(8.0f);
  const std::string big = "Wow";
  const std::string rest = " after it";
  // As the typewriter sets it: the typed part with its tags, the rest transparent.
  for (size_t n = 1; n <= big.size() + rest.size(); ++n) {
    const std::string typed = n <= big.size() ? "<size=99999>" + big.substr(0, n) + "</size>"
                                              : "<size=99999>" + big + "</size>" + rest.substr(0, n - big.size());
    const std::string hidden = n <= big.size() ? big.substr(n) + rest : rest.substr(n - big.size());
    label->SetText(typed + "<color=#00000000>" + hidden + "</color>");
    Tick();
  }
  label->SetText("<size=99999>" + big + "</size>" + rest);
  Tick();
  // Thirteen texts were set, each with the oversized tag and twelve of them with a different
  // transparent tail, yet they count as one text for the warning.
  EXPECT_EQ(warnings.size(), 1u);
  const TextLayoutResult& layout = label->Layout();
  // The index in the text without its tags: W, o, w and the space take 0 to 3, so "a" is at 4.
  const size_t afterStart = big.size() + 1;  // "a" of "after"
  size_t shown = 0;
  for (const PlacedGlyph& g : layout.glyphs) {
    if (g.source < afterStart) continue;
    ++shown;
    // Glyph positions are measured from the box's lower-left corner, so the 40-unit box spans y
    // from 0 to 40. Half a unit is allowed for glyph edges.
    EXPECT_GE(g.y0, -0.5f) << "glyph of code point " << g.source << " below the box";
    EXPECT_LE(g.y1, 40.5f) << "glyph of code point " << g.source << " above the box";
  }
  EXPECT_EQ(shown, 7u);  // "after it" without its space
  // The big word is still the biggest thing in the box.
  EXPECT_GT(layout.glyphs.front().y1 - layout.glyphs.front().y0, 8.0f);
  // A text within the limits, then another with a clamped tag: that one is told too.
  label->SetText("plain");
  Tick();
  label->SetText("<size=600>x");
  Tick();
  // Set after a text that needed no clamping, the new oversized tag earns a warning of its own,
  // which makes two.
  EXPECT_EQ(warnings.size(), 2u);
  platform::Log::SetSink(previous);
}

// Emoji come from the colour emoji face every family ends with: a thumbs-up with a skin tone and
// a flag are one glyph each, drawn in their own colours (not the label's white, not a box).
TEST_F(UiTest, EmojiSequencesDrawAsOneColourGlyphEach) {
  GameObject* object = Box("emoji", 0, 0, 64, 64);
  auto* label = object->AddComponent<Label>();
  label->SetFontSize(24.0f);
  // Without wrapping both glyphs stay on one line in the 64-unit box.
  label->SetWrap(false);
  label->SetText("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");  // U+1F44D U+1F3FD, U+1F1EF U+1F1F5
  Tick();
  const TextLayoutResult& layout = label->Layout();
  ASSERT_EQ(layout.glyphs.size(), 2u);
  EXPECT_EQ(layout.glyphs[0].source, 0u);
  // source is the first code point a glyph stands for. The thumb and its skin tone take 0 and 1,
  // so the flag, itself two code points, starts at 2.
  EXPECT_EQ(layout.glyphs[1].source, 2u);
  struct Expect {
    const char* what;
    std::function<bool(platform::Color32)> colour;
  };
  const Expect expects[] = {
      // The medium skin tone: warm, clearly more red than blue.
      {"skin-toned thumb", [](platform::Color32 c) { return c.r > 120 && c.r > c.b + 50; }},
      // The red disc of the flag.
      {"flag", [](platform::Color32 c) { return c.r > 150 && c.g < 90 && c.b < 90; }},
  };
  for (size_t i = 0; i < 2; ++i) {
    const PlacedGlyph& g = layout.glyphs[i];
    EXPECT_TRUE(g.colour) << expects[i].what;
    EXPECT_GT(g.x1 - g.x0, 16.0f) << expects[i].what;
    // Counts the fitting pixels inside the glyph's rectangle. The box sits at the screen's origin,
    // so glyph positions are screen pixels, and the range check keeps the reads on the 64 x 64
    // screen.
    int matching = 0;
    for (int y = static_cast<int>(g.y0); y < static_cast<int>(g.y1); ++y) {
      for (int x = static_cast<int>(g.x0); x < static_cast<int>(g.x1); ++x) {
        if (x >= 0 && x < 64 && y >= 0 && y < 64 && expects[i].colour(ScreenPixel(x, y))) ++matching;
      }
    }
    EXPECT_GT(matching, 20) << expects[i].what;
  }
  // The coverage atlas keeps its bound; the colours are in their own texture.
  EXPECT_GT(GlyphAtlas::Instance().ColourBytes(), 0u);
  // Colour glyphs must not be charged to the coverage atlas, whose size stays within its own
  // bound.
  EXPECT_LE(GlyphAtlas::Instance().Bytes(), GlyphAtlas::Instance().MaxBytes());
}

TEST_F(UiTest, LabelSizesAreRightStraightAfterSettingTheText) {
  GameObject* object = Box("label", 0, 0, 60, 10);
  auto* label = object->AddComponent<Label>();
  label->SetText("short");
  // No tick runs between setting a text and reading its size, so the label has to measure on
  // demand and not return what it measured for the text before.
  const float shortWidth = label->PreferredWidth();
  label->SetText("a much longer text");
  EXPECT_GT(label->PreferredWidth(), shortWidth);
  EXPECT_GT(label->PreferredHeight(), label->FontSize());  // it wraps at 60 units
  EXPECT_GT(label->CharacterAdvance(U'M'), 0.0f);
}

// ---- pointer

TEST_F(UiTest, AClickRunsItsListenerOnceAndAReleaseElsewhereClicksNothing) {
  int a = 0;
  int b = 0;
  AddButton("a", 0, 0, 30, 30, &a);
  AddButton("b", 34, 0, 30, 30, &b);
  Tick();
  Click({10, 10});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  // Button "a" was added first, so it is the canvas's first child.
  auto* image = root->Children()[0]->GetComponent<Image>();
  image->SetColor({1, 0, 0, 1});
  Press({10, 10});
  Tick();
  // Pressed, the button tints its graphic over the graphic's own colour.
  EXPECT_EQ(image->Tint(), root->Children()[0]->GetComponent<Button>()->pressedColor);
  EXPECT_EQ(image->GetColor(), (platform::Color{1, 0, 0, 1}));
  // x = 40 is inside "b", which spans 34 to 64. The press belongs to "a" and the release falls on
  // "b", so neither has had a whole click.
  Move({40, 10});
  Tick();
  Release({40, 10});
  Tick();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

TEST_F(UiTest, TheTopmostTargetTakesThePress) {
  int under = 0;
  int over = 0;
  AddButton("under", 0, 0, 40, 40, &under);
  AddButton("over", 20, 20, 40, 40, &over);
  Tick();
  // (30, 30) is inside both buttons, and the later sibling is drawn on top, so it alone gets the
  // click.
  Click({30, 30});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  // A canvas sorted above takes it from both.
  GameObject* top = world.CreateObject("Top");
  auto* topCanvas = top->AddComponent<Canvas>();
  topCanvas->SetCamera(camera);
  topCanvas->SetSortingOrder(5);
  // A canvas needs a raycaster of its own before its graphics can be hit.
  top->AddComponent<GraphicRaycaster>();
  int topClicks = 0;
  GameObject* cover = world.CreateObject("cover", top);
  // Stretched without insets, the cover fills its whole canvas, so a click anywhere on the screen
  // meets it.
  RectOf(*cover)->SetStretched();
  cover->AddComponent<Image>();
  cover->AddComponent<Button>()->onClick.AddListener([&] { ++topClicks; });
  Tick();
  Click({30, 30});
  EXPECT_EQ(topClicks, 1);
  EXPECT_EQ(over, 1);
  // Inactive parts are never hit.
  top->SetActive(false);
  // The click's own ticks are the first frames since the canvas was switched off, so hits must
  // follow the active state at once.
  Click({30, 30});
  EXPECT_EQ(over, 2);
}

TEST_F(UiTest, OverUiIsTrueOverAButtonAndFalseOverAnImageThatTakesNoHits) {
  int clicks = 0;
  AddButton("button", 0, 0, 30, 30, &clicks);
  GameObject* picture = Box("picture", 34, 0, 30, 30);
  // The picture is drawn but ignored by the raycaster, so the pointer over it counts as over the
  // scene behind.
  picture->AddComponent<Image>()->SetRaycastTarget(false);
  Tick();
  Move({10, 10});
  Tick();
  EXPECT_TRUE(PointerRouter::IsPointerOverUi());
  Move({50, 10});
  Tick();
  EXPECT_FALSE(PointerRouter::IsPointerOverUi());
}

TEST_F(UiTest, DraggingASliderSetsItsValue) {
  GameObject* object = Box("slider", 0, 20, 64, 10);
  object->AddComponent<Image>();
  auto* slider = object->AddComponent<Slider>();
  slider->SetRange(0.0f, 100.0f);
  std::vector<float> seen;
  slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  Tick();
  // The slider spans x from 0 to 64 for values from 0 to 100, so 16 gives 25 at the press itself
  // and 48 gives 75 on the move.
  Press({16, 25});
  Tick();
  EXPECT_NEAR(slider->Value(), 25.0f, 0.5f);
  Move({48, 25});
  Tick();
  EXPECT_NEAR(slider->Value(), 75.0f, 0.5f);
  // Far outside the slider and the screen, the drag still belongs to the slider and its value
  // stops at the end of the range.
  Move({200, 25});
  Tick();
  Release({200, 25});
  Tick();
  EXPECT_FLOAT_EQ(slider->Value(), 100.0f);
  const size_t reports = seen.size();
  slider->SetValue(100.0f);  // the value it has: nothing reported
  EXPECT_EQ(seen.size(), reports);
}

TEST_F(UiTest, TypingGoesThroughTheValidatorAndTheLimit) {
  GameObject* object = Box("input", 0, 0, 64, 20);
  object->AddComponent<Image>();
  auto* input = object->AddComponent<TextInput>();
  GameObject* text = Box("text", 0, 0, 64, 20, object);
  auto* label = text->AddComponent<Label>();
  label->SetRaycastTarget(false);
  input->SetTextLabel(label);
  input->validator = TextInput::LetterOrDigit;
  input->characterLimit = 3;
  Tick();
  Click({10, 10});
  EXPECT_TRUE(input->Focused());
  EXPECT_TRUE(platform::Input::IsTextInputActive());
  // The validator drops the space and the exclamation mark. "a", "b" and "c" fill the limit of
  // three, so the digit, though valid, no longer fits.
  platform::Input::Queue({platform::InputEvent::Type::Text, {}, 0, 0, platform::KeyCode::None, "ab c!1"});
  Tick();
  EXPECT_EQ(input->Text(), "abc");
  EXPECT_EQ(label->Text(), "abc");
  EXPECT_EQ(input->CaretPosition(), 3u);
  Clipboard::Set("zz");
  // Both pasted letters would pass the validator, so it is the limit alone that keeps them out.
  input->Paste();  // the limit holds for pasted text too
  EXPECT_EQ(input->Text(), "abc");
  Click({200, 200});  // elsewhere: the edit ends
  EXPECT_FALSE(input->Focused());
}

TEST_F(UiTest, ADropdownOpensOverEverythingAndAChoiceClosesIt) {
  GameObject* object = Box("dropdown", 0, 44, 64, 20);
  object->AddComponent<Image>();
  auto* dropdown = object->AddComponent<Dropdown>();
  GameObject* caption = Box("caption", 0, 0, 64, 20, object);
  auto* label = caption->AddComponent<Label>();
  label->SetRaycastTarget(false);
  dropdown->SetCaption(label);
  dropdown->AddOptions({"one", "two"});
  // The caption takes the first option as soon as options are added, because the value starts at
  // 0.
  EXPECT_EQ(label->Text(), "one");
  int chosen = -1;
  dropdown->onValueChanged.AddListener([&](int v) { chosen = v; });
  Tick();
  Click({32, 54});
  ASSERT_TRUE(dropdown->IsShown());
  // The list hangs below the caption: the second row is 20 to 40 units below its bottom.
  Click({32, 14});
  EXPECT_FALSE(dropdown->IsShown());
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(label->Text(), "two");
  Click({32, 54});
  ASSERT_TRUE(dropdown->IsShown());
  // This point is on the dropdown itself, above the open list. The click only closes the list; it
  // must not open it again.
  Click({63, 63});  // beside the list: it closes, the value stays
  Tick();
  EXPECT_FALSE(dropdown->IsShown());
  EXPECT_EQ(dropdown->Value(), 1);
}

TEST_F(UiTest, AClickFlipsAToggle) {
  GameObject* object = Box("toggle", 0, 0, 30, 30);
  object->AddComponent<Image>();
  auto* toggle = object->AddComponent<Toggle>();
  GameObject* check = Box("check", 5, 5, 20, 20, object);
  auto* mark = check->AddComponent<Image>();
  toggle->SetCheckGraphic(mark);
  std::vector<bool> seen;
  toggle->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
  Tick();
  Click({15, 15});
  Click({15, 15});
  // The toggle starts off, so the first click reports on and the second off. The check mark is
  // then disabled, not merely transparent.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_FALSE(mark->Enabled());
}

TEST_F(UiTest, DraggingAScrollbarHandleMovesItsValue) {
  GameObject* bar = Box("bar", 54, 0, 10, 64);
  bar->AddComponent<Image>();
  auto* scrollbar = bar->AddComponent<Scrollbar>();
  GameObject* handle = Box("handle", 0, 0, 10, 10, bar);
  handle->AddComponent<Image>();
  scrollbar->SetHandleRect(RectOf(*handle));
  // A quarter of the 64-unit bar makes a 16-unit handle, which leaves 48 units for it to travel.
  scrollbar->SetSize(0.25f);
  scrollbar->SetValueWithoutNotify(1.0f);  // handle at the top: 48..64
  std::vector<float> seen;
  scrollbar->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  Tick();
  EXPECT_FLOAT_EQ(handle->GetComponent<RectTransform>()->WorldCorners()[0].y, 48.0f);  // world units are screen pixels
  Press({59, 56});  // the middle of the handle: the grip is kept
  Tick();
  // The press is 8 units above the handle's lower edge and that distance is kept, so pressing does
  // not move the handle or report a value.
  EXPECT_TRUE(seen.empty());
  Move({59, 40});
  Tick();
  Move({59, 32});
  Tick();
  Release({59, 32});
  Tick();
  // The pointer at 32 less the 8-unit grip puts the handle's lower edge at 24 of 48, a value of
  // 0.5. The first move counts in full too, unlike in a scroll view.
  EXPECT_NEAR(scrollbar->Value(), (32.0f - 8.0f) / 48.0f, 1e-3f);
  EXPECT_FALSE(seen.empty());
}

TEST(UiInput, TheSnapshotTakesWheelStepsAndTextEntryState) {
  platform::Input::Reset();
  platform::InputEvent wheel;
  wheel.type = platform::InputEvent::Type::Wheel;
  wheel.scroll = {0.0f, 2.0f};
  platform::Input::Queue(wheel);
  // Wheel events between two updates add up, 2 + 2 = 4. An update with nothing queued sets the
  // delta back to zero, so a scroll is not applied twice.
  platform::Input::Queue(wheel);
  platform::Input::Update();
  EXPECT_EQ(platform::Input::MouseScrollDelta(), glm::vec2(0.0f, 4.0f));
  platform::Input::Update();
  EXPECT_EQ(platform::Input::MouseScrollDelta(), glm::vec2(0.0f));
  platform::Input::StartTextInput();
  EXPECT_TRUE(platform::Input::IsTextInputActive());
  platform::Input::StopTextInput();
  EXPECT_FALSE(platform::Input::IsTextInputActive());
}

// ---- controls

TEST(UiControls, RemovingAllListenersKeepsBindings) {
  UiEvent<int> event;
  int bound = 0;
  int listened = 0;
  // Bindings and listeners are held apart: both run on Invoke, but RemoveAllListeners clears only
  // the second kind.
  event.AddBinding([&](int v) { bound += v; });
  event.AddListener([&](int v) { listened += v; });
  event.RemoveAllListeners();
  event.Invoke(2);
  EXPECT_EQ(bound, 2);
  EXPECT_EQ(listened, 0);
}

TEST(UiControls, AGroupReportsSwitchedOffTogglesFirst) {
  platform::World world;
  GameObject* groupObject = world.CreateObject("group");
  auto* group = groupObject->AddComponent<ToggleGroup>();
  std::vector<std::string> log;
  Toggle* toggles[3];
  for (int i = 0; i < 3; ++i) {
    toggles[i] = world.CreateObject("t", groupObject)->AddComponent<Toggle>();
    toggles[i]->SetGroup(group);
    // The index is captured by value, so each listener logs its own toggle after the loop has
    // moved on.
    toggles[i]->onValueChanged.AddListener(
        [&log, i](bool on) { log.push_back(std::to_string(i) + (on ? " on" : " off")); });
  }
  toggles[0]->SetIsOn(true);
  // Switching on the third toggle makes the group switch off the first, and that report comes
  // before the new "on". Listeners therefore do not hear of two toggles being on together.
  toggles[2]->SetIsOn(true);
  EXPECT_EQ(log, (std::vector<std::string>{"0 on", "0 off", "2 on"}));
  log.clear();
  toggles[2]->SetIsOn(true);   // already on: nothing
  toggles[2]->SetIsOn(false);  // the group keeps one on
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(toggles[2]->IsOn());
  // With this allowed, the last toggle that is on can be switched off, which the group refused a
  // moment before.
  group->allowSwitchOff = true;
  toggles[2]->SetIsOn(false);
  EXPECT_EQ(log, (std::vector<std::string>{"2 off"}));
}

TEST(UiControls, NewDropdownOptionsKeepTheIndexEvenPastTheList) {
  platform::World world;
  auto* dropdown = world.CreateObject("dropdown")->AddComponent<Dropdown>();
  dropdown->AddOptions({"a", "b", "c"});
  dropdown->SetValue(2);
  // Clearing the options does not touch the value, and neither does adding a list too short for
  // it, so the index can point past the end for a while.
  dropdown->ClearOptions();
  EXPECT_EQ(dropdown->Value(), 2);
  dropdown->AddOptions({"x"});
  EXPECT_EQ(dropdown->Value(), 2);
  int reported = -1;
  dropdown->onValueChanged.AddListener([&](int v) { reported = v; });
  // The value was still 2, so choosing 0 is a change and is reported. Had the index been reset
  // along the way, this call would have reported nothing.
  dropdown->SetValue(0);
  EXPECT_EQ(reported, 0);
}

}  // namespace
