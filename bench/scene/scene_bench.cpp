// The scene's per-frame cost at 1280x720: 500 image nodes in 3 layers against the renderer
// drawing the same 500 quads itself (the scene should stay within 1.5x), and the cost of
// building a 500-node scene from its data (preload and create walks).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/timeline.h"
#include "platform/camera.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "scene/image_node.h"
#include "scene/scene_2d.h"

namespace {

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int QuadCount = 500;
constexpr int TextureSize = 64;

platform::Display* SharedDisplay() {
  static std::unique_ptr<platform::Display> display = [] {
    platform::Display::Options options;
    options.width = Width;
    options.height = Height;
    return platform::Display::Open(options);
  }();
  return display.get();
}

std::unique_ptr<platform::Texture2D> Spot() {
  std::vector<uint8_t> rgba(TextureSize * TextureSize * 4);
  for (int y = 0; y < TextureSize; ++y) {
    for (int x = 0; x < TextureSize; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / TextureSize - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / TextureSize - 0.5f;
      const float d = 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy);
      uint8_t* p = &rgba[static_cast<size_t>(y * TextureSize + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(d > 0.0f ? d * 255.0f : 0.0f);
    }
  }
  auto texture = platform::Texture2D::Create(TextureSize, TextureSize, platform::TextureFormat::RGBA32);
  (void)texture->LoadRawTextureData(std::as_bytes(std::span(rgba)));
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);
  (void)texture->Apply();
  return texture;
}

struct Quad {
  float x, y, size, r, g, b, a;
};

std::vector<Quad> Quads() {
  std::vector<Quad> quads;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < QuadCount; ++i) {
    Quad q{};
    q.size = 48.0f + next() * 96.0f;
    q.x = next() * (Width - q.size);
    q.y = next() * (Height - q.size);
    q.r = next();
    q.g = next();
    q.b = next();
    q.a = 0.3f + 0.6f * next();
    quads.push_back(q);
  }
  return quads;
}

class SpotLoader : public resources::AssetLoader<platform::Texture2D> {
 public:
  SpotLoader() { asset = Spot(); }
  void Load(const Paths&, std::function<void()> onComplete) override { onComplete(); }
  void Release() override {}
};

class SpotAssets : public resources::IAssetProvider {
 public:
  resources::ResourceLoader* FindLoader(std::string_view key) override { return key == "spot" ? &loader : nullptr; }
  SpotLoader loader;
};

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
      const Quad& q = quads[static_cast<size_t>(o * 10 + i)];
      auto image = std::make_shared<scene::ImageNode::Description>();
      image->id = group->id + "/" + std::to_string(i);
      image->path = "spot";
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
    scene::Canvas() = {Width, Height};
    const std::vector<scene::LayerDescription> layers = {{"back", 0.5f}, {"middle", 1.0f}, {"front", 1.0f}};
    scene2d->BuildLayers(&layers);
    scene2d->ReplaceDescriptions(&descriptions);
  }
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
  void Build() {
    CountingQueue queue;
    const engine::CommandList commands = Commands();
    scene2d->Preload(commands, queue);
    scene2d->Begin(timeline, commands, assets);
    // What each AddObject does when the chapter reaches it.
    for (const auto& d : descriptions) scene2d->AddObjectNow(d->id, d->id, assets);
  }
};

void SetFrameCounters(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SceneImages500(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  SceneRig rig;
  rig.Build();
  rig.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(rig.world);
    display->Present();
  });
  for (auto _ : state) {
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
  auto texture = Spot();
  auto quad = std::make_shared<platform::Mesh>();
  const glm::vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  quad->SetVertices(vertices);
  quad->SetUVs(uvs);
  (void)quad->SetIndices(indices);
  platform::World world;
  platform::GameObject* eye = world.CreateObject("camera");
  eye->Local().position = {Width / 2.0f, Height / 2.0f, -10};
  eye->AddComponent<platform::Camera>()->SetOrthographicSize(Height / 2.0f);
  const platform::Shader* unlit = platform::Shader::Find("Narrio/Unlit");
  int index = 0;
  for (const auto& q : Quads()) {
    platform::GameObject* object = world.CreateObject("quad");
    object->Local().position = {q.x, q.y, -0.001f * static_cast<float>(index++)};
    object->Local().scale = {q.size, q.size, 1};
    object->AddComponent<platform::MeshFilter>()->SetSharedMesh(quad);
    auto material = std::make_shared<platform::Material>(unlit);
    material->SetMainTexture(texture.get());
    material->SetMainColor({q.r, q.g, q.b, q.a});
    object->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(std::move(material));
  }
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
  for (auto _ : state) world.Step(1.0 / 30.0);
  SetFrameCounters(state);
}
BENCHMARK(BM_DirectQuads500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildScene500(benchmark::State& state) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<SceneRig>();
    state.ResumeTiming();
    rig->Build();
    state.PauseTiming();
    rig.reset();
    state.ResumeTiming();
  }
  scene::Canvas() = {};
}
BENCHMARK(BM_BuildScene500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
