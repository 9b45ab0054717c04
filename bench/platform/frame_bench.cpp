// Guards the per-frame cost of the component walk (at most 2x a plain loop of virtual calls)
// and of resuming routines.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/process_cpu.h"
#include "platform/routine_runner.h"
#include "platform/world.h"

namespace {

constexpr int Count = 10'000;

class Counter : public platform::Component {
 public:
  void Update() override { benchmark::DoNotOptimize(++_ticks); }

 private:
  int _ticks = 0;
};

// The baseline: the same 10,000 components, laid out in memory the same way, called by a plain
// loop of virtual calls. What the frame costs above this is the engine's own overhead.
void BM_PlainVirtualLoop(benchmark::State& state) {
  platform::World world;
  std::vector<platform::Component*> items;
  for (int i = 0; i < Count; ++i) items.push_back(world.CreateObject("o")->AddComponent<Counter>());
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    for (platform::Component* item : items) item->Update();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_PlainVirtualLoop);

// The same number of virtual calls on small objects packed together: the best case of the machine.
struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
};
struct PlainCounter : PlainBase {
  void Update() override { benchmark::DoNotOptimize(++ticks); }
  int ticks = 0;
};

void BM_PackedVirtualLoop(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainBase>> items;
  for (int i = 0; i < Count; ++i) items.push_back(std::make_unique<PlainCounter>());
  for (auto _ : state) {
    for (auto& item : items) item->Update();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_PackedVirtualLoop);

void BM_FrameWith10kComponents(benchmark::State& state) {
  platform::World world;
  for (int i = 0; i < Count; ++i) world.CreateObject("o")->AddComponent<Counter>();
  world.Step(1.0 / 30.0);  // runs the Starts
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) world.Step(1.0 / 30.0);
  state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_FrameWith10kComponents);

platform::Routine WaitForever() {
  for (;;) co_await platform::NextFrame{};
}

void BM_Resume10kRoutines(benchmark::State& state) {
  platform::World world;
  for (int i = 0; i < Count; ++i) (void)platform::RoutineRunner::Run(WaitForever());
  for (auto _ : state) world.Step(1.0 / 30.0);
  state.SetItemsProcessed(state.iterations() * Count);
  state.counters["ns_per_routine"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * Count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Resume10kRoutines);

}  // namespace
