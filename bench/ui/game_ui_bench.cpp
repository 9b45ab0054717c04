// The story screen's per-frame typing and the backlog's opening, each against its yardstick. The
// frames are drawn at 1280x720 on an offscreen display, as the player draws them.

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/common/process_cpu.h"
#include "bench/common/quad_field.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/world.h"
#include "ui/backlog_ui.h"
#include "ui/game_ui_view.h"

namespace {

const std::filesystem::path DataDir = NARRIO_UI_DATA;
constexpr double Frame = 1.0 / 30.0;

struct Screen {
  Screen() {
    platform::Screen::SetSize(1280, 720);
    std::string error;
    platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error);
    view = ui::GameUIView::Open(world, DataDir / "game.json", error);
    view->TextBox().SetVisible(true);
    display = quad_field::SharedDisplay();
    if (display) {
      world.SetRenderHook([this] {
        platform::Graphics::RenderFrame(world);
        display->Present();
      });
    }
  }
  platform::World world;
  ui::GameUIView* view = nullptr;
  platform::Display* display = nullptr;
};

// Draw calls a frame, so that a run that drew nothing shows it.
void SetDrawCounter(benchmark::State& state, uint64_t drawsBefore) {
  state.counters["draws"] = static_cast<double>(platform::Graphics::Counters().drawCalls - drawsBefore) /
                            static_cast<double>(state.iterations());
}

std::string TaggedText() {
  std::string text;
  while (text.size() < 250) text += "The <b>wind</b> over the <color=#FFCC33>hills</color> smells of rain. ";
  return text;
}

std::string Log(int lines) {
  std::string log;
  for (int i = 0; i < lines; ++i) {
    log += "Mia: <b>line</b> " + std::to_string(i) + " of the chapter, with a few more words to wrap.\n";
  }
  return log;
}

// One frame of typing: the box reveals the next characters of a 250-character tagged text.
void BM_TypingFrame(benchmark::State& state) {
  Screen screen;
  if (!screen.display) return state.SkipWithError("no GL ES 3 context");
  const std::string text = TaggedText();
  ui::GameTextUI& box = screen.view->TextBox();
  box.SetText(text);
  screen.world.Step(Frame / 4.0);
  const uint64_t draws = platform::Graphics::Counters().drawCalls;
  {
    const bench_cpu::ProcessCpu processCpu(state);
    for (auto _ : state) {
      if (!box.IsTyping()) {
        state.PauseTiming();
        box.SetText(text);
        state.ResumeTiming();
      }
      screen.world.Step(Frame / 4.0);
    }
  }
  SetDrawCounter(state, draws);
}
BENCHMARK(BM_TypingFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The yardstick: a frame that sets the whole text anew.
void BM_SetWholeTextFrame(benchmark::State& state) {
  Screen screen;
  if (!screen.display) return state.SkipWithError("no GL ES 3 context");
  const std::string text = TaggedText();
  platform::ui::Label* label = screen.view->TextBox().ActiveLabel();
  int flip = 0;
  screen.world.Step(Frame / 4.0);
  const uint64_t draws = platform::Graphics::Counters().drawCalls;
  {
    const bench_cpu::ProcessCpu processCpu(state);
    for (auto _ : state) {
      label->SetText((++flip & 1) ? text : text + " ");
      screen.world.Step(Frame / 4.0);
    }
  }
  SetDrawCounter(state, draws);
}
BENCHMARK(BM_SetWholeTextFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Opening a 5,000-line backlog: stripping, chunking, the list's rows and the font fit.
void BM_OpenBacklog5000(benchmark::State& state) {
  Screen screen;
  const std::string log = Log(5000);
  screen.view->ShowBacklog(log);  // the first start
  screen.world.Step(Frame);
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    screen.view->ShowBacklog(log);
    benchmark::DoNotOptimize(screen.view->Backlog().ScrollText().Lines().size());
  }
}
BENCHMARK(BM_OpenBacklog5000);

// The yardstick: stripping and chunking the same text alone.
void BM_StripAndChunk5000(benchmark::State& state) {
  Screen screen;
  const std::string log = Log(5000);
  screen.view->ShowBacklog(log);
  screen.world.Step(Frame);
  const int32_t capacity = screen.view->Backlog().ScrollText().Capacity();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    auto chunks = ui::DynamicVScrollText::Chunk(ui::DynamicVScrollText::StripTags(log), capacity);
    benchmark::DoNotOptimize(chunks.data());
  }
}
BENCHMARK(BM_StripAndChunk5000);

}  // namespace
