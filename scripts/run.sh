#!/usr/bin/env bash
# Sets up, builds in Release and runs the player headless for a bounded number of frames.
# Extra arguments go to narrio (for example --frames 300, or a window once one is available).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARRIO_BUILD_TESTS=OFF
cmake --build build-release -j"$(nproc)" --target narrio
if [ $# -eq 0 ]; then set -- --headless --frames 300; fi
exec ./build-release/narrio "$@"
