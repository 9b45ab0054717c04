#!/usr/bin/env bash
# Sets up, builds in Release and plays the demo drama (data/demo) against the loopback backend,
# which runs on 127.0.0.1:8787 for as long as the player does. Saves and settings go to
# build-release/demo-data, fresh each run (the loopback forgets its users when it stops), unless
# --data-dir names another folder.
#   bash scripts/run.sh            headless: plays data/demo/autoplay.txt, frames in build-release/demo-frames/
#   bash scripts/run.sh --window   a window, played by hand (any narrio arguments go through)
# Each run makes a fresh test store key (build-release/demo-store.key, owner-only): the loopback
# checks purchase receipts with it, and the player's services.json turns the test store on with it.
# NARRIO_JOBS sets the build's parallel jobs (default: every core); NARRIO_PORT the loopback's port
# (default 8787; another one is written to the data folder's backend.json).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNARRIO_BUILD_TESTS=OFF
cmake --build build-release -j"${NARRIO_JOBS:-$(nproc)}" --target narrio narrio-loopback

port=${NARRIO_PORT:-8787}
data=build-release/demo-data
frames=build-release/demo-frames
# The downloaded story files stay beside the build too.
export NARRIO_CACHE_DIR=${NARRIO_CACHE_DIR:-$PWD/build-release/demo-cache}

store_key=build-release/demo-store.key
(umask 077 && rm -f "$store_key" && openssl rand -hex 32 >"$store_key")

./build-release/narrio-loopback --port "$port" --drama data/demo --test-store-key-file "$store_key" \
  >build-release/demo-loopback.log 2>&1 &
loopback=$!
stop_loopback() {
  if kill -0 "$loopback" 2>/dev/null; then
    kill "$loopback" 2>/dev/null || true
    wait "$loopback" 2>/dev/null || true
  fi
}
trap stop_loopback EXIT
trap 'exit 130' INT TERM

# Wait until it takes connections (or has given up).
for _ in $(seq 1 100); do
  if ! kill -0 "$loopback" 2>/dev/null; then
    echo "run.sh: the loopback backend did not start:" >&2
    cat build-release/demo-loopback.log >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "run.sh: the loopback backend takes no connections on 127.0.0.1:$port" >&2
  exit 1
fi

# The player's backend addresses default to port 8787; any other port goes in its configuration.
# A backend.json this script wrote follows the port of each run; one of the player's own is kept.
point_at_port() {
  local dir=$1
  mkdir -p "$dir"
  if [ -e "$dir/backend.json" ] && ! grep -q '"narrio-run"' "$dir/backend.json"; then
    return
  fi
  rm -f "$dir/backend.json"
  if [ "$port" != 8787 ]; then
    printf '{"api_address": "http://127.0.0.1:%s/api", "token_address": "http://127.0.0.1:%s/oauth/token", "written_by": "narrio-run"}\n' \
      "$port" "$port" >"$dir/backend.json"
  fi
}

# The player's service settings with the run's key; a services.json of the player's own is kept.
write_store_key() {
  local dir=$1
  mkdir -p "$dir"
  if [ -e "$dir/services.json" ] && ! grep -q '"narrio-run"' "$dir/services.json"; then
    echo "run.sh: $dir/services.json is not this script's: the test store keeps its settings" >&2
    return
  fi
  (umask 077 && printf '{"test_store_key": "%s", "written_by": "narrio-run"}\n' "$(cat "$store_key")" >"$dir/services.json")
}

given_data_dir=false
given_dir=
previous=
for arg in "$@"; do
  [ "$arg" = --data-dir ] && given_data_dir=true
  [ "$previous" = --data-dir ] && given_dir=$arg
  previous=$arg
done

# The backend forgets its users when it stops, so a run in the script's data folder starts afresh on
# the device too (the downloaded story files stay in the cache).
if [ $# -gt 0 ]; then
  if $given_data_dir; then
    if [ -n "$given_dir" ]; then
      point_at_port "$given_dir"
      write_store_key "$given_dir"
    fi
    ./build-release/narrio "$@"
  else
    rm -rf "$data"
    point_at_port "$data"
    write_store_key "$data"
    ./build-release/narrio --data-dir "$data" "$@"
  fi
  exit $?
fi

rm -rf "$frames" "$data"
point_at_port "$data"
write_store_key "$data"
./build-release/narrio --headless --data-dir "$data" --frames 6000 --autoplay data/demo/autoplay.txt \
  --frame-dump "$frames" --frame-every 4
echo "run.sh: frames in $frames"
