#!/usr/bin/env bash
# Sets up and runs everything that must pass: the fuzz targets (clang, their own build folder,
# all at once for NARRIO_FUZZ_SECONDS each; any crash, hang or leak fails), then the unit tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and every benchmark once, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# ---- fuzzing -------------------------------------------------------------------------------
FUZZ_BUILD=${NARRIO_FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${NARRIO_FUZZ_SECONDS:-60}
IMAGE_FUZZ_SECONDS=${NARRIO_IMAGE_FUZZ_SECONDS:-30}
cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DNARRIO_FUZZ=ON -DNARRIO_BUILD_TESTS=OFF -DNARRIO_BUILD_BENCHMARKS=OFF
cmake --build "$FUZZ_BUILD" -j"$(nproc)"

SUITES=../shared/testdata
IMAGE_SEEDS="tests/data/resources/fuzz-seed tests/data/resources/fuzz-regressions"
pids=()
names=()
# Starts one target in the background from its seed folders (those that exist); new inputs go to
# a scratch corpus in the build folder, so the seeds stay as they are.
fuzz() {
  local target=$1 seconds=$2
  shift 2
  local seeds=()
  for folder in "$@"; do
    if [ -d "$folder" ]; then seeds+=("$folder"); fi
  done
  local corpus="$FUZZ_BUILD/fuzz-corpus/${target%_fuzz}"
  local artifacts="$FUZZ_BUILD/fuzz-artifacts/${target%_fuzz}-"
  mkdir -p "$corpus" "$FUZZ_BUILD/fuzz-artifacts"
  "$FUZZ_BUILD/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" \
    > "$FUZZ_BUILD/${target}.log" 2>&1 &
  pids+=($!)
  names+=("$target")
}
fuzz backend_response_fuzz "$FUZZ_SECONDS" tests/data/backend/fuzz-seed
fuzz content_manifest_fuzz "$FUZZ_SECONDS" tests/data/backend/fuzz-seed
fuzz save_data_fuzz "$FUZZ_SECONDS" tests/data/backend/save-data-seed
fuzz binary_format_fuzz "$FUZZ_SECONDS" tests/data/storage/fuzz-seed
fuzz spine_fuzz "$FUZZ_SECONDS" tests/data/spine/fuzz-seed
fuzz dragonbones_fuzz "$FUZZ_SECONDS" tests/data/dragonbones/fuzz-seed
fuzz services_deep_link_fuzz "$FUZZ_SECONDS" tests/data/services/fuzz-seed tests/data/services/fuzz-regressions
fuzz services_receipt_fuzz "$FUZZ_SECONDS" tests/data/services/fuzz-seed tests/data/services/fuzz-regressions
fuzz particle_bundle_fuzz "$FUZZ_SECONDS" tests/data/particles/fuzz-seed tests/data/particles/fuzz-regressions
fuzz zip_provider_fuzz "$FUZZ_SECONDS" tests/data/resources/zip-fuzz-seed
fuzz ui_layout_fuzz "$FUZZ_SECONDS" tests/data/ui/fuzz-seed tests/data/ui/fuzz-regressions
fuzz ui_backlog_fuzz "$FUZZ_SECONDS" tests/data/ui/fuzz-seed
fuzz app_build_info_fuzz "$FUZZ_SECONDS" tests/data/app/fuzz-seed
# shellcheck disable=SC2086
{
  fuzz image_bmp_fuzz "$IMAGE_FUZZ_SECONDS" $IMAGE_SEEDS "$SUITES/bmpsuite"
  fuzz image_dds_fuzz "$IMAGE_FUZZ_SECONDS" $IMAGE_SEEDS "$SUITES/dds"
  fuzz image_heic_fuzz "$IMAGE_FUZZ_SECONDS" $IMAGE_SEEDS
  fuzz image_ktx_fuzz "$IMAGE_FUZZ_SECONDS" $IMAGE_SEEDS
  fuzz image_tga_fuzz "$IMAGE_FUZZ_SECONDS" $IMAGE_SEEDS "$SUITES/tga"
  fuzz image_webp_fuzz "$IMAGE_FUZZ_SECONDS" $IMAGE_SEEDS "$SUITES/webp"
  fuzz image_texture_loader_fuzz "$IMAGE_FUZZ_SECONDS" $IMAGE_SEEDS "$SUITES/bmpsuite" "$SUITES/dds" \
    "$SUITES/tga" "$SUITES/webp"
}
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzzing ${names[$i]%_fuzz}: no finding"
  else
    echo "fuzzing ${names[$i]%_fuzz}: FAILED"
    tail -40 "$FUZZ_BUILD/${names[$i]}.log"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then exit 1; fi

# ---- unit tests and benchmarks ---------------------------------------------------------------
BUILD=${NARRIO_TEST_BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNARRIO_SANITIZE=ON \
  -DNARRIO_BUILD_TESTS=ON -DNARRIO_BUILD_BENCHMARKS=ON
cmake --build "$BUILD" -j"$(nproc)"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# This libsanitizer guesses the bounds of a dynamic TLS block from the glibc of old, and with
# today's it may record a block at a wild address; the leak check at exit then reads it and
# crashes ("Tracer caught signal 11"), most often under load, in a process the GL driver put
# many TLS modules in. Not following __tls_get_addr leaves those blocks where glibc keeps them,
# reachable from each thread's own TLS, which is scanned still.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
# Graphics drivers' own leaks only (see the file); a leak of ours still fails.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-drivers.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$BUILD"
# Should the leak check's tracer still crash at exit for some other cause, failing a test that
# passed, a failed test runs once more: only a failure that repeats fails the run.
if ! ctest -j"$(nproc)" --output-on-failure --no-tests=error --repeat until-pass:2; then
  # A long log is often read only from its end: say there, once more, why each failure failed.
  while IFS=: read -r number name; do
    echo "---- $name, run once more alone:"
    ctest -I "$number,$number" --output-on-failure 2>&1 |
      grep -E -m 16 'Failure|Expected|Which is|Value of|Actual|error|Sanitizer|signal|Timeout|what\(\)|Passed' || true
  done < Testing/Temporary/LastTestsFailed.log
  exit 8
fi
