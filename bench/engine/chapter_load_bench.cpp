// Budget: decoding a 5,000-command chapter from zlib-compressed bytes and preparing it for play
// (SetChapter, then Load of its one state through a module that schedules every line) stays well
// under 50 ms. BM_Decode and BM_Prepare split the whole of BM_LoadAndPrepare into its two shares.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "engine/flow_commands.h"
#include "engine/timeline.h"
#include "engine/ui_commands.h"
#include "platform/world.h"
#include "storage/binary_serializer.h"

namespace {

class Lines final : public engine::IModule {
 public:
  void SetActive(bool) override {}
  void Preload(const engine::CommandList&, resources::IPreloadQueue&) override {}
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider&) override {
    auto* text = dynamic_cast<engine::Text*>(command.get());
    if (!text) return false;
    timeline.AddEvent(text->id, text->startTime, [](float) {});
    return true;
  }
  void Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) override {}
  void UpdateModule(engine::Timeline&, float) override {}
};

std::vector<std::byte> ChapterBytes() {
  engine::DramaScriptLoader::RegisterRecords();
  engine::Chapter chapter;
  chapter.id = "bench";
  auto state = std::make_unique<engine::CommandState>();
  state->id = "s1";
  for (int i = 0; i < 5000; ++i) {
    const float time = static_cast<float>(i) * 0.1f;
    if (i % 10 == 9) {
      auto wait = std::make_shared<engine::WaitInput>();
      wait->startTime = time;
      state->commands.push_back(wait);
    } else if (i % 10 == 5) {
      auto expression = std::make_shared<engine::Expression>();
      expression->expression = "n = n + 1";
      expression->startTime = time;
      state->commands.push_back(expression);
    } else {
      auto text = std::make_shared<engine::Text>();
      text->speaker = "Ann";
      text->text = "Line number " + std::to_string(i) + " of the story, long enough to be a real line.";
      text->startTime = time;
      state->commands.push_back(text);
    }
  }
  chapter.states.push_back(std::move(state));
  return *storage::BinarySerializer::Serialize(chapter);  // zlib by default
}

struct Stage {
  platform::World world;
  Lines lines;
  Stage() {
    world.CreateObject("story")->AddComponent<engine::Engine>();
    engine::Engine::SetPointerInput(nullptr);
    engine::Engine::RegisterModule(&lines, false, 0);
  }
  ~Stage() { engine::Engine::UnregisterModule(&lines); }
  void Play(std::shared_ptr<engine::Chapter> chapter) {
    engine::Engine::SetChapter(std::move(chapter), nullptr);
    engine::Engine::Load("", nullptr);
  }
};

void BM_Decode(benchmark::State& state) {
  const std::vector<std::byte> bytes = ChapterBytes();
  for (auto _ : state) benchmark::DoNotOptimize(engine::DramaScriptLoader::LoadChapter(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Prepare(benchmark::State& state) {
  const std::shared_ptr<engine::Chapter> chapter = engine::DramaScriptLoader::LoadChapter(ChapterBytes());
  Stage stage;
  for (auto _ : state) stage.Play(chapter);
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

void BM_LoadAndPrepare(benchmark::State& state) {
  const std::vector<std::byte> bytes = ChapterBytes();
  Stage stage;
  for (auto _ : state) stage.Play(engine::DramaScriptLoader::LoadChapter(bytes));
}
BENCHMARK(BM_LoadAndPrepare)->Unit(benchmark::kMillisecond);

}  // namespace
