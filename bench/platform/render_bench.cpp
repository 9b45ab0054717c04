// Guards the renderer's per-frame cost on llvmpipe at 1280x720: 500 textured, alpha-blended quads
// through cameras, mesh renderers and materials must take at most 1.2x the frame time of a
// hand-written GL loop drawing the same quads with one program. Also gives the cost of an
// empty frame (clear and present).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/camera.h"
#include "platform/display.h"
#include "platform/gles3/raw_quad_baseline.h"
#include "platform/graphics.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/texture.h"
#include "platform/world.h"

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

// A soft round spot, so that blending does real work at every pixel.
std::vector<uint8_t> SpotPixels() {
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
  return rgba;
}

// The same 500 quads for both paths: sizes 48..143 pixels spread over the screen.
std::vector<platform::gles3::RawQuadBaseline::Quad> Quads() {
  std::vector<platform::gles3::RawQuadBaseline::Quad> quads;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < QuadCount; ++i) {
    platform::gles3::RawQuadBaseline::Quad q;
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

void SetFrameCounters(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EmptyFrame(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  platform::World world;
  platform::GameObject* eye = world.CreateObject("camera");
  eye->Local().position = {0, 0, -10};
  eye->AddComponent<platform::Camera>();
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
  for (auto _ : state) world.Step(1.0 / 30.0);
  SetFrameCounters(state);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerQuads500(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  const std::vector<uint8_t> pixels = SpotPixels();
  auto texture = platform::Texture2D::Create(TextureSize, TextureSize, platform::TextureFormat::RGBA32);
  (void)texture->LoadRawTextureData(std::as_bytes(std::span(pixels)));
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);
  (void)texture->Apply();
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
  auto* camera = eye->AddComponent<platform::Camera>();
  camera->SetOrthographicSize(Height / 2.0f);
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
  const uint64_t before = platform::Graphics::Counters().drawCalls;
  for (auto _ : state) world.Step(1.0 / 30.0);
  SetFrameCounters(state);
  state.counters["draws"] = static_cast<double>(platform::Graphics::Counters().drawCalls - before) /
                            static_cast<double>(state.iterations());
}
BENCHMARK(BM_LayerQuads500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGlQuads500(benchmark::State& state) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  const std::vector<uint8_t> pixels = SpotPixels();
  platform::gles3::RawQuadBaseline baseline(Quads(), pixels, TextureSize);
  for (auto _ : state) baseline.DrawFrame(Width, Height);
  SetFrameCounters(state);
}
BENCHMARK(BM_RawGlQuads500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
