#!/usr/bin/env bash
# Writes the app start test drama's packed files (tests/data/app/tiny-drama/) from the JSON
# beside them: chapters and the scene from src/, the drama from drama.json; then the manifest's
# hashes follow the files. Every run writes the same bytes.
#   bash scripts/make-tiny-drama.sh
# NARRIO_DEMO_TOOLS=DIR uses narrio-data from DIR instead of building it in build-release.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$PWD/tests/data/app/tiny-drama

tools=${NARRIO_DEMO_TOOLS:-}
if [ -z "$tools" ]; then
  if [ ! -f build-release/build.ninja ]; then
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARRIO_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build build-release -j4 --target narrio-data >/dev/null
  tools=$PWD/build-release
fi

pack() { "$tools/narrio-data" pack "$1" -o "$2"; }
pack "$dir/src/ep1/ch1.json" "$dir/ep1/ch1.bytes"
pack "$dir/src/ep1/ch2.json" "$dir/ep1/ch2.bytes"
pack "$dir/src/scenes/ep1.json" "$dir/ep1/ch1.scene"
pack "$dir/src/scenes/ep1.json" "$dir/ep1/ch2.scene"
pack "$dir/drama.json" "$dir/drama.bytes"

# The manifest keeps its layout; each asset's hash is its file's MD5. Its chapters name their
# sources, which are no assets: the packed script and scene are, and download with the chapter.
manifest=$dir/manifest.xml
grep -o 'path="[^"]*"/>' "$manifest" | sed 's/^path="//; s/"\/>$//' | while read -r path; do
  hash=$(md5sum "$dir/$path" | cut -d' ' -f1)
  sed -i "s|hash=\"[0-9a-f]*\" path=\"$path\"/>|hash=\"$hash\" path=\"$path\"/>|" "$manifest"
done
