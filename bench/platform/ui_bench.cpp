// The UI at 1280x720 on llvmpipe: 200 widgets (100 images, 100 labels of 20 glyphs) laid out and
// drawn every frame must cost at most 1.5x the same 2,200 quads drawn directly as mesh
// renderers; the unchanged frame is reported too. Shaping, breaking and placing 10,000 fresh
// glyphs of mixed Latin and Japanese with tags is compared with hb_shape alone on the same runs.
// A frame of a large tree costs what changed in it, not the size of the tree.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/quad_field.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text_layout.h"

namespace {

using namespace quad_field;
using namespace platform::ui;

// The grid fills the 1280x720 screen: 10 columns of 128 and 10 rows of 72. A changed cell size or
// count needs the other adjusted too, or widgets leave the screen.
constexpr int Columns = 10;
constexpr int Rows = 10;
constexpr float CellWidth = 128.0f;
constexpr float CellHeight = 72.0f;
constexpr float GlyphWidth = 8.0f;
constexpr float GlyphHeight = 12.0f;

// Twenty consecutive letters, wrapping after z: cell 3 at frame 25 starts at (3 + 0 + 25) % 26 =
// 2, which is 'c'. A step of one frame changes each letter but keeps the length, so the glyph
// count of a label stays constant.
std::string Letters(int cell, int frame) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += static_cast<char>('a' + (cell + i + frame) % 26);
  return text;
}

// Centres the view on half the width and height, with half the height as orthographic size, so
// that widgets and plain quads can be placed in pixels from a corner at (0, 0).
platform::Camera* AddCamera(platform::World& world) {
  platform::GameObject* eye = world.CreateObject("camera");
  eye->Local().position = {Width / 2.0f, Height / 2.0f, -10};
  auto* camera = eye->AddComponent<platform::Camera>();
  camera->SetOrthographicSize(Height / 2.0f);
  return camera;
}

// Borrowed pointers to labels that live in the world, valid no longer than it. The index of a
// label is its cell number, which UiFrames relies on when it makes new text.
struct Widgets {
  std::vector<Label*> labels;
};

Widgets AddWidgets(platform::World& world, platform::Camera* camera) {
  platform::GameObject* root = world.CreateObject("canvas");
  root->AddComponent<Canvas>()->SetCamera(camera);
  Widgets widgets;
  for (int cell = 0; cell < Columns * Rows; ++cell) {
    // Cell 37 is column 7 of row 3, so x = 7 * 128 + 4 = 900 and y = 3 * 72 + 4 = 220.
    const float x = static_cast<float>(cell % Columns) * CellWidth + 4.0f;
    const float y = static_cast<float>(cell / Columns) * CellHeight + 4.0f;
    platform::GameObject* panel = world.CreateObject("panel", root);
    RectTransform* rect = RectOf(*panel);
    rect->SetPivot({0.0f, 0.0f});
    rect->SetFixed({0.0f, 0.0f}, {x, y}, {CellWidth - 8.0f, CellHeight - 12.0f});
    panel->AddComponent<Image>()->SetColor({0.2f, 0.3f, 0.5f, 0.8f});
    // The label is a sibling of the panel, not its child, so its position repeats x and y in
    // canvas coordinates. Being created after the panel, it comes later among the root's children.
    platform::GameObject* text = world.CreateObject("label", root);
    RectTransform* textRect = RectOf(*text);
    textRect->SetPivot({0.0f, 0.0f});
    textRect->SetFixed({0.0f, 0.0f}, {x + 4.0f, y + 20.0f}, {CellWidth - 8.0f, 20.0f});
    auto* label = text->AddComponent<Label>();
    label->SetFontSize(11.0f);
    label->SetWrap(false);
    label->SetText(Letters(cell, 0));
    widgets.labels.push_back(label);
  }
  return widgets;
}

void UiFrames(benchmark::State& state, bool relayout) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  platform::World world;
  Widgets widgets = AddWidgets(world, AddCamera(world));
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
  // One frame before the timing takes the first-time work out of the figure. Its text already uses
  // the whole alphabet (cell 0 shows a to t, cell 6 shows g to z), so the timed frames bring no
  // new letters. The draw counter is read after it for the same reason.
  world.Step(1.0 / 30.0);
  const uint64_t before = platform::Graphics::Counters().drawCalls;
  int frame = 0;
  for (auto _ : state) {
    if (relayout) {
      // Counted up before use: the labels were made with frame 0, so the first timed frame must
      // already ask for frame 1 to be a real change.
      ++frame;
      for (size_t i = 0; i < widgets.labels.size(); ++i) widgets.labels[i]->SetText(Letters(static_cast<int>(i), frame));
    }
    world.Step(1.0 / 30.0);
  }
  SetFrameCounters(state);
  state.counters["draws"] = static_cast<double>(platform::Graphics::Counters().drawCalls - before) /
                            static_cast<double>(state.iterations());
  // Read from the shared atlas, not from this world, so glyphs of other benchmarks in the same
  // process can be part of it.
  state.counters["atlas_peak_KiB"] = static_cast<double>(GlyphAtlas::Instance().PeakBytes()) / 1024.0;
}

void BM_Ui200WidgetsLaidOutEveryFrame(benchmark::State& state) { UiFrames(state, true); }
BENCHMARK(BM_Ui200WidgetsLaidOutEveryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Ui200WidgetsUnchangedFrame(benchmark::State& state) { UiFrames(state, false); }
BENCHMARK(BM_Ui200WidgetsUnchangedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the widgets' 200 rectangles and 2,000 glyph-sized quads as mesh renderers.
void BM_Direct2200Quads(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  auto texture = SpotTexture();
  platform::World world;
  AddCamera(world);
  auto quad = std::make_shared<platform::Mesh>();
  // A unit square with its corner at the origin: scaled by w and h it covers the same area as a
  // rect with pivot (0, 0) and that size.
  const glm::vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // Both triangles run the same way round, so they face the same side.
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  quad->SetVertices(vertices);
  quad->SetUVs(uvs);
  (void)quad->SetIndices(indices);
  const platform::Shader* unlit = platform::Shader::Find("Narrio/Unlit");
  int index = 0;
  auto add = [&](float x, float y, float w, float h) {
    platform::GameObject* object = world.CreateObject("quad");
    // Each quad lies 0.0001 nearer to the camera than the one before, so a cell's rectangle is
    // behind its own glyph quads. The sum stays near 0.2, far from the camera at -10.
    object->Local().position = {x, y, -0.0001f * static_cast<float>(index++)};
    object->Local().scale = {w, h, 1};
    object->AddComponent<platform::MeshFilter>()->SetSharedMesh(quad);
    // The mesh is shared by all quads, but each gets a material of its own.
    auto material = std::make_shared<platform::Material>(unlit);
    material->SetMainTexture(texture.get());
    object->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(std::move(material));
  };
  for (int cell = 0; cell < Columns * Rows; ++cell) {
    const float x = static_cast<float>(cell % Columns) * CellWidth + 4.0f;
    const float y = static_cast<float>(cell / Columns) * CellHeight + 4.0f;
    add(x, y, CellWidth - 8.0f, CellHeight - 12.0f);
    // Quads 6 wide at steps of 5.5 overlap by half a pixel. The last starts at x + 4 + 19 * 5.5 =
    // x + 108.5 and ends at x + 114.5, inside the rectangle of width 120.
    for (int g = 0; g < 20; ++g) add(x + 4.0f + static_cast<float>(g) * 5.5f, y + 22.0f, GlyphWidth - 2.0f, GlyphHeight - 3.0f);
  }
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
  for (auto _ : state) world.Step(1.0 / 30.0);
  SetFrameCounters(state);
}
BENCHMARK(BM_Direct2200Quads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of a tree of N widgets (a background image with a label in it, in rows of panels), not
// drawn to the screen: what the canvas itself does in a frame. Idle: nothing changed. One
// change: one widget moves. One text: one label's text changes length (its batch is formed
// again). The yardstick: the same frame with the canvas laying out, placing
// and walking the whole tree, as every frame did before the canvas followed changes.
struct Tree {
  // The pointers are borrowed from the world. Entry i of both lists belongs to the same row: its
  // rect and the label inside it.
  Canvas* canvas = nullptr;
  std::vector<RectTransform*> widgets;
  std::vector<Label*> labels;
};

Tree AddTree(platform::World& world, platform::Camera* camera, int count) {
  platform::GameObject* root = world.CreateObject("canvas");
  Tree tree;
  tree.canvas = root->AddComponent<Canvas>();
  tree.canvas->SetCamera(camera);
  platform::GameObject* panel = nullptr;
  // Each pass makes two widgets, an image and its label, so a count of 1,000 gives 500 rows in 10
  // panels of 50. An odd count is rounded up. The pass for i = 0 creates the first panel before
  // any row needs it.
  for (int i = 0; i < count; i += 2) {
    if (i % 100 == 0) {
      panel = world.CreateObject("panel", root);
      RectOf(*panel)->SetStretched();
    }
    platform::GameObject* row = world.CreateObject("row", panel);
    RectTransform* rect = RectOf(*row);
    rect->SetPivot({0.0f, 0.0f});
    // With i even, rows stand 60 apart in 20 columns and 70 lines, then start over after 2,800
    // widgets: i = 50 and i = 2850 both land on (300, 10). Large trees therefore overlap instead
    // of growing past the screen.
    rect->SetFixed({0.0f, 0.0f}, {static_cast<float>(i % 40) * 30.0f, static_cast<float>(i / 40 % 70) * 10.0f}, {28, 9});
    row->AddComponent<Image>()->SetColor({0.2f, 0.3f, 0.5f, 1.0f});
    platform::GameObject* text = world.CreateObject("label", row);
    // Stretched over its row, the label follows when the row is moved.
    RectOf(*text)->SetStretched();
    auto* label = text->AddComponent<Label>();
    label->SetFontSize(8.0f);
    label->SetWrap(false);
    label->SetText("r" + std::to_string(i % 1000));
    tree.widgets.push_back(rect);
    tree.labels.push_back(label);
  }
  return tree;
}

enum class TreeFrame { Idle, OneChange, OneText, Everything };

void TreeFrames(benchmark::State& state, TreeFrame kind) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  platform::World world;
  Tree tree = AddTree(world, AddCamera(world), static_cast<int>(state.range(0)));
  // These frames let the new tree settle before the mode is switched and the rebuild counter is
  // read, so building it does not count in batches_built.
  world.Step(1.0 / 30.0);
  world.Step(1.0 / 30.0);
  if (kind == TreeFrame::Everything) tree.canvas->SetIncremental(false);
  RectTransform* moved = tree.widgets[tree.widgets.size() / 2];
  Label* ticking = tree.labels[tree.labels.size() / 2];
  const glm::vec2 home = moved->AnchoredPosition();
  const uint64_t before = tree.canvas->Stats().batchRebuilds;
  int frame = 0;
  for (auto _ : state) {
    // Alternates between one pixel to the right and home, so the position differs from the last
    // frame's each time and never drifts.
    if (kind == TreeFrame::OneChange) moved->SetAnchoredPosition(home + glm::vec2(static_cast<float>(++frame % 2), 0.0f));
    // Two and three characters in turn, so the length changes on each frame.
    if (kind == TreeFrame::OneText) ticking->SetText(++frame % 2 ? "t1" : "t22");
    world.Step(1.0 / 30.0);
  }
  state.counters["widgets"] = static_cast<double>(state.range(0));
  state.counters["batches_built"] = static_cast<double>(tree.canvas->Stats().batchRebuilds - before) /
                                    static_cast<double>(state.iterations());
}

void BM_UiIdleFrame(benchmark::State& state) { TreeFrames(state, TreeFrame::Idle); }
// Two sizes ten times apart show whether the cost grows with the tree.
BENCHMARK(BM_UiIdleFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
void BM_UiOneChangeFrame(benchmark::State& state) { TreeFrames(state, TreeFrame::OneChange); }
BENCHMARK(BM_UiOneChangeFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
void BM_UiOneTextFrame(benchmark::State& state) { TreeFrames(state, TreeFrame::OneText); }
BENCHMARK(BM_UiOneTextFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
void BM_UiEverythingFrame(benchmark::State& state) { TreeFrames(state, TreeFrame::Everything); }
BENCHMARK(BM_UiEverythingFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Mixed text of about 10,000 glyphs, new on every call: words, kana and kanji, and tags.
std::string MixedText(uint32_t seed) {
  static const char* words[] = {"story", "night", "quiet", "light", "river", "window"};
  static const char* japanese[] = {"こんにちは", "世界", "物語", "夜の静けさ", "川の光", "窓"};
  std::string text;
  size_t glyphs = 0;
  // The count is an estimate: each piece adds a fixed number whatever word it picks. The largest
  // step is 7, so the loop stops between 10,000 and 10,006, while the real length differs.
  while (glyphs < 10000) {
    // A generator that wraps at 32 bits, with the upper 16 used for choosing. Seed 1 becomes
    // 1015568748, pick is 15496, and 15496 % 5 = 1 with 15496 % 6 = 4 gives the coloured fifth
    // Japanese entry. The same seed gives the same text.
    seed = seed * 1664525u + 1013904223u;
    const uint32_t pick = seed >> 16;
    switch (pick % 5) {
      case 0: text += "<b>"; text += words[pick % 6]; text += "</b> "; glyphs += 5; break;
      case 1: text += "<color=#FFCC00>"; text += japanese[pick % 6]; text += "</color>"; glyphs += 3; break;
      case 2: text += japanese[(pick >> 3) % 6]; text += "、"; glyphs += 4; break;
      case 3: text += "<size=24>"; text += words[(pick >> 3) % 6]; text += "</size> "; glyphs += 5; break;
      default: text += words[(pick >> 5) % 6]; text += std::to_string(pick % 100); text += ' '; glyphs += 7; break;
    }
  }
  return text;
}

TextSettings BenchSettings() {
  TextSettings settings;
  settings.family = FontLibrary::Instance().DefaultFamily();
  settings.fontSize = 20.0f;
  return settings;
}

void BM_TextShapeBreakLayout10000(benchmark::State& state) {
  const TextSettings settings = BenchSettings();
  // Both text benchmarks start at seed 1 and count up, so they see the same texts in the same
  // order.
  uint32_t seed = 1;
  size_t glyphs = 0;
  for (auto _ : state) {
    // Making and parsing the text is timed here, whereas the hb_shape benchmark pauses the clock
    // for it.
    const MarkupText text = ParseMarkup(MixedText(seed++), {}, true);
    const TextLayoutResult layout = LayoutText(text, settings, {600.0f, 100000.0f}, false);
    benchmark::DoNotOptimize(layout.height);
    // Counts the parsed characters without tags, not the estimate in MixedText.
    glyphs += text.text.size();
  }
  state.counters["glyphs"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextShapeBreakLayout10000)->Unit(benchmark::kMillisecond);

// The yardstick: hb_shape alone over the same runs (same faces and sizes), text already parsed.
void BM_HbShapeSameRuns10000(benchmark::State& state) {
  const TextSettings settings = BenchSettings();
  hb_buffer_t* buffer = hb_buffer_create();
  uint32_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    const MarkupText text = ParseMarkup(MixedText(seed++), {}, true);
    struct Run {
      FontFace* face;
      int px;
      size_t start;
      size_t length;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < text.text.size(); ++i) {
      FontFace* face = settings.family->FaceFor(text.text[i]);
      const int px = static_cast<int>(text.styles[i].size > 0.0f ? text.styles[i].size : settings.fontSize);
      // A run ends where the face or the pixel size changes; colour and bold alone do not split
      // it. Sizes 20, 20, 24 on one face give runs of start 0, length 2 and start 2, length 1. The
      // length starts at 0 because the line below counts the first character too.
      if (runs.empty() || runs.back().face != face || runs.back().px != px) {
        runs.push_back({face, px, i, 0});
      }
      ++runs.back().length;
    }
    state.ResumeTiming();
    for (const Run& run : runs) {
      // One buffer serves all runs. Clearing also drops the segment properties, so direction and
      // script must be set again for each run.
      hb_buffer_clear_contents(buffer);
      // The whole text is passed with the run as a range in it, which lets HarfBuzz see the
      // characters around the run as context.
      hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.text.data()),
                          static_cast<int>(text.text.size()), static_cast<unsigned>(run.start),
                          static_cast<int>(run.length));
      // Set before guessing, since the guess fills in only what is still unset.
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(run.face->ShapingFont(run.px), buffer, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    }
  }
  hb_buffer_destroy(buffer);
}
BENCHMARK(BM_HbShapeSameRuns10000)->Unit(benchmark::kMillisecond);

// The atlas under its default bound (4 MiB) filled with 30,000 distinct CJK glyphs at 16 pixels:
// it grows to the bound, then drops and refills; the peak stays at the bound.
void BM_Atlas30000CjkGlyphs(benchmark::State& state) {
  GlyphAtlas& atlas = GlyphAtlas::Instance();
  FontFace* cjk = FontLibrary::Instance().DefaultFamily()->FaceFor(U'漢');
  for (auto _ : state) {
    atlas.SetMaxBytes(GlyphAtlas::DefaultMaxBytes);
    // The numbers go in directly as glyphs of one face, without text or shaping. At one byte a
    // pixel, 30,000 squares of 16 by 16 would need 7,680,000 bytes, well above the bound of
    // 4,194,304.
    for (uint32_t glyph = 1; glyph <= 30000; ++glyph) benchmark::DoNotOptimize(atlas.Glyph(*cjk, glyph, 16, false, false));
  }
  state.counters["atlas_peak_KiB"] = static_cast<double>(atlas.PeakBytes()) / 1024.0;
  state.counters["bound_KiB"] = static_cast<double>(atlas.MaxBytes()) / 1024.0;
}
// A single pass, since a second one would start with the atlas already filled.
BENCHMARK(BM_Atlas30000CjkGlyphs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
