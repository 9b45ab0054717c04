// The season page against building its tiles through the UI layer alone, and a menu frame with
// two countdowns running against the same frame with them stopped, each frame drawn on an
// offscreen display.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/process_cpu.h"
#include "bench/common/quad_field.h"
#include "platform/graphics.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/layout_sprites.h"
#include "ui/menu/countdown_label_ui.h"
#include "ui/menu/menu_ui.h"
#include "ui/menu/view_parts.h"

namespace {

using platform::GameObject;
using namespace ui::menu;

// Two pairs of benchmarks share the Menu fixture, which loads the menu layout into a world of its
// own and runs one frame before anything is timed. In the first pair, SetSeasons is set against 50
// tiles built by hand from the same page's item description, and both passes end with a layout
// rebuild and a world step. In the second pair, MenuFrame drives the world with a clock it
// controls and draws from a render hook, once with the timers running and once with them at zero.
// The setup stays outside the timed loops.
const std::filesystem::path DataDir = NARRIO_UI_DATA;

// The world is declared first, so it exists before the constructor body fills it and is destroyed
// last, after the layout file and the sprites. The camera, root and menu pointers only refer to
// objects living in that world. Google Benchmark may call a benchmark function several times, and
// each call builds this fixture anew.
struct Menu {
  Menu() {
    std::string error;
    platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error);
    // The layout kinds are registered before the file is loaded and instantiated, as the MenuUI
    // fetched below has to come out of that layout.
    ui::RegisterLayoutKinds();
    file = platform::ui::LayoutFile::Load(DataDir / "menu.json", error);
    GameObject* eye = world.CreateObject("Camera");
    eye->Local().position = {0.0f, 0.0f, -10.0f};
    camera = eye->AddComponent<platform::Camera>();
    root = file->Instantiate(world, nullptr, sprites.Source(), error);
    root->GetComponent<platform::ui::Canvas>()->SetCamera(camera);
    menu = root->GetComponent<MenuUI>();
    world.Step(1.0 / 30.0);
  }
  platform::World world;
  ui::LayoutSprites sprites{std::make_shared<ui::BuiltInResourceProvider>(DataDir)};
  std::unique_ptr<platform::ui::LayoutFile> file;
  platform::Camera* camera = nullptr;
  GameObject* root = nullptr;
  MenuUI* menu = nullptr;
};

// Entries are numbered from zero: Seasons(50) runs from "s0", "Season 0" to "s49", "Season 49",
// each with a null third field and an action that does nothing. For n of 0 the list is empty.
std::vector<SeasonEntry> Seasons(int n) {
  std::vector<SeasonEntry> seasons;
  for (int i = 0; i < n; ++i) seasons.push_back({"s" + std::to_string(i), "Season " + std::to_string(i), nullptr, [] {}});
  return seasons;
}

void BM_SetSeasons50(benchmark::State& state) {
  Menu m;
  m.menu->ShowSeasons(true);
  const std::vector<SeasonEntry> seasons = Seasons(50);
  // Taken once before the loop, so this relies on SetSeasons refilling the same content object
  // rather than replacing it.
  auto* content = platform::ui::RectOf(*m.menu->Seasons()->Scroll()->Content()->Owner());
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    m.menu->SetSeasons(seasons);
    platform::ui::RebuildLayout(*content);
    m.world.Step(1.0 / 30.0);  // the old tiles go at the end of the frame
  }
}
BENCHMARK(BM_SetSeasons50)->Unit(benchmark::kMillisecond);

// The same tiles straight from the layout file, titled, under the same content, laid out.
void BM_InstantiateTileTemplate50(benchmark::State& state) {
  Menu m;
  m.menu->ShowSeasons(true);
  GameObject* content = m.menu->Seasons()->Scroll()->Content()->Owner();
  // SetSeasons is not called in this case, so the scroll's object is switched on by hand before
  // tiles are put under it.
  SetActive(m.menu->Seasons()->Scroll()->Owner(), true);
  const nlohmann::json* page = m.file->FindNode("Menu/Pages/Seasons");
  // The description is read from the page's first component, under "item". On a const json,
  // operator[] does not add a missing key, so menu.json has to keep this shape. The copy is made
  // once, which keeps the lookup out of the timing.
  const nlohmann::json item = (*page)["components"][0]["item"];
  const platform::ui::SpriteSource sprites = m.sprites.Source();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    // The loop walks a copy of the child list, so destroying children cannot disturb the
    // iteration.
    for (GameObject* child : std::vector<GameObject*>(content->Children())) child->Destroy();
    for (int i = 0; i < 50; ++i) {
      std::string error;
      GameObject* tile = platform::ui::LayoutFile::InstantiateDescription(item, "tile", "(item)", m.world, content,
                                                                           sprites, true, error);
      platform::ui::FindByPath(tile, "TitleRect/Title")->GetComponent<platform::ui::Label>()->SetText("Season");
    }
    // Called explicitly, as in the SetSeasons case, so that both timings include a layout pass.
    platform::ui::RebuildLayout(*platform::ui::RectOf(*content));
    m.world.Step(1.0 / 30.0);
  }
}
BENCHMARK(BM_InstantiateTileTemplate50)->Unit(benchmark::kMillisecond);

// The main menu open with the video countdown and a second one, the clock a second further
// each frame, each frame half a second long: every frame both labels change.
void MenuFrame(benchmark::State& state, bool running) {
  int64_t now = 63'900'000'000;
  // The source reads now by reference, so ++now in the loop moves the clock for everything that
  // asks it. It is set before the menu is built, so the menu never sees the real time.
  UtcClock::SetSource([&now] { return now; });
  Menu m;
  m.menu->ShowMainMenu();
  m.menu->SetVideoAction([] {});
  GameObject* second = m.world.CreateObject("Ticket timer", m.root);
  second->AddComponent<platform::ui::Label>()->SetFontSize(20);
  auto* ticket = second->AddComponent<CountdownLabelUI>();
  // At one clock second a frame, 1,000,000 lasts a million frames: after 1,000 of them 999,000
  // seconds are left, so the countdown does not run out in mid-measurement.
  const int32_t seconds = running ? 1'000'000 : 0;
  m.menu->SetVideoTimer(seconds);
  ticket->SetTimer(seconds);
  platform::Display* display = quad_field::SharedDisplay();
  if (!display) return state.SkipWithError("no GL ES 3 context");
  m.world.SetRenderHook([&] {
    platform::Graphics::RenderFrame(m.world);
    display->Present();
  });
  // One frame runs before the draw count is read, so the first drawn frame falls outside both the
  // timing and the counter.
  m.world.Step(0.5);
  const uint64_t draws = platform::Graphics::Counters().drawCalls;
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    // The clock moves before the step, so each frame sees a second that no earlier frame has
    // shown.
    ++now;
    m.world.Step(0.5);
  }
  // Only the draws since the warm-up frame count: 400 more over 100 iterations gives 4 a frame.
  state.counters["draws"] = static_cast<double>(platform::Graphics::Counters().drawCalls - draws) /
                            static_cast<double>(state.iterations());
  const auto& stats = m.root->GetComponent<platform::ui::Canvas>()->Stats();
  // The canvas figures are reported as they stand after the last frame, not divided by the
  // iterations as the draws are.
  state.counters["batches"] = static_cast<double>(stats.batches);
  state.counters["rebuilds"] = static_cast<double>(stats.rebuilds);
  state.counters["batchRebuilds"] = static_cast<double>(stats.batchRebuilds);
  UtcClock::SetSource(nullptr);
}

void BM_MenuFrameCountdownsRunning(benchmark::State& state) { MenuFrame(state, true); }
void BM_MenuFrameCountdownsStopped(benchmark::State& state) { MenuFrame(state, false); }
BENCHMARK(BM_MenuFrameCountdownsRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuFrameCountdownsStopped)->Unit(benchmark::kMicrosecond);

}  // namespace
