// Guards the renderer's per-frame cost on llvmpipe at 1280x720: 500 textured, alpha-blended quads
// through cameras, mesh renderers and materials must take at most 1.2x the frame time of a
// hand-written GL loop drawing the same quads with one program. Also gives the cost of an
// empty frame (clear and present).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/common/process_cpu.h"
#include "bench/common/quad_field.h"
#include "platform/camera.h"
#include "bench/common/raw_quad_baseline.h"
#include "platform/graphics.h"
#include "platform/world.h"

namespace {

using namespace quad_field;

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
  auto texture = SpotTexture();
  platform::World world;
  AddQuadObjects(world, texture.get());
  world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(world);
    display->Present();
  });
  const uint64_t before = platform::Graphics::Counters().drawCalls;
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) world.Step(1.0 / 30.0);
  SetFrameCounters(state);
  state.counters["draws"] = static_cast<double>(platform::Graphics::Counters().drawCalls - before) /
                            static_cast<double>(state.iterations());
}
BENCHMARK(BM_LayerQuads500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGlQuads500(benchmark::State& state) {
  if (!SharedDisplay()) return state.SkipWithError("no GL ES 3 context");
  const std::vector<uint8_t> pixels = SpotPixels();
  bench::RawQuadBaseline baseline(Quads(), pixels, TextureSize);
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) baseline.DrawFrame(Width, Height);
  SetFrameCounters(state);
}
BENCHMARK(BM_RawGlQuads500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
