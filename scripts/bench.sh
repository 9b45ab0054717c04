#!/usr/bin/env bash
# Sets up, builds the benchmarks in Release and runs them all; figures come from here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARRIO_BUILD_TESTS=OFF -DNARRIO_BUILD_BENCHMARKS=ON
cmake --build build-bench -j"$(nproc)"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
for bench in build-bench/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
