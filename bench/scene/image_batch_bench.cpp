// The frame of a scene of small image nodes on two textures at 1280x720: two objects, each of
// nodes/2 sprites of its own texture with their own colours, in one layer. Run with the renderer's
// batching on and off, against hand-written GL drawing the same 1,000 quads in one buffer with one
// draw per texture (the batched scene within 2.5x of it). The goal is at most 1.5 ms of
// main-thread CPU a frame for 1,000 nodes (the CPU column: Google Benchmark times the benchmark's
// own thread, which is the main thread here, so the driver's rasterizer threads do not count) and
// allocations a frame that do not grow with the number of nodes ("allocs_per_frame": every
// malloc, calloc, realloc and operator new of the process during the frames, the driver's threads
// included; the driver's own binning of the triangles takes some, as the yardstick shows).
// "draws_per_frame" counts GL draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/malloc_counter.h"
#include "bench/common/process_cpu.h"
#include "bench/common/quad_field.h"
#include "bench/common/raw_quad_baseline.h"
#include "engine/timeline.h"
#include "platform/camera.h"
#include "platform/graphics.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_loader.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "scene/image_node.h"
#include "scene/scene_2d.h"
#include "scene/transform_node.h"

namespace {

using quad_field::Height;
using quad_field::Width;

constexpr int Side = 64;

// Texture 0 is the quad field's soft spot, texture 1 a ring; RGBA, bottom row first.
std::vector<uint8_t> SheetPixels(int which) {
  if (which == 0) return quad_field::SpotPixels();
  std::vector<uint8_t> rgba(Side * Side * 4);
  for (int y = 0; y < Side; ++y) {
    for (int x = 0; x < Side; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / Side - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / Side - 0.5f;
      const float d = std::abs(std::sqrt(dx * dx + dy * dy) - 0.35f);
      uint8_t* p = &rgba[static_cast<size_t>(y * Side + x) * 4];
      p[0] = 255;
      p[1] = 220;
      p[2] = 160;
      p[3] = static_cast<uint8_t>(d < 0.12f ? (1.0f - d / 0.12f) * 255.0f : 0.0f);
    }
  }
  return rgba;
}

std::unique_ptr<platform::Texture2D> SheetTexture(int which) {
  const std::vector<uint8_t> rgba = SheetPixels(which);
  auto texture = platform::Texture2D::Create(Side, Side, platform::TextureFormat::RGBA32);
  (void)texture->LoadRawTextureData(std::as_bytes(std::span(rgba)));
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);
  (void)texture->Apply();
  return texture;
}

class SheetLoader : public resources::AssetLoader<platform::Texture2D> {
 public:
  explicit SheetLoader(int which) { asset = SheetTexture(which); }
  void Load(const Paths&, std::function<void()> onComplete) override { onComplete(); }
  void Release() override {}
};

class SheetAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view key) override {
    if (key == "sheet0") return &first;
    if (key == "sheet1") return &second;
    return nullptr;
  }
  SheetLoader first{0};
  SheetLoader second{1};
};

class NullQueue : public resources::IPreloadQueue {
 public:
  void RequestLoader(std::vector<std::string>, LoaderFactory) override {}
  void ReserveLoaders(std::type_index, int32_t) override {}
};

// Two objects of nodes/2 sprites each, 20 to 44 pixels wide, spread over the screen.
std::vector<scene::DescriptionPtr> Sheets(int nodes) {
  std::vector<scene::DescriptionPtr> objects;
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int o = 0; o < 2; ++o) {
    auto group = std::make_shared<scene::TransformNode::Description>();
    group->id = "sheet" + std::to_string(o);
    for (int i = 0; i < nodes / 2; ++i) {
      auto image = std::make_shared<scene::ImageNode::Description>();
      image->id = group->id + "/" + std::to_string(i);
      image->path = group->id;
      image->layer = "main";
      image->w = image->h = 20.0f + next() * 24.0f;
      image->x = next() * (Width - image->w);
      image->y = next() * (Height - image->h);
      image->r = next();
      image->g = next();
      image->b = next();
      image->a = 0.4f + 0.6f * next();
      group->children.push_back(image);
    }
    objects.push_back(group);
  }
  return objects;
}

struct Rig {
  platform::World world;
  scene::Scene2D* scene2d = nullptr;
  SheetAssets assets;
  engine::Timeline timeline;
  std::vector<scene::DescriptionPtr> descriptions;

  explicit Rig(int nodes) : descriptions(Sheets(nodes)) {
    world.CreateObject("factories")->AddComponent<scene::TransformNode>();
    world.CreateObject("image factory")->AddComponent<scene::ImageNode>();
    platform::GameObject* eye = world.CreateObject("camera");
    eye->Local().position = {0, 0, -1000};
    platform::Camera* camera = eye->AddComponent<platform::Camera>();
    camera->SetOrthographicSize(Height / 2.0f);
    camera->SetClipPlanes(0.1f, 2000.0f);
    platform::GameObject* root = world.CreateObject("scene root");
    scene2d = world.CreateObject("scene")->AddComponent<scene::Scene2D>();
    scene2d->SetRoot(root);
    scene2d->SetCameras(camera, nullptr, nullptr);
    scene::Canvas() = {Width, Height};
    const std::vector<scene::LayerDescription> layers = {{"main", 1.0f}};
    scene2d->BuildLayers(&layers);
    scene2d->ReplaceDescriptions(&descriptions);
    engine::CommandList commands;
    for (const auto& d : descriptions) {
      auto add = std::make_shared<engine::AddObject>();
      add->objectID = d->id;
      add->descriptionID = d->id;
      commands.push_back(add);
    }
    NullQueue queue;
    scene2d->Preload(commands, queue);
    scene2d->Begin(timeline, commands, assets);
    for (const auto& d : descriptions) scene2d->AddObjectNow(d->id, d->id, assets);
  }
  ~Rig() { scene::Canvas() = {}; }
};

void BM_ImageNodes(benchmark::State& state) {
  platform::Display* display = quad_field::SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  const bool batched = state.range(1) != 0;
  const bool wasBatching = platform::Graphics::Batching();
  platform::Graphics::SetBatching(batched);
  {
    Rig rig(static_cast<int>(state.range(0)));
    rig.world.SetRenderHook([&] {
      platform::Graphics::RenderFrame(rig.world);
      display->Present();
    });
    auto frame = [&] {
      rig.scene2d->UpdateModule(rig.timeline, 1.0f / 30.0f);
      rig.world.Step(1.0 / 30.0);
    };
    // Warm: shader variants compiled, buffers grown, textures up.
    for (int i = 0; i < 5; ++i) frame();
    const uint64_t allocations = bench::AllocationCalls();
    const uint64_t draws = platform::Graphics::Counters().drawCalls;
    const bench_cpu::ProcessCpu processCpu(state);
    for (auto _ : state) frame();
    const auto frames = static_cast<double>(state.iterations());
    if (bench::AllocationsCounted()) {
      state.counters["allocs_per_frame"] = static_cast<double>(bench::AllocationCalls() - allocations) / frames;
    }
    state.counters["draws_per_frame"] = static_cast<double>(platform::Graphics::Counters().drawCalls - draws) / frames;
  }
  platform::Graphics::SetBatching(wasBatching);
}
BENCHMARK(BM_ImageNodes)
    ->ArgNames({"nodes", "batched"})
    ->ArgsProduct({{10, 100, 1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The yardstick: the same 1,000 quads drawn by hand-written GL in one buffer, one draw per
// texture, the colour per vertex; what batching could at best come to.
void BM_RawGlBatchedQuads1000(benchmark::State& state) {
  if (!quad_field::SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  std::vector<bench::RawQuadBaseline::Quad> quads;
  const std::vector<scene::DescriptionPtr> sheets = Sheets(1000);
  for (size_t o = 0; o < sheets.size(); ++o) {
    const auto& group = static_cast<const scene::TransformNode::Description&>(*sheets[o]);
    for (const auto& child : group.children) {
      const auto& image = static_cast<const scene::ImageNode::Description&>(*child);
      quads.push_back({image.x, image.y, image.w, image.r, image.g, image.b, image.a, static_cast<int>(o)});
    }
  }
  bench::RawQuadBaseline baseline(std::move(quads), {SheetPixels(0), SheetPixels(1)}, Side);
  for (int i = 0; i < 5; ++i) baseline.DrawFrame(Width, Height);
  const uint64_t allocations = bench::AllocationCalls();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) baseline.DrawFrame(Width, Height);
  if (bench::AllocationsCounted()) {
    state.counters["allocs_per_frame"] =
        static_cast<double>(bench::AllocationCalls() - allocations) / static_cast<double>(state.iterations());
  }
}
BENCHMARK(BM_RawGlBatchedQuads1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
