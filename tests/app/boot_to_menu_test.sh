#!/usr/bin/env bash
# Boots narrio against a loopback backend serving the tiny drama, on a port the system picks, and
# checks that the start sequence ran to play without an error dialog: no error logged by the app
# or the backend client, and a 1280x720 screenshot.
#   boot_to_menu_test.sh NARRIO LOOPBACK PNG_CHECK DRAMA WORK
set -u
narrio=$1 loopback=$2 png_check=$3 drama=$4 work=$5
rm -rf "$work"
mkdir -p "$work/data"

"$loopback" --port 0 --seconds 240 --drama "$drama" >"$work/loopback.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^narrio-loopback: listening on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/loopback.log")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the loopback backend did not start:" >&2
  cat "$work/loopback.log" >&2
  exit 1
fi
printf '{"api_address": "http://127.0.0.1:%s/api", "token_address": "http://127.0.0.1:%s/oauth/token"}\n' \
  "$port" "$port" >"$work/data/backend.json"

"$narrio" --headless --frames 300 --screenshot "$work/menu.png" --data-dir "$work/data" >"$work/narrio.log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "narrio exited with $status:" >&2
  cat "$work/narrio.log" >&2
  exit 1
fi
if grep -E '^E (app|backend): ' "$work/narrio.log" >&2; then
  echo "the start sequence logged the errors above (an error dialog is showing)" >&2
  exit 1
fi
"$png_check" "$work/menu.png" 1280 720 || exit 1
