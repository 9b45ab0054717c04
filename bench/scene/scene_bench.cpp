// The scene's per-frame cost at 1280x720: 500 image nodes in 3 layers against the renderer
// drawing the same 500 quads itself (the scene should stay within 1.5x), and the cost of
// building a 500-node scene from its data (preload and create walks).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/process_cpu.h"
#include "bench/common/quad_field.h"
#include "bench/common/spot_assets.h"
#include "engine/timeline.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "scene/image_node.h"
#include "scene/scene_2d.h"

namespace {

using namespace quad_field;


// Times frames of 500 images drawn through a Scene2D, frames of plain quad objects without a
// scene, and the building of the scene from its descriptions. SceneRig's constructor prepares the
// world, camera, layers and descriptions; Build() then runs Preload, Begin and AddObjectNow in
// that order. The queue given to Preload counts loader requests and never calls their factories;
// the assets come from the rig's SpotAssets. Drawing is installed as the world's render hook, so
// the timed loops only step the world.
class CountingQueue : public resources::IPreloadQueue {
 public:
  void RequestLoader(std::vector<std::string>, LoaderFactory) override { ++requests; }
  void ReserveLoaders(std::type_index, int32_t) override {}
  int requests = 0;
};

// 500 images in 3 layers: 50 objects of 10 images each, objects spread over the layers.
std::vector<scene::DescriptionPtr> SceneDescriptions() {
  std::vector<scene::DescriptionPtr> objects;
  const char* layers[] = {"back", "middle", "front"};
  const std::vector<Quad> quads = Quads();
  for (int o = 0; o < QuadCount / 10; ++o) {
    auto group = std::make_shared<scene::TransformNode::Description>();
    group->id = "object" + std::to_string(o);
    for (int i = 0; i < 10; ++i) {
      // Objects take consecutive tens of the quad list: image 3 of object 12 is quad 123.
      const Quad& q = quads[static_cast<size_t>(o * 10 + i)];
      auto image = std::make_shared<scene::ImageNode::Description>();
      image->id = group->id + "/" + std::to_string(i);
      image->path = "spot";
      // All ten images of an object share its layer. With 50 objects the layers get 17, 17 and 16
      // of them, or 170, 170 and 160 images.
      image->layer = layers[o % 3];
      image->x = q.x;
      image->y = q.y;
      image->w = image->h = q.size;
      image->r = q.r;
      image->g = q.g;
      image->b = q.b;
      image->a = q.a;
      group->children.push_back(image);
    }
    objects.push_back(group);
  }
  return objects;
}

// scene2d and camera are plain pointers to components made through world, and the rig does not
// delete them.
struct SceneRig {
  platform::World world;
  scene::Scene2D* scene2d = nullptr;
  platform::Camera* camera = nullptr;
  SpotAssets assets;
  engine::Timeline timeline;
  std::vector<scene::DescriptionPtr> descriptions = SceneDescriptions();

  SceneRig() {
    world.CreateObject("factories")->AddComponent<scene::TransformNode>();
    world.CreateObject("image factory")->AddComponent<scene::ImageNode>();
    platform::GameObject* eye = world.CreateObject("camera");
    eye->Local().position = {0, 0, -1000};
    camera = eye->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(Height / 2.0f);
    camera->SetClipPlanes(0.1f, 2000.0f);
    platform::GameObject* root = world.CreateObject("scene root");
    scene2d = world.CreateObject("scene")->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    // This is state outside the rig, and the rig has no destructor to restore it, so a benchmark
    // that makes a rig has to clear it when done.
    scene::Canvas() = {Width, Height};
    // The names must match those SceneDescriptions() assigns to the images.
    const std::vector<scene::LayerDescription> layers = {{"back", 0.5f}, {"middle", 1.0f}, {"front", 1.0f}};
    scene2d->BuildLayers(&layers);
    scene2d->ReplaceDescriptions(&descriptions);
  }
  // Each object gets the id of its own description, so the 50 commands pair up with the
  // descriptions one to one and in the same order.
  engine::CommandList Commands() const {
    engine::CommandList commands;
    for (const auto& d : descriptions) {
      auto add = std::make_shared<engine::AddObject>();
      add->objectID = d->id;
      add->descriptionID = d->id;
      commands.push_back(add);
    }
    return commands;
  }
  // Making the command list is part of this call, so BM_BuildScene500 times it along with the
  // scene's own work.
  void Build() {
    CountingQueue queue;
    const engine::CommandList commands = Commands();
    scene2d->Preload(commands, queue);
    scene2d->Begin(timeline, commands, assets);
    // What each AddObject does when the chapter reaches it.
    for (const auto& d : descriptions) scene2d->AddObjectNow(d->id, d->id, assets);
  }
};

void BM_SceneImages500(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  SceneRig rig;
  rig.Build();
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    // The scene is updated before the world steps, so the frame shows this update. The fixed 1/30
    // second advances the scene equally each iteration, however long the frame really took.
    rig.scene2d->UpdateModule(rig.timeline, 1.0f / 30.0f);
    rig.world.Step(1.0 / 30.0);
  }
  SetFrameCounters(state);
  scene::Canvas() = {};
}
BENCHMARK(BM_SceneImages500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectQuads500(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  // Declared before the world so that it is destroyed after it: the quad objects are given only a
  // bare pointer to the texture.
  auto texture = SpotTexture();
  platform::World world;
  AddQuadObjects(world, texture.get());
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
  const bench_cpu::ProcessCpu processCpu(state);
  // No scene update runs here, which leaves the world's step and the rendering as the base to
  // compare BM_SceneImages500 with.
  for (auto _ : state) world.Step(1.0 / 30.0);
  SetFrameCounters(state);
}
BENCHMARK(BM_DirectQuads500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildScene500(benchmark::State& state) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs a new rig, because a second Build() on the same one would add the same
    // ids again. Its construction and destruction happen with the clock stopped, so only Build()
    // is timed.
    auto rig = std::make_unique<SceneRig>();
    state.ResumeTiming();
    rig->Build();
    state.PauseTiming();
    rig.reset();
    // The clock has to be running again before the iteration ends, since the next one begins by
    // pausing it.
    state.ResumeTiming();
  }
  scene::Canvas() = {};
}
BENCHMARK(BM_BuildScene500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
