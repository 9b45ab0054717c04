// The chapter download of 200 small assets with the loading screen updating, at most 1.1x the
// provider's Download of them alone (a fresh cache each time); and a warm start, from making the
// screens to the start of play, against the loopback backend serving the tiny drama.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/app_init.h"
#include "app/app_main_controller.h"
#include "app/chapter_download.h"
#include "platform/application.h"
#include "platform/log.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "resources/digest.h"
#include "resources/web_resource_provider.h"
#include "tools/loopback_backend.h"
#include "tools/loopback_files.h"
#include "ui/built_in_resource_provider.h"
#include "ui/layout_sprites.h"
#include "ui/menu/loading_ui.h"

namespace {

namespace fs = std::filesystem;
using resources::WebResourceProvider;

// Runs servers on the loopback address inside the benchmark's own process and times the app's
// network work against them. Two benchmarks fetch the same generated files into an emptied cache,
// one through the resource provider alone and one through the app's chapter download with the
// loading screen, so that their times can be compared. They share one file server, made on first
// use. The third starts the app repeatedly over stored data until play begins. All three advance
// by stepping a world until a callback or the controller reports the end.
constexpr int Entries = 200;
// Goes together with the sizeKb of 4 given to the entries and with the total that
// BM_ProviderDownload expects: 200 files of 4 KB report 800. Change one and the others have to
// follow.
constexpr size_t EntryBytes = 4 * 1024;
const fs::path UiDir = NARRIO_SOURCE_DIR "/data/ui";

// Owns the folder of generated files, the server over it and the lists that describe them. Index i
// means the same file in both lists: names[i] is its name on disk and entries[i] holds its address
// and hash.
struct Served {
  fs::path root;
  std::unique_ptr<tools::LoopbackFiles> server;
  std::vector<resources::ResourceEntry> entries;
  std::vector<std::string> names;

  Served() {
    // The process id in the name keeps two benchmark processes running at once out of each other's
    // files.
    root = fs::temp_directory_path() / ("narrio-bench-app-" + std::to_string(::getpid()));
    fs::create_directories(root / "files");
    // A fixed seed gives the same file contents, and so the same hashes, in each run.
    std::mt19937 random(11);
    tools::LoopbackFiles::Options options;
    options.folder = root / "files";
    options.keepAliveSeconds = 5;
    options.threads = 64;
    options.record = false;
    std::vector<std::string> bodies;
    for (int i = 0; i < Entries; ++i) {
      std::string body(EntryBytes, '\0');
      for (char& c : body) c = static_cast<char>(random());
      const std::string name = "asset" + std::to_string(i) + ".bin";
      // The stream is a temporary, closed at the end of this statement, so the file is written out
      // before the server starts.
      std::ofstream(root / "files" / name, std::ios::binary) << body;
      bodies.push_back(std::move(body));
      names.push_back(name);
    }
    server = std::make_unique<tools::LoopbackFiles>(options);
    const uint16_t port = server->Start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/files/";
    // A second loop is needed because the addresses contain the port, which is known once the
    // server has started. That is why the bodies are kept: the hashes are taken from them here.
    for (int i = 0; i < Entries; ++i) {
      resources::ResourceEntry entry;
      entry.path = names[i];
      entry.hash = resources::HexOf(resources::Md5(bodies[i]));
      entry.url = base + names[i];
      entry.sizeKb = 4;
      entries.push_back(entry);
    }
  }
  ~Served() {
    // The client's idle connections are closed first, then the server stops, and the folder goes
    // last so that it outlives the server that reads from it.
    platform::WebRequest::CloseIdleConnections();
    server->Stop();
    fs::remove_all(root);
  }
};

// The function's static object is built on the first call and kept until the process exits. Both
// download benchmarks call this before their timed loops, so writing the files and starting the
// server is not measured.
Served& Server() {
  static Served served;
  return served;
}

// Tests the condition before stepping, so one that already holds costs no frame. Game time moves
// by 1/60 s a turn whatever the real time spent, and there is no time limit: the caller's
// condition has to come true for this to return.
void StepUntil(platform::World& world, const std::function<bool()>& done) {
  while (!done()) {
    world.Step(1.0 / 60.0);
    platform::WebRequest::WaitForActivity(1);
  }
}

// The yardstick: the provider's Download alone.
void BM_ProviderDownload(benchmark::State& state) {
  Served& s = Server();
  platform::World world;
  const fs::path cache = s.root / "cache";
  for (auto _ : state) {
    state.PauseTiming();
    // With the timer stopped, the cache is emptied before the provider is made over it, so the
    // files are fetched again in each iteration and the clean-up does not count.
    fs::remove_all(cache);
    auto provider = std::make_shared<WebResourceProvider>(s.entries, true, cache.string());
    bool finished = false;
    // No real total is -1, so a download that never reports a size cannot pass the check against
    // 800.
    int32_t done = -1;
    state.ResumeTiming();
    provider->Download(
        s.names,
        [&](int32_t size, int32_t, bool, bool last) {
          finished = last;
          done = size;
        },
        0);
    // The callback above holds references to this iteration's locals, so the wait for the last
    // report also keeps them alive while the callback needs them.
    StepUntil(world, [&] { return finished; });
    if (done != Entries * 4) state.SkipWithError("the download failed");
  }
}
BENCHMARK(BM_ProviderDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The app's chapter download of the same assets, its sizes and bar on the loading screen.
void BM_LoadResources(benchmark::State& state) {
  Served& s = Server();
  platform::World world;
  std::string error;
  if (!platform::ui::FontLibrary::Instance().LoadFamilies(UiDir / "fonts.json", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ui::RegisterLayoutKinds();
  auto layout = platform::ui::LayoutFile::Load(UiDir / "loading.json", error);
  ui::LayoutSprites sprites(std::make_shared<ui::BuiltInResourceProvider>(UiDir));
  // A layout that fails to load and one that fails to instantiate both end as a null pointer here,
  // with the reason in the same error text.
  platform::GameObject* loading = layout ? layout->Instantiate(world, nullptr, sprites.Source(), error) : nullptr;
  if (!loading) {
    state.SkipWithError(error.c_str());
    return;
  }
  // A step of zero seconds gives the new screen a frame before timing begins, without moving game
  // time.
  world.Step(0.0);
  const fs::path cache = s.root / "cache";
  engine::DramaData::Chapter chapter;
  chapter.assets = s.names;
  int updates = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache);
    auto provider = std::make_shared<WebResourceProvider>(s.entries, true, cache.string());
    bool finished = false;
    state.ResumeTiming();
    // The view is moved into LoadResources, so a new one is made for each iteration, inside the
    // timed part.
    app::ChapterDownloadView view;
    view.setScreenVisible = [](bool visible) { ui::menu::LoadingUI::SetScreenVisible(visible); };
    view.setDataSize = [&updates](int32_t size, int32_t total) {
      ui::menu::LoadingUI::SetDataSize(size, total);
      ++updates;
    };
    view.setProgress = [](float fraction) { ui::menu::LoadingUI::SetProgress(fraction); };
    view.showError = [&state](const std::string& text, std::function<void()>) { state.SkipWithError(text.c_str()); };
    app::LoadResources(provider, chapter, std::move(view), [&] { finished = true; });
    StepUntil(world, [&] { return finished; });
  }
  // The count runs over all iterations and is divided by their number: 600 updates in 3 iterations
  // show as 200.
  state.counters["screen_updates"] = benchmark::Counter(updates, benchmark::Counter::kAvgIterations);
  loading->Destroy();
  world.Step(0.0);
}
BENCHMARK(BM_LoadResources)->Unit(benchmark::kMillisecond)->UseRealTime();

// From making the screens to the start of play, with the settings, drama, texts and assets stored by
// an earlier start.
void BM_WarmLaunchToPlay(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("narrio-bench-launch-" + std::to_string(::getpid()));
  // Leftovers under the same process id would turn the first launch into a warm one.
  fs::remove_all(folder);
  tools::LoopbackBackend::Options options;
  options.dramaDir = NARRIO_SOURCE_DIR "/tests/data/app/tiny-drama";
  tools::LoopbackBackend server(options);
  if (server.Start() == 0) {
    state.SkipWithError(server.LastError().c_str());
    return;
  }
  // These folders are set for the whole process before the first launch, so the cold start and the
  // timed ones read and write the same stored files.
  platform::Application::Configure({folder / "data", folder / "cache"});
  fs::create_directories(folder / "data");
  std::ofstream(folder / "data" / "backend.json")
      << nlohmann::json{{"api_address", server.ApiUrl()}, {"token_address", server.TokenUrl()}}.dump();
  // An empty sink keeps the cost of log output out of the times; the previous one is put back at
  // the end.
  platform::Log::Sink previous = platform::Log::SetSink([](const platform::Log::Entry&) {});
  auto launch = [&](platform::World& world) {
    app::AppServices services("");
    auto shell = app::Init::Setup(world, nullptr, services, UiDir, {});
    // The controller may not exist yet in the first frames, so it is tested before its play count
    // is read.
    StepUntil(world, [&] { return shell->Controller() && shell->Controller()->PlayCount() > 0; });
    // The shell goes before the services and the world it was set up with. This runs inside the
    // timed loop, so taking the app down is part of the measured time.
    shell.reset();
    world.Step(0.0);
  };
  {
    platform::World world;
    launch(world);  // the cold start that stores everything
  }
  for (auto _ : state) {
    platform::World world;
    launch(world);
  }
  platform::Log::SetSink(previous);
  platform::WebRequest::CloseIdleConnections();
  server.Stop();
  fs::remove_all(folder);
}
BENCHMARK(BM_WarmLaunchToPlay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
