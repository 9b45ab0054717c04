#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test and runs
# every benchmark once, briefly; then builds the fuzz targets with clang in their own folder and
# runs each, the backend's for 60 seconds (NARRIO_FUZZ_SECONDS) and the image readers' for 30
# (NARRIO_IMAGE_FUZZ_SECONDS), failing on any crash, hang or leak.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${NARRIO_TEST_BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNARRIO_SANITIZE=ON \
  -DNARRIO_BUILD_TESTS=ON -DNARRIO_BUILD_BENCHMARKS=ON
cmake --build "$BUILD" -j"$(nproc)"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$BUILD" && ctest -j"$(nproc)" --output-on-failure --no-tests=error)

FUZZ_BUILD=${NARRIO_FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${NARRIO_FUZZ_SECONDS:-60}
cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DNARRIO_FUZZ=ON -DNARRIO_BUILD_TESTS=OFF -DNARRIO_BUILD_BENCHMARKS=OFF
fuzzed=0
# Builds and runs one target for some seconds from its seed folders (those that exist); new
# inputs go to a scratch corpus in the build folder, so the seeds stay as they are.
fuzz() {
  local target=$1 seconds=$2
  shift 2
  local seeds=()
  for folder in "$@"; do
    if [ -d "$folder" ]; then seeds+=("$folder"); fi
  done
  cmake --build "$FUZZ_BUILD" -j"$(nproc)" --target "$target"
  local corpus="$FUZZ_BUILD/fuzz-corpus/${target%_fuzz}"
  local artifacts="$FUZZ_BUILD/fuzz-artifacts/"
  mkdir -p "$corpus" "$artifacts"
  echo "fuzzing ${target%_fuzz} for ${seconds}s"
  "$FUZZ_BUILD/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}"
  fuzzed=$((fuzzed + 1))
}
fuzz backend_response_fuzz "$FUZZ_SECONDS" tests/data/backend/fuzz-seed

# The image readers, seeded with the public suites where they are present.
IMAGE_FUZZ_SECONDS=${NARRIO_IMAGE_FUZZ_SECONDS:-30}
SUITES=../shared/testdata
IMAGE_SEEDS=tests/data/resources/fuzz-seed
IMAGE_REGRESSIONS=tests/data/resources/fuzz-regressions
fuzz image_bmp_fuzz "$IMAGE_FUZZ_SECONDS" "$IMAGE_SEEDS" "$IMAGE_REGRESSIONS" "$SUITES/bmpsuite"
fuzz image_dds_fuzz "$IMAGE_FUZZ_SECONDS" "$IMAGE_SEEDS" "$IMAGE_REGRESSIONS" "$SUITES/dds"
fuzz image_heic_fuzz "$IMAGE_FUZZ_SECONDS" "$IMAGE_SEEDS" "$IMAGE_REGRESSIONS"
fuzz image_ktx_fuzz "$IMAGE_FUZZ_SECONDS" "$IMAGE_SEEDS" "$IMAGE_REGRESSIONS"
fuzz image_tga_fuzz "$IMAGE_FUZZ_SECONDS" "$IMAGE_SEEDS" "$IMAGE_REGRESSIONS" "$SUITES/tga"
fuzz image_webp_fuzz "$IMAGE_FUZZ_SECONDS" "$IMAGE_SEEDS" "$IMAGE_REGRESSIONS" "$SUITES/webp"
fuzz image_texture_loader_fuzz "$IMAGE_FUZZ_SECONDS" "$IMAGE_SEEDS" "$IMAGE_REGRESSIONS" "$SUITES/bmpsuite" \
  "$SUITES/dds" "$SUITES/tga" "$SUITES/webp"
echo "fuzz: $fuzzed passed, 0 failed"
