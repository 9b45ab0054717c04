#!/usr/bin/env bash
# make-demo.sh twice writes the same bytes, and the same bytes as the committed data/demo.
# usage: make_demo_test.sh TOOLS_DIR WORK_DIR
set -euo pipefail
tools=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/first" "$work/second"
NARRIO_DEMO_TOOLS=$tools bash "$root/scripts/make-demo.sh" "$work/first"
NARRIO_DEMO_TOOLS=$tools bash "$root/scripts/make-demo.sh" "$work/second"
if ! diff -r "$work/first" "$work/second"; then
  echo "two runs of make-demo.sh differ" >&2
  exit 1
fi
if ! diff -r --exclude=src --exclude=autoplay.txt --exclude=shop.txt "$work/first" "$root/data/demo"; then
  echo "data/demo is not what make-demo.sh writes: run bash scripts/make-demo.sh and commit it" >&2
  exit 1
fi
size=$(du -sb "$root/data/demo" | cut -f1)
if [ "$size" -ge $((8 * 1024 * 1024)) ]; then
  echo "data/demo holds $size bytes, over 8 MB" >&2
  exit 1
fi
