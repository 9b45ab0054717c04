// Budget: decoding a 5,000-command chapter from zlib-compressed bytes and preparing it for play
// (SetChapter, then Load of its one state through a module that schedules every line) stays well
// under 50 ms. BM_Decode and BM_Prepare split the whole of BM_LoadAndPrepare into its two shares.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/engine/five_thousand_commands.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "engine/flow_commands.h"
#include "engine/timeline.h"
#include "engine/ui_commands.h"
#include "platform/world.h"
#include "storage/binary_serializer.h"

namespace {

// Handles Text commands only, giving each an event that does nothing, so Load pays for dispatch
// and scheduling but not for assets or drawing.
class Lines final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  // The cast yields null for the WaitInput and Expression commands, and false tells the caller
  // that this module did not take them. Of the chapter's 5,000 commands, 4,000 are texts and so
  // become events.
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    auto* text = dynamic_cast<engine::Text*>(command.get());
    if (!text) return false;
    timeline.AddEvent(text->id, text->startTime, [](float) {});
    return true;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}
};

// Registration hands out the address of lines, so a Stage must stay where it was built. The
// constructor creates the Engine component before it calls the Engine's static functions.
struct Stage {
  platform::World world;
  Lines lines;
  Stage() {
    world.CreateObject("story")->AddComponent<engine::Engine>();
    engine::Engine::SetPointerInput(nullptr);
    engine::Engine::RegisterModule(&lines, false, 0);
  }
  // The destructor's body runs before the members are destroyed, so the module is unregistered
  // while both it and the world still exist.
  ~Stage() { engine::Engine::UnregisterModule(&lines); }
  void Play(std::shared_ptr<engine::Chapter> chapter) {
    engine::Engine::SetChapter(std::move(chapter), nullptr);
    engine::Engine::Load("", nullptr);
  }
};

void BM_Decode(benchmark::State& state) {
  const std::vector<std::byte> bytes = bench_chapter::FiveThousandCommands();
  for (auto _ : state) benchmark::DoNotOptimize(engine::DramaScriptLoader::LoadChapter(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Prepare(benchmark::State& state) {
  // Decoded once, ahead of the loop: Play takes the pointer by value, which copies only the
  // reference, so every iteration prepares this same chapter.
  const std::shared_ptr<engine::Chapter> chapter =
      engine::DramaScriptLoader::LoadChapter(bench_chapter::FiveThousandCommands());
  Stage stage;
  for (auto _ : state) stage.Play(chapter);
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

void BM_LoadAndPrepare(benchmark::State& state) {
  const std::vector<std::byte> bytes = bench_chapter::FiveThousandCommands();
  Stage stage;
  for (auto _ : state) stage.Play(engine::DramaScriptLoader::LoadChapter(bytes));
}
BENCHMARK(BM_LoadAndPrepare)->Unit(benchmark::kMillisecond);

}  // namespace
