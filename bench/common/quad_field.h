#pragma once

// The 1280x720 field of 500 textured, alpha-blended quads that the render benchmarks draw in
// different ways (renderer, scene, hand-written GL), so that their frame times compare.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bench/common/raw_quad_baseline.h"
#include "platform/camera.h"
#include "platform/display.h"
#include "platform/material.h"
#include "platform/mesh.h"
#include "platform/renderer.h"
#include "platform/texture.h"
#include "platform/world.h"

namespace quad_field {

inline constexpr int Width = 1280;
inline constexpr int Height = 720;
inline constexpr int QuadCount = 500;
inline constexpr int TextureSize = 64;

using Quad = bench::RawQuadBaseline::Quad;

// One offscreen display for the whole run; null without GL ES 3.
inline platform::Display* SharedDisplay() {
  static std::unique_ptr<platform::Display> display = [] {
    platform::Display::Options options;
    options.width = Width;
    options.height = Height;
    return platform::Display::Open(options);
  }();
  return display.get();
}

// A soft round spot, so that blending does real work at every pixel.
inline std::vector<uint8_t> SpotPixels() {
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

inline std::unique_ptr<platform::Texture2D> SpotTexture() {
  const std::vector<uint8_t> pixels = SpotPixels();
  auto texture = platform::Texture2D::Create(TextureSize, TextureSize, platform::TextureFormat::RGBA32);
  (void)texture->LoadRawTextureData(std::as_bytes(std::span(pixels)));
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);
  (void)texture->Apply();
  return texture;
}

// The same 500 quads every time: sizes 48..143 pixels spread over the screen.
inline std::vector<Quad> Quads() {
  std::vector<Quad> quads;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < QuadCount; ++i) {
    Quad q;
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

// The quads as objects of `world` with mesh renderers and unlit materials, seen by an
// orthographic camera over the screen; `texture` must outlive the world's frames.
// The unit square from (0, 0) to (1, 1) with uvs 0..1, which the quad objects scale.
inline std::shared_ptr<platform::Mesh> UnitQuad() {
  auto quad = std::make_shared<platform::Mesh>();
  const glm::vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  quad->SetVertices(vertices);
  quad->SetUVs(uvs);
  (void)quad->SetIndices(indices);
  return quad;
}

inline void AddQuadObjects(platform::World& world, platform::Texture2D* texture) {
  auto quad = UnitQuad();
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
    material->SetMainTexture(texture);
    material->SetMainColor({q.r, q.g, q.b, q.a});
    object->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(std::move(material));
  }
}

inline void SetFrameCounters(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace quad_field
