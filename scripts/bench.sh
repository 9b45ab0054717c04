#!/usr/bin/env bash
# Sets up, builds the benchmarks in Release and runs them all; figures come from here.
# Each benchmark runs NARRIO_BENCH_REPETITIONS times (default 9; a benchmark that sets its own
# count keeps it), the repetitions of one binary interleaved at random so that a benchmark and its
# yardstick see the same load. For each benchmark the medians of wall time, main-thread CPU and
# process CPU are printed with their spread, then the ratios of bench/ratios.txt, each budget
# judged on the figures its line names (scripts/bench_report.py); the exit status is 1 when one
# is not held. NARRIO_BENCH_BINARIES (names such as "scene_bench video_bench") runs only those.
# Arguments go to every benchmark binary (for example --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARRIO_BUILD_TESTS=OFF -DNARRIO_BUILD_BENCHMARKS=ON
cmake --build build-bench -j"$(nproc)"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
repetitions=${NARRIO_BENCH_REPETITIONS:-9}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

for bench in build-bench/bench/*_bench; do
  name=$(basename "$bench")
  if [ -n "${NARRIO_BENCH_BINARIES:-}" ] && [[ " $NARRIO_BENCH_BINARIES " != *" $name "* ]]; then continue; fi
  echo "running $name" >&2
  # Every repetition goes to the JSON file; the console's lines go to a log shown on failure.
  if ! "$bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" >"$results/$name.log" 2>&1; then
    echo "$name failed:" >&2
    tail -20 "$results/$name.log" >&2
    exit 1
  fi
done

shopt -s nullglob
reports=("$results"/*.json)
if [ ${#reports[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark ran" >&2
  exit 1
fi
python3 scripts/bench_report.py bench/ratios.txt "${reports[@]}"
