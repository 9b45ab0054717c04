// Budget: a Timeline step over a large state stays within 2x of calling the same items' actions
// from a bare loop (BM_BareFunctionLoop), so the sequencer adds no more than the calls themselves.

#include <benchmark/benchmark.h>

#include "bench/common/process_cpu.h"
#include "bench/engine/interleaved_main.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "engine/timeline.h"

namespace {

constexpr int ItemCount = 10000;
constexpr float Span = 60.0f;
constexpr float Frame = 1.0f / 30.0f;
constexpr int Frames = 1800;  // 60 s

struct Timing {
  float start;
  float duration;  // 0: an event
};

// The fixed seed gives both benchmarks the same items. Even indexes become events and odd ones
// lerps, 5,000 of each; with a mean length of 1.1 s spread over 60 s, about 92 lerps are running
// at once.
std::vector<Timing> Timings() {
  std::mt19937 random(42);
  std::uniform_real_distribution<float> start(0.0f, Span);
  std::uniform_real_distribution<float> duration(0.2f, 2.0f);
  std::vector<Timing> timings;
  for (int i = 0; i < ItemCount; ++i) timings.push_back({start(random), i % 2 == 0 ? 0.0f : duration(random)});
  return timings;
}

void BM_TimelineTick(benchmark::State& state) {
  float sink = 0.0f;
  engine::Timeline timeline;
  for (const Timing& timing : Timings()) {
    if (timing.duration == 0.0f) {
      timeline.AddEvent("event", timing.start, [&sink](float v) { sink += v; });
    } else {
      timeline.AddLerp("lerp", timing.start, timing.duration, [&sink](float v) { sink += v; });
    }
  }
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    // Starts each iteration from time 0 again; without it the second one would go on from where
    // the first ended, with hardly an item left to run.
    timeline.Seek(0.0f);
    for (int frame = 0; frame < Frames; ++frame) timeline.Tick(Frame);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_TimelineTick)->Repetitions(12)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The same items as a flat sorted list, stepped over the same frames with the same range tests.
void BM_BareFunctionLoop(benchmark::State& state) {
  struct Item {
    int32_t startMs;
    int32_t endMs;
    bool lerp;
    float rate;
    std::function<void(float)> action;
  };
  float sink = 0.0f;
  std::vector<Item> items;
  for (const Timing& timing : Timings()) {
    const int32_t start = engine::SecondsToMs(timing.start);
    const bool lerp = timing.duration > 0.0f;
    const int32_t end = lerp ? start + engine::SecondsToMs(timing.duration) : start;
    // The rate is progress per millisecond: a lerp of 0.5 s gets 0.002, so 250 ms after its start
    // the action receives 0.5.
    items.push_back({start, end, lerp, lerp ? 0.001f / timing.duration : 0.0f, [&sink](float v) { sink += v; }});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.startMs < b.startMs; });
  const int32_t delta = engine::SecondsToMs(Frame);
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    // Each pass covers the times after from, up to and including to. Starting at -1 lets an event
    // at 0 ms pass the startMs > from test, and the extra pass allowed by <= is this one at time
    // 0.
    int32_t from = -1;
    int32_t to = 0;
    for (int frame = 0; frame <= Frames; ++frame) {
      for (const Item& item : items) {
        // Holds only because the list is sorted by start: the items after this one start later
        // than to as well.
        if (item.startMs > to) break;
        // A lerp that ended between from and to still gets a call, clamped to 1, so it does not
        // stop short of its end value.
        if (item.endMs < from) continue;
        if (item.lerp) {
          item.action(std::clamp(item.rate * static_cast<float>(to - item.startMs), 0.0f, 1.0f));
        } else if (item.startMs > from) {
          // An event receives the seconds by which the frame overshot it: 20 ms gives 0.02.
          item.action(static_cast<float>(to - item.startMs) * 0.001f);
        }
      }
      from = to;
      to += delta;
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * Frames);
}
BENCHMARK(BM_BareFunctionLoop)->Repetitions(12)->DisplayAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
