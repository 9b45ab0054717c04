#!/usr/bin/env bash
# Writes the demo drama (data/demo/) from its sources in data/demo/src/: pictures and sounds made
# by narrio-make-demo, chapters, scenes and the drama packed by narrio-data, then the manifest
# and the loopback backend's record. Every run writes the same bytes.
#   bash scripts/make-demo.sh [OUT]     (default data/demo; the sources stay in data/demo/src)
# NARRIO_DEMO_TOOLS=DIR uses narrio-make-demo and narrio-data from DIR instead of building them
# in build-release.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
src=$root/data/demo/src
out=${1:-data/demo}
mkdir -p "$out"
out=$(cd "$out" && pwd)

tools=${NARRIO_DEMO_TOOLS:-}
if [ -z "$tools" ]; then
  if [ ! -f build-release/build.ninja ]; then
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARRIO_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build build-release -j4 --target narrio-make-demo narrio-data >/dev/null
  tools=$root/build-release
fi

# Only what this script writes goes; the sources, when OUT holds them, stay.
rm -rf "$out/images" "$out/music" "$out/sfx" "$out/ep1" "$out/ep2"
rm -f "$out"/*.scene "$out/drama.bytes" "$out/manifest.xml" "$out/loopback.json"

"$tools/narrio-make-demo" assets "$out"
pack() { "$tools/narrio-data" pack "$1" -o "$2"; }
for scene in "$src"/scenes/*.json; do
  pack "$scene" "$out/$(basename "$scene" .json).scene"
done
for chapter in "$src"/ep*/ch*.json; do
  episode=$(basename "$(dirname "$chapter")")
  mkdir -p "$out/$episode"
  pack "$chapter" "$out/$episode/$(basename "$chapter" .json).bytes"
done
pack "$src/drama.json" "$out/drama.bytes"
"$tools/narrio-make-demo" site "$src" "$out"
