// 10,000 live particles at 1280x720 (an endless emitter, 2 s lifetime, 5,000 a second, animated
// frames): simulated and drawn per frame, against the same number of quads drawn directly through
// the renderer, one object each as in the quad field (the yardstick), and in one mesh; and the
// simulation alone. Every frame's allocations are counted by a replaced operator new.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/quad_field.h"
#include "particles/bundle_data.h"
#include "particles/particle_system.h"
#include "platform/graphics.h"
#include "tests/particles/allocation_counter.h"

namespace {

using namespace quad_field;

constexpr int ParticleCount = 10000;
// Atlas() and Spread::Corner() repeat this 24 as a literal, so a new size has to be changed there
// too for the drawn areas to stay equal.
constexpr float QuadSize = 24.0f;
constexpr float FrameSeconds = 1.0f / 60.0f;

// 50 every 0.01 s for 2 s: 10,000 alive once the first have died.
const char* const Bundle = R"({"emitters": [{"id": 1, "name": "field", "infinite": true,
  "spawnFrequencyMin": 0.01, "spawnFrequencyMax": 0.01, "spawnCountMin": 50, "spawnCountMax": 50,
  "core": {"type": "box", "params": {"width": 1232, "height": 672}},
  "particleSettings": {"componentType": 1, "componentID": "spot", "durationMin": 2, "durationMax": 2,
    "componentParams": {"animationSpeedMin": 0.1, "animationSpeedMax": 0.1, "anchorX": 0.5, "anchorY": 0.5,
                        "loop": true},
    "useAlpha": true, "alphaStartMin": 0.9, "alphaStartMax": 0.9, "alphaEndMin": 0.3, "alphaEndMax": 0.3,
    "useTint": true, "tintStart": 16777215, "tintEnd": 16744576,
    "useRotation": true, "rotationSpeedMin": -0.05, "rotationSpeedMax": 0.05}}]})";

// Four frames side by side in a 256x64 picture; each drawn as a 24x24 quad.
std::string Atlas() {
  // The frame names contain spot, the Bundle's componentID, and number the frames from 0. The
  // comma goes before each frame but the first, since JSON allows none after the last.
  std::string frames;
  for (int i = 0; i < 4; ++i) {
    if (i) frames += ",";
    frames += "\"mc_spot_" + std::to_string(i) + "\": {\"frame\": {\"x\": " + std::to_string(i * 64) +
              ", \"y\": 0, \"w\": 64, \"h\": 64}, \"spriteSourceSize\": {\"x\": 0, \"y\": 0, \"w\": 24, \"h\": 24}, "
              "\"pivot\": {\"x\": 0.5, \"y\": 0.5}}";
  }
  return "{\"frames\": {" + frames + "}, \"meta\": {\"image\": \"spot.png\"}}";
}

std::unique_ptr<platform::Texture2D> AtlasTexture() {
  const std::vector<uint8_t> spot = SpotPixels();
  std::vector<uint8_t> rgba(static_cast<size_t>(256 * 64 * 4));
  // Frame f starts at column f * 64 of a 256-pixel row. For f = 2, y = 1, x = 5 the spot's pixel
  // 69 goes to pixel 389 of the atlas.
  for (int y = 0; y < 64; ++y)
    for (int f = 0; f < 4; ++f)
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 4; ++c)
          rgba[static_cast<size_t>(((y * 256) + f * 64 + x) * 4 + c)] = spot[static_cast<size_t>((y * 64 + x) * 4 + c)];
  auto texture = platform::Texture2D::Create(256, 64, platform::TextureFormat::RGBA32);
  (void)texture->LoadRawTextureData(std::as_bytes(std::span(rgba)));
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);
  (void)texture->Apply();
  return texture;
}

std::shared_ptr<const particles::BundleData> ReadBundle() {
  return std::make_shared<const particles::BundleData>(*particles::ReadBundleData(Bundle));
}
std::shared_ptr<const particles::AtlasData> ReadAtlas() {
  return std::make_shared<const particles::AtlasData>(*particles::ReadAtlasData(Atlas()));
}

// Where the yardstick's quads stand: spread over the screen like the particles.
struct Spread {
  // The fixed seed gives both quad benchmarks the same corners in the same order.
  uint32_t seed = 99;
  float Next() {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so the result stays below 1: a seed of 2^31 gives
    // 2^23 / 2^24 = 0.5.
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  }
  glm::vec2 Corner() {
    // A separate statement for x fixes the order of the two draws. At 1280x720 x lies between 24
    // and 1256 and y between 24 and 696, so a 24-unit quad that extends from this corner reaches
    // the screen's edge at most.
    const float x = 24.0f + Next() * (Width - 48.0f);
    return {x, 24.0f + Next() * (Height - 48.0f)};
  }
};

void RenderEachStep(platform::World& world, platform::Display* display) {
  // The benchmark loops call only Step, so drawing and presenting happen through this hook. It
  // holds the world by reference and the display as a bare pointer, and both must outlive its last
  // call.
  world.SetRenderHook([&world, display] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
}

void AddCamera(platform::World& world) {
  platform::GameObject* eye = world.CreateObject("camera");
  eye->Local().position = {Width / 2.0f, Height / 2.0f, -10};
  eye->AddComponent<platform::Camera>()->SetOrthographicSize(Height / 2.0f);
}

void CountAllocations(benchmark::State& state, uint64_t before) {
  // Read before the counters are touched, because adding a named counter can itself allocate. The
  // divisor is held at 1 or more so that zero iterations cannot divide by zero; 300 allocations in
  // 100 iterations give 3.
  const uint64_t after = testing_support::AllocationCount();
  state.counters["allocs_per_frame"] =
      static_cast<double>(after - before) / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_Particles10000(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  auto texture = AtlasTexture();
  platform::World world;
  AddCamera(world);
  platform::GameObject* layer = world.CreateObject("layer");
  layer->Local().position = {Width / 2.0f, Height / 2.0f, 0.0f};
  // The instance gets bare pointers to the texture and the layer. Being declared after the texture
  // and the world, it is destroyed first, while both still exist.
  particles::ParticleSystemInstance instance(1, ReadBundle(), ReadAtlas(), texture.get(), layer, 5);
  RenderEachStep(world, display);
  // Fill up to the steady 10,000 (and the pools with them) before timing.
  for (int i = 0; i < 150; ++i) {
    // The simulation moves before the world draws, so each frame shows the particles of its own
    // step.
    instance.Advance(FrameSeconds);
    world.Step(FrameSeconds);
  }
  const uint64_t before = testing_support::AllocationCount();
  for (auto _ : state) {
    instance.Advance(FrameSeconds);
    world.Step(FrameSeconds);
  }
  CountAllocations(state, before);
  state.counters["particles"] = static_cast<double>(instance.Particles().size());
  SetFrameCounters(state);
}
BENCHMARK(BM_Particles10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParticleSimulation10000(benchmark::State& state) {
  // Same emitter arguments as in BM_Particles10000 but no texture and no layer, so what is timed
  // is Advance alone.
  particles::ParticleSystemInstance instance(1, ReadBundle(), ReadAtlas(), nullptr, nullptr, 5);
  // 150 steps make 2.5 s, past the 2 s lifetime, so from here on about 83 particles are born and
  // 83 die per frame.
  for (int i = 0; i < 150; ++i) instance.Advance(FrameSeconds);
  const uint64_t before = testing_support::AllocationCount();
  for (auto _ : state) {
    instance.Advance(FrameSeconds);
    benchmark::DoNotOptimize(instance.Particles().data());
  }
  CountAllocations(state, before);
  state.counters["particles"] = static_cast<double>(instance.Particles().size());
}
BENCHMARK(BM_ParticleSimulation10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same count of 24-pixel spots, spread the same way, one mesh-renderer object each.
void BM_DirectQuads10000(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  auto texture = SpotTexture();
  platform::World world;
  AddCamera(world);
  auto quad = UnitQuad();
  // One material and one mesh serve all the objects, which differ only in their transforms. The
  // material is given a bare pointer, so texture must live as long as drawing goes on.
  auto material = std::make_shared<platform::Material>(platform::Shader::Find("Narrio/Unlit"));
  material->SetMainTexture(texture.get());
  material->SetMainColor({1.0f, 0.8f, 0.6f, 0.6f});
  Spread spread;
  for (int i = 0; i < ParticleCount; ++i) {
    platform::GameObject* object = world.CreateObject("quad");
    const glm::vec2 corner = spread.Corner();
    object->Local().position = {corner.x, corner.y, 0.0f};
    object->Local().scale = {QuadSize, QuadSize, 1};
    object->AddComponent<platform::MeshFilter>()->SetSharedMesh(quad);
    object->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(material);
  }
  RenderEachStep(world, display);
  // One untimed step keeps what is done only for the first frame out of both the times and the
  // allocation count.
  world.Step(FrameSeconds);
  const uint64_t before = testing_support::AllocationCount();
  for (auto _ : state) world.Step(FrameSeconds);
  CountAllocations(state, before);
  SetFrameCounters(state);
}
BENCHMARK(BM_DirectQuads10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same quads as one prepared mesh: the least the renderer can do for them.
void BM_OneMeshQuads10000(benchmark::State& state) {
  platform::Display* display = SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  auto texture = SpotTexture();
  platform::World world;
  AddCamera(world);
  // Declared outside the part loop so that the second mesh continues the sequence; the quads then
  // stand at the same corners as those of BM_DirectQuads10000.
  Spread spread;
  const platform::Shader* unlit = platform::Shader::Find("Narrio/Unlit");
  auto material = std::make_shared<platform::Material>(unlit);
  material->SetMainTexture(texture.get());
  material->SetMainColor({1.0f, 0.8f, 0.6f, 0.6f});
  // Two meshes of 5,000 quads: 16-bit indices.
  for (int part = 0; part < 2; ++part) {
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec2> uvs;
    std::vector<uint16_t> indices;
    for (int i = 0; i < ParticleCount / 2; ++i) {
      const glm::vec2 corner = spread.Corner();
      const float x = corner.x, y = corner.y;
      // Index of the quad's first vertex, taken before its four are added: 12 for the fourth quad.
      // The last index of a part is 19,999, and 16 bits reach 65,535.
      const auto a = static_cast<uint16_t>(vertices.size());
      vertices.insert(vertices.end(), {{x, y, 0}, {x + QuadSize, y, 0}, {x, y + QuadSize, 0}, {x + QuadSize, y + QuadSize, 0}});
      uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
      // The triangles a, a+2, a+1 and a+2, a+3, a+1 share the diagonal and wind the same way, so
      // both halves face the same side.
      indices.insert(indices.end(), {a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1),
                                     static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3),
                                     static_cast<uint16_t>(a + 1)});
    }
    auto mesh = std::make_shared<platform::Mesh>();
    mesh->SetVertices(vertices);
    mesh->SetUVs(uvs);
    (void)mesh->SetIndices(indices);
    platform::GameObject* object = world.CreateObject("quads");
    object->AddComponent<platform::MeshFilter>()->SetSharedMesh(mesh);
    object->AddComponent<platform::MeshRenderer>()->SetSharedMaterial(material);
  }
  RenderEachStep(world, display);
  world.Step(FrameSeconds);
  for (auto _ : state) world.Step(FrameSeconds);
  SetFrameCounters(state);
}
BENCHMARK(BM_OneMeshQuads10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
