#!/usr/bin/env bash
# Sets up, builds the benchmarks in Release and runs them all; figures come from here.
# Each benchmark runs NARRIO_BENCH_REPETITIONS times (default 9; a benchmark that sets its own
# count keeps it), the repetitions of one binary interleaved at random so that a benchmark and its
# yardstick see the same load. Medians are printed, then the ratios of bench/ratios.txt.
# Arguments go to every benchmark binary (for example --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARRIO_BUILD_TESTS=OFF -DNARRIO_BUILD_BENCHMARKS=ON
cmake --build build-bench -j"$(nproc)"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
repetitions=${NARRIO_BENCH_REPETITIONS:-9}
medians=$(mktemp)
trap 'rm -f "$medians"' EXIT

for bench in build-bench/bench/*_bench; do
  name=$(basename "$bench")
  echo "== $name"
  # Console lines of the medians: "<benchmark>[/repeats:N]_median <time> <unit> <cpu> <unit> ...".
  "$bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_counters_tabular=false "$@" |
    awk -v binary="$name" -v out="$medians" '
      $1 ~ /_median$/ {
        print
        benchmark = $1
        sub(/_median$/, "", benchmark)
        while (sub(/\/(repeats:[0-9]+|iterations:[0-9]+|real_time|manual_time)$/, "", benchmark)) {}
        scale = $3 == "ns" ? 1 : $3 == "us" ? 1e3 : $3 == "ms" ? 1e6 : $3 == "s" ? 1e9 : 0
        if (scale > 0) print binary, benchmark, $2 * scale >> out
      }'
done

echo "== ratios (median time of the benchmark over its yardstick's, same run)"
grep -v '^#' bench/ratios.txt | awk 'NF == 4' | while read -r binary benchmark yardstick budget; do
  awk -v binary="$binary" -v benchmark="$benchmark" -v yardstick="$yardstick" -v budget="$budget" '
    $1 == binary && $2 == benchmark { b = $3 }
    $1 == binary && $2 == yardstick { y = $3 }
    END {
      if (b == "" || y == "" || y == 0) { printf "%s: %s / %s: not measured\n", binary, benchmark, yardstick; exit }
      ratio = b / y
      printf "%s: %s / %s = %.2f (budget %s) %s\n", binary, benchmark, yardstick, ratio, budget,
             ratio <= budget ? "ok" : "OVER"
    }' "$medians"
done
