// The 5,000-command chapter of bench/engine prepared for play by the modules the app registers:
// Content (texts, waits), General (expressions), Audio and Scene2D (which this chapter does not
// use, but which still see every command). BM_LoadAndPrepare includes the decode; both report the
// time per command. The view is a stand-in that draws nothing.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/engine/five_thousand_commands.h"
#include "commands/audio.h"
#include "commands/content.h"
#include "commands/general.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/world.h"
#include "scene/scene_2d.h"

namespace {

// Times how long a chapter takes to get ready for play once the command modules stand in a world.
// Stage builds that world once per benchmark: its constructor adds the engine, installs the view
// and adds the modules, and only then can Play hand over a chapter and load it. One benchmark
// decodes before the timed loop and plays the same chapter again and again; the other decodes
// inside the loop, so the gap between the two results is the cost of decoding.
class QuietView final : public commands::IContentView {
 public:
  void SetTextVisible(bool) override {}
  void SetText(const std::string&, const std::string&) override {}
  void SetTextBackgroundAlpha(float) override {}
  void CompleteTyping() override {}
  bool IsTypingComplete() override { return true; }
  void ShowAutoMode(bool) override {}
  void ShowReadyIcon(bool) override {}
  void ClearChoices() override {}
  void AddQuestion(const std::string&, const std::string&, std::function<void()>) override {}
  void CloseAllModals() override {}
  void ShowMessageModal(const std::string&, const std::string&, std::function<void()>) override {}
  void ShowYesNoModal(const std::string&, const std::string&, std::function<void()>, std::function<void()>) override {}
  void ShowBannerModal(std::shared_ptr<platform::Texture2D>, std::function<void()>, std::function<void()>) override {}
};

// Content gets the view as a plain pointer through a static call, so the destructor takes it back
// before the member it points to goes away.
struct Stage {
  platform::World world;
  QuietView view;
  std::unique_ptr<platform::AudioSystem> audio = platform::AudioSystem::CreateOffline(48000);
  Stage() {
    world.CreateObject("story")->AddComponent<engine::Engine>();
    engine::Engine::SetPointerInput(nullptr);
    commands::Content::SetView(&view);
    world.CreateObject("content")->AddComponent<commands::Content>();
    world.CreateObject("flow")->AddComponent<commands::General>();
    commands::Audio::Setup setup;
    setup.ambient = world.CreateObject("ambient")->AddComponent<platform::AudioSource>();
    setup.bgm = world.CreateObject("bgm")->AddComponent<platform::AudioSource>();
    setup.sfx = world.CreateObject("sfx")->AddComponent<platform::AudioSource>();
    setup.voice = world.CreateObject("voice")->AddComponent<platform::AudioSource>();
    // The mixer stays owned by `audio`; the setup carries only its address.
    setup.mixer = &audio->Mixer();
    world.CreateObject("audio")->AddComponent<commands::Audio>(setup);
    platform::GameObject* scene = world.CreateObject("Scene2D");
    scene->AddComponent<scene::Scene2D>()->SetRoot(world.CreateObject("Scene Root", scene));
  }
  ~Stage() { commands::Content::SetView(nullptr); }
  // The chapter has to be set before Load, which is not told what to load. Passing a shared_ptr
  // means a repeated Play copies a pointer, not the commands.
  void Play(std::shared_ptr<engine::Chapter> chapter) {
    engine::Engine::SetChapter(std::move(chapter), nullptr);
    engine::Engine::Load("", nullptr);
  }
};

// Has to agree with the number of commands in the chapter, since the reported time is divided by
// it.
constexpr double Commands = 5000;

void BM_PrepareWithAppModules(benchmark::State& state) {
  const std::shared_ptr<engine::Chapter> chapter =
      engine::DramaScriptLoader::LoadChapter(bench_chapter::FiveThousandCommands());
  Stage stage;
  for (auto _ : state) stage.Play(chapter);
  // The flags multiply by the iterations, divide by the elapsed time and turn the result over,
  // giving seconds per command: 10 iterations in 0.05 s are 1,000,000 commands a second, shown as
  // one microsecond.
  state.counters["per_command"] =
      benchmark::Counter(Commands, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrepareWithAppModules)->Unit(benchmark::kMillisecond);

void BM_LoadAndPrepareWithAppModules(benchmark::State& state) {
  // The encoded bytes are made once, outside the loop, so building them is not timed.
  const std::vector<std::byte> bytes = bench_chapter::FiveThousandCommands();
  Stage stage;
  for (auto _ : state) stage.Play(engine::DramaScriptLoader::LoadChapter(bytes));
  state.counters["per_command"] =
      benchmark::Counter(Commands, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadAndPrepareWithAppModules)->Unit(benchmark::kMillisecond);

}  // namespace
