// The memory a replay keeps: the menu's restart answered by the backend at once, replayed from
// the record (the store written, the text log emptied, the dialogs closed) and the sample story
// loaded and played again on the story screen. Resident memory after ten replays against after
// one (asked: within 10%).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/drama_session_controller.h"
#include "app/play_event_handler.h"
#include "app/story_screen.h"
#include "bench/common/quad_field.h"
#include "commands/text_log_module.h"
#include "engine/drama_data.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "platform/application.h"
#include "platform/camera.h"
#include "platform/file_io.h"
#include "platform/graphics.h"
#include "platform/stored_settings.h"
#include "platform/world.h"
#include "resources/folder_resource_provider.h"
#include "resources/resource_provider.h"
#include "storage/local_progress_store.h"
#include "tests/app/play_fakes.h"
#include "tests/common/temp_dir.h"

namespace {

// Plays a sample story, restarts it ten times through the session controller and compares the
// process's resident memory after the first and the tenth restart. Fakes stand in for the backend
// and the menu, while the story screen, engine, progress store and drawing are the real ones. The
// story and scene are read into memory once, and the chapter is parsed from those bytes at each
// play.
const std::filesystem::path SampleFolder = NARRIO_SAMPLE_DIR;
// At 1/30 s a frame this is 1.5 s of story for each play.
constexpr int FramesPerPlay = 45;

// The second number in statm is the resident size in pages, so 25600 pages of 4096 bytes give 100
// MB. If the file cannot be read, the result is 0.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_ReplayFromRecordMemory(benchmark::State& state) {
  platform::Display* display = quad_field::SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  testing_support::TempDir dir;
  platform::Application::Configure({dir / "data", dir / "cache"});
  resources::ResourceProvider::SetProvider(std::make_shared<resources::FolderResourceProvider>(SampleFolder));
  std::string why;
  const auto chapterBytes = platform::ReadInputFile(SampleFolder / "story.bytes", why);
  const auto sceneBytes = platform::ReadInputFile(SampleFolder / "scene.bytes", why);
  if (!chapterBytes || !sceneBytes) return state.SkipWithError("no sample story");
  {
    // The inner scope destroys the world, the screen and the controller before the provider and
    // the application folders, which are global, are reset below.
    platform::World world;
    platform::GameObject* eye = world.CreateObject("Main Camera");
    eye->Local().position = {0.0f, 0.0f, -10.0f};
    auto* camera = eye->AddComponent<platform::Camera>();
    std::string error;
    std::unique_ptr<app::StoryScreen> screen = app::StoryScreen::Open(world, camera, {}, error);
    if (!screen) return state.SkipWithError(error.c_str());
    std::shared_ptr<engine::Scene2DData> scene = engine::DramaScriptLoader::LoadScene2DData(*sceneBytes);
    screen->ShowScene(scene);
    world.SetRenderHook([&] {
      platform::Graphics::RenderFrame(world);
      display->Present();
    });

    auto drama = std::make_shared<engine::DramaData>();
    drama->episodes.push_back(std::make_unique<engine::DramaData::Episode>());
    drama->episodes[0]->id = "e1";
    drama->episodes[0]->chapters.push_back(std::make_unique<engine::DramaData::Chapter>());
    drama->episodes[0]->chapters[0]->id = "story";
    storage::SaveData record;
    record.episodeId = "e1";
    record.chapterId = "story";
    record.variables = storage::VariableMap{};
    record.variablesInit = storage::VariableMap{};

    play_fakes::FakeBackend backend;
    backend.products = std::vector<app::PlayProduct>{};
    play_fakes::FakeMenu menu;
    platform::StoredSettings settings(dir / "settings.dat");
    storage::LocalProgressStore store;
    store.Load("user", "en");
    // The record is in the store before the controller is set up, and the same record is what the
    // fake backend later answers a restart with.
    store.ReplaceAndSave(record);
    (void)screen->Log().Load("en/backlog");
    app::GameUIPlayScreen playScreen(screen->Controller());
    app::DramaSessionController controller(nullptr, playScreen, settings);
    // Passed to the controller as its way to start play, and also called directly for the first
    // run. Parsing a new chapter each time makes the memory of the replaced one part of what is
    // measured. The engine is told to load from the callback, once the chapter is set.
    auto play = [&] {
      engine::Engine::SetChapter(engine::DramaScriptLoader::LoadChapter(*chapterBytes),
                                 [] { engine::Engine::Load("", nullptr); });
      for (int i = 0; i < FramesPerPlay; ++i) world.Step(1.0 / 30.0);
    };
    controller.Init(drama, [] {}, play, backend, menu, store, screen->Log(), [](const auto&) {},
                    [](const std::string&, std::function<void()>) {});
    // The first play comes before the measurement, so the memory it takes is in both readings and
    // does not count as growth.
    play();
    // The order matters: the restart makes the request, and resetDone is the answer to it. The
    // controller then plays the story again, frames included, before this returns.
    auto replay = [&] {
      menu.restart();
      backend.resetDone(record);
    };
    double afterOne = 0.0, afterTen = 0.0;
    for (auto _ : state) {
      replay();
      afterOne = ResidentMegabytes();
      // Counts from 1 because one replay has already run: nine more make ten.
      for (int i = 1; i < 10; ++i) replay();
      afterTen = ResidentMegabytes();
    }
    state.counters["rss_after_1_MB"] = afterOne;
    state.counters["rss_after_10_MB"] = afterTen;
    // A reading of 100 MB after one replay and 110 MB after ten gives 1.1, the edge of the 10%
    // asked for.
    state.counters["ratio"] = afterTen / afterOne;
  }
  resources::ResourceProvider::SetProvider(nullptr);
  platform::Application::Configure({});
}
// One iteration is required: in a second one, the reading named after one replay would be taken
// after eleven.
BENCHMARK(BM_ReplayFromRecordMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
