#!/usr/bin/env bash
# Runs narrio-client as a user runs it, against a loopback backend serving the test drama on a
# port the system picks, and checks what each verb prints: where the drama came from, and the
# outcome of a paid choice whose purchase answer lacked its list.
#   client_verbs_test.sh CLIENT LOOPBACK DRAMA WORK
set -u
client=$1 loopback=$2 drama=$3 work=$4
rm -rf "$work"
mkdir -p "$work/data"

"$loopback" --port 0 --seconds 120 --drama "$drama" --omit 080001:1 >"$work/loopback.log" 2>&1 &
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

failed=0
# run NAME EXPECTED-LINE... -- ARGS: the verb's output must hold every expected line.
run() {
  local name=$1
  shift
  local expected=()
  while [ "$1" != "--" ]; do
    expected+=("$1")
    shift
  done
  shift
  if ! "$client" --data-dir "$work/data" "$@" >"$work/$name.out" 2>&1; then
    echo "$name: narrio-client $* failed:" >&2
    cat "$work/$name.out" >&2
    failed=1
    return
  fi
  for line in "${expected[@]}"; do
    if ! grep -qxF "$line" "$work/$name.out"; then
      echo "$name: no line \"$line\" in:" >&2
      cat "$work/$name.out" >&2
      failed=1
    fi
  done
}

run first-login "drama 42: downloaded" -- login --language English
run shop "drama 42: from the device, nothing downloaded" "product ruby_pack_1: 100+20 rubies, 1.50 (Pack of rubies)" -- shop
# The purchase's answer lacks the list: the client asks again, so the paid choice is owned.
run local-buy "drama 42: from the device, nothing downloaded" "local product ep2-unlock: 12 rubies or 2 tickets, owned" \
  "status: 8 rubies, 5 tickets, 0 points" -- local-buy ep2-unlock --episode 102 --chapter 1
run video-bonus "drama 42: from the device, nothing downloaded" "video-bonus: granted" -- video-bonus
exit $failed
