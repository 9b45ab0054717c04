#!/usr/bin/env bash
# Whole-process start-up: `narrio --headless` from exec to the first story frame of the demo,
# timed by hyperfine as two figures. The loopback backend is already up over data/demo. Each timed
# run is a first start (a new device: it signs in, is asked for a name and opens episode 1, then
# quits once the text box shows, as data/demo's first steps go):
#   cold  nothing kept: the story files are downloaded again;
#   warm  the downloaded story files kept from the run before (the app's data/<package> folder and
#         the cache folder), everything else of the data folder new.
# Uses build-release (built with the player and the loopback); NARRIO_FIRST_FRAME_RUNS sets the
# number of timed runs of each (default 10); arguments go to hyperfine (for example --export-json f.json).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${NARRIO_BUILD_DIR:-build-release}
runs=${NARRIO_FIRST_FRAME_RUNS:-10}
for binary in narrio narrio-loopback; do
  if [ ! -x "$build/$binary" ]; then
    echo "first_story_frame.sh: $build/$binary is not built" >&2
    exit 1
  fi
done
command -v hyperfine >/dev/null || { echo "first_story_frame.sh: hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
loopback=""
cleanup() {
  if [ -n "$loopback" ] && kill -0 "$loopback" 2>/dev/null; then
    kill "$loopback" 2>/dev/null || true
    wait "$loopback" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free port on the loopback address, asked of the kernel.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
"$build/narrio-loopback" --port "$port" --drama data/demo >"$work/loopback.log" 2>&1 &
loopback=$!
for _ in $(seq 1 100); do
  if ! kill -0 "$loopback" 2>/dev/null; then
    echo "first_story_frame.sh: the loopback backend did not start:" >&2
    cat "$work/loopback.log" >&2
    exit 1
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.1
done

# Up to the first text of episode 1, as data/demo/autoplay.txt starts.
cat >"$work/steps.txt" <<'STEPS'
press Seasons/Content/Tile 1
name Sam
answer ok
tap
STEPS

# The player finds the backend on that port through its data folder's settings.
printf '{"api_address": "http://127.0.0.1:%s/api", "token_address": "http://127.0.0.1:%s/oauth/token"}\n' \
  "$port" "$port" >"$work/backend.json"
# Cold: no data folder and no cache. Warm: the data folder anew but for its downloads ("data/").
cold="rm -rf '$work/data' '$work/cache' && mkdir -p '$work/data' && cp '$work/backend.json' '$work/data/'"
warm="find '$work/data' -mindepth 1 -maxdepth 1 ! -name data -exec rm -rf {} + && cp '$work/backend.json' '$work/data/'"

export NARRIO_CACHE_DIR="$work/cache"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
player="'$build/narrio' --headless --data-dir '$work/data' --frames 3000 --autoplay '$work/steps.txt'"
# The first run must reach the story (a run that failed to would time nothing worth quoting), and
# it leaves the downloads the warm runs keep.
if ! bash -c "$cold && $player >'$work/run.log' 2>&1"; then
  echo "first_story_frame.sh: the first run failed:" >&2
  tail -20 "$work/run.log" >&2
  exit 1
fi
if [ ! -d "$work/data/data" ]; then
  echo "first_story_frame.sh: the first run left no downloaded story files in $work/data/data" >&2
  exit 1
fi
hyperfine --warmup 1 --runs "$runs" --prepare "$warm" --command-name "warm start (story files kept)" "$@" "$player"
hyperfine --warmup 1 --runs "$runs" --prepare "$cold" --command-name "cold start (nothing kept)" "$@" "$player"
