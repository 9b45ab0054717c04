#pragma once

// Google Benchmark's CPU column is the benchmark thread's own time. Work done on other threads
// (the software GL driver's, a decoder's, the HTTP client's) shows only in the process's CPU time,
// so the benchmarks that have a budget also count that, as "process_cpu" in seconds an iteration.
// Declare one right before the timed loop: what runs before it is not counted.

#include <benchmark/benchmark.h>

#include <ctime>

namespace bench_cpu {

inline double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class ProcessCpu {
 public:
  explicit ProcessCpu(benchmark::State& state) : _state(state), _start(ProcessSeconds()) {}
  ProcessCpu(const ProcessCpu&) = delete;
  ProcessCpu& operator=(const ProcessCpu&) = delete;
  ~ProcessCpu() {
    _state.counters["process_cpu"] =
        benchmark::Counter(ProcessSeconds() - _start, benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& _state;
  double _start;
};

}  // namespace bench_cpu
