// 100 text nodes of 20 glyphs drawn at 1280x720 through the scene, against the same text meshes
// drawn by the rendering layer on plain objects (the scene should stay within 1.5x), and the
// cost of one text change (a bound variable's new value, laid out again).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/quad_field.h"
#include "engine/timeline.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/ui/label.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "scene/scene_2d.h"
#include "scene/text_node.h"

namespace {

using namespace quad_field;

// The same 100 texts are timed through a Scene2D and as bare TextMesh components, both placed by
// Place and showing Words. TextRig builds the whole scene in its constructor: descriptions go in
// before Begin, and an object must be added before its variables and position can be set. In both
// frame benchmarks the drawing sits in the world's render hook, so the timed Step covers it. The
// third benchmark draws no frame and changes the variable of one node in the same rig.
constexpr int TextCount = 100;
const char* const Words = "Narrio scene text 20";  // 20 glyphs

class NoAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view) override { return nullptr; }
};

// Five columns 240 apart and rows 34 apart, by integer division: i = 99 lands in column 4 of row
// 19, at (1000, 666), still inside the canvas.
glm::vec2 Place(int i) { return {static_cast<float>(40 + (i % 5) * 240), static_cast<float>(20 + (i / 5) * 34)}; }

platform::Camera* AddCamera(platform::World& world) {
  platform::GameObject* eye = world.CreateObject("camera");
  eye->Local().position = {0, 0, -10};
  auto* camera = eye->AddComponent<platform::Camera>();
  // This is half the height of the view, so 10 world units span the screen; the direct benchmark's
  // unit is worked out from that 10.
  camera->SetOrthographicSize(5.0f);
  return camera;
}

struct TextRig {
  platform::World world;
  scene::Scene2D* scene2d = nullptr;
  NoAssets assets;
  engine::Timeline timeline;
  std::vector<scene::DescriptionPtr> descriptions;

  TextRig() {
    world.CreateObject("text factory")->AddComponent<scene::TextNode>();
    platform::Camera* camera = AddCamera(world);
    platform::GameObject* root = world.CreateObject("scene root");
    scene2d = world.CreateObject("scene")->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    scene::Canvas() = {Width, Height};
    const std::vector<scene::LayerDescription> layers = {{"front", 1.0f}};
    scene2d->BuildLayers(&layers);
    engine::CommandList adds;
    for (int i = 0; i < TextCount; ++i) {
      auto text = std::make_shared<scene::TextNode::Description>();
      text->id = "text" + std::to_string(i);
      text->text = Words;
      text->fontSize = 12;
      text->r = text->g = text->b = 1;
      text->layer = "front";
      // The rig and the change benchmark must set their values under this same name, or the text
      // is not reached.
      text->variable = "line";
      descriptions.push_back(text);
      auto add = std::make_shared<engine::AddObject>();
      add->objectID = add->descriptionID = text->id;
      adds.push_back(add);
    }
    scene2d->ReplaceDescriptions(&descriptions);
    scene2d->Begin(timeline, adds, assets);
    for (int i = 0; i < TextCount; ++i) {
      const std::string id = "text" + std::to_string(i);
      scene2d->AddObjectNow(id, id, assets);
      scene::SceneObject* object = scene2d->FindObject(id);
      object->variables["line"] = Words;
      object->root->SetVariables(object->variables);
      object->root->SetPosition(Place(i).x, Place(i).y);
    }
  }
  // The canvas size is held outside the rig and outlives it, so it is put back for the benchmarks
  // that run next.
  ~TextRig() { scene::Canvas() = {}; }
};

void BM_SceneTexts100(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  TextRig rig;
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  for (auto _ : state) {
    rig.scene2d->UpdateModule(rig.timeline, 1.0f / 30.0f);
    rig.world.Step(1.0 / 30.0);
  }
  SetFrameCounters(state);
}
BENCHMARK(BM_SceneTexts100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same meshes on plain objects at the same world places and scale.
void BM_DirectTextMeshes100(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  platform::World world;
  AddCamera(world);
  // One canvas unit of the 720-high canvas is 10 / 720 world units; texts undo that scale.
  const float unit = 10.0f / Height;
  for (int i = 0; i < TextCount; ++i) {
    platform::GameObject* object = world.CreateObject("text");
    const glm::vec2 at = Place(i);
    // Moves the origin from the canvas corner to its centre: text 0 at (40, 20) becomes (-600 /
    // 72, -340 / 72), about (-8.33, -4.72) world units.
    object->Local().position = {(at.x - Width / 2.0f) * unit, (at.y - Height / 2.0f) * unit, 0.0f};
    // With 0.1 units per mesh pixel below, one mesh pixel becomes 0.0125 world units, or 0.9 of a
    // canvas unit.
    object->Local().scale = {0.125f, 0.125f, 1.0f};
    auto* mesh = object->AddComponent<platform::ui::TextMesh>();
    mesh->SetText(Words);
    mesh->SetPixelSize(24);
    mesh->SetUnitsPerPixel(0.1f);
  }
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
  for (auto _ : state) world.Step(1.0 / 30.0);
  SetFrameCounters(state);
}
BENCHMARK(BM_DirectTextMeshes100)->Unit(benchmark::kMillisecond)->UseRealTime();

// One bound text given a new value and laid out again.
void BM_SceneTextChange(benchmark::State& state) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  TextRig rig;
  scene::SceneObject* object = rig.scene2d->FindObject("text0");
  auto* node = dynamic_cast<scene::TextNodeRuntime*>(object->root->FindNode("text0"));
  if (!node) return state.SkipWithError("no text node");
  const scene::Variables values[2] = {{{"line", "Narrio scene text 21"}}, {{"line", "Narrio scene text 22"}}};
  int k = 0;
  for (auto _ : state) {
    // The index flips before use, so the passes set 22, 21, 22 and so on: each value differs from
    // the one before it, and no pass repeats the text already there.
    node->SetVariables(values[k ^= 1]);
    benchmark::DoNotOptimize(node->Mesh()->RenderMesh());
  }
}
BENCHMARK(BM_SceneTextChange)->Unit(benchmark::kMicrosecond);

}  // namespace
