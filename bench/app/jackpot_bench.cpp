// A frame of the slot machine with its reels spinning against the same view at rest, drawn.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/minigames/jackpot.h"
#include "app/minigames/minigame_registry.h"
#include "bench/common/process_cpu.h"
#include "platform/display.h"
#include "platform/game_object.h"
#include "platform/graphics.h"
#include "platform/stored_settings.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/layout_sprites.h"
#include "ui/menu/menu_kinds.h"

namespace {

// Times one world step, drawing included, of the slot machine's view. Both benchmarks run the same
// function, which builds the view from its layout, starts the game through the registry and steps
// past the fade-in; a flag then decides whether the reels are set spinning. The result callback is
// caught in a local, so the spin is answered without a backend.
const std::filesystem::path UiDir = NARRIO_UI_DATA;

void JackpotFrame(benchmark::State& state, bool spinning) {
  // Opened on the first call and shared by both benchmarks. A failed open is kept as null too, so
  // each of them is then skipped.
  static std::unique_ptr<platform::Display> display = [] {
    platform::Display::Options options;
    options.width = 1280;
    options.height = 720;
    return platform::Display::Open(options);
  }();
  if (!display) {
    state.SkipWithError("no headless GL ES 3 context");
    return;
  }
  // The registry is shared by the whole process; it is reset here and again at the end so that
  // neither benchmark sees the other's game.
  app::MinigameRegistry::Reset();
  std::string error;
  platform::ui::FontLibrary::Instance().LoadFamilies(UiDir / "fonts.json", error);
  ui::RegisterLayoutKinds();
  app::RegisterMinigameKinds();
  auto file = platform::ui::LayoutFile::Load(UiDir / "jackpot.json", error);
  platform::World world;
  ui::LayoutSprites sprites(std::make_shared<ui::BuiltInResourceProvider>(UiDir));
  platform::GameObject* root = file ? file->Instantiate(world, nullptr, sprites.Source(), error) : nullptr;
  if (!root) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto* machine = root->GetComponent<app::Jackpot>();
  platform::StoredSettings settings(std::filesystem::temp_directory_path() / "narrio-jackpot-bench.dat");
  machine->SetSettings(&settings);
  world.SetRenderHook([&] { platform::Graphics::RenderFrame(world); });
  app::Minigame::ResultCallback answer;
  app::MinigameRegistry::StartGame(
      "slot", [&](app::Minigame::ResultCallback a, std::function<void()>) { answer = std::move(a); }, [] {}, [] {});
  machine->SetAvailable(true);
  // Twenty steps of 1/30 s make about 0.67 s of game time.
  for (int i = 0; i < 20; ++i) world.Step(1.0 / 30.0);  // past the fade-in
  if (spinning) {
    machine->OnInput();
    // The answer can be given once the input has made the machine ask for a result; until then the
    // callback is empty.
    if (answer) answer(0, "");
  }
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) world.Step(1.0 / 30.0);
  // Tested after the loop, so a spin that never began or that ended during the measurement is
  // reported as an error instead of passing for a spinning frame.
  if (spinning && machine->Phase() != app::JackpotPhase::Spinning) state.SkipWithError("the reels did not spin");
  app::MinigameRegistry::Reset();
}

void BM_JackpotFrameSpinning(benchmark::State& state) { JackpotFrame(state, true); }
void BM_JackpotFrameAtRest(benchmark::State& state) { JackpotFrame(state, false); }
BENCHMARK(BM_JackpotFrameSpinning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JackpotFrameAtRest)->Unit(benchmark::kMicrosecond);

}  // namespace
