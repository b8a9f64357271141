#!/usr/bin/env bash
# Times `roomnames -0` against xxd and cat on the same 10,000,000-room block, in
# one run, and prints the ratios. Targets: at most 0.15 of xxd, within 10x of cat.
# Usage: roomnames_vs_tools.sh BUILD_DIR [ROOMS]
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [ROOMS]}"
rooms="${2:-10000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
block="$work/rooms.srb"
"$build/bench/make_block" "$rooms" "$block"

# Best of five wall-clock runs, in seconds, with the file in the page cache.
best_of() {
  local best="" start end took
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    took=$((end - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

cat "$block" > /dev/null
roomnames_ns=$(best_of "$build/cli/roomnames" -0 "$block")
xxd_ns=$(best_of xxd -s 8 -c 10 -p "$block")
cat_ns=$(best_of cat "$block")

awk -v r="$roomnames_ns" -v x="$xxd_ns" -v c="$cat_ns" -v n="$rooms" 'BEGIN {
  printf "rooms            %d (%.1f MB)\n", n, (8 + 10 * n + 1) / 1e6
  printf "roomnames -0     %8.3f s\n", r / 1e9
  printf "xxd -p           %8.3f s\n", x / 1e9
  printf "cat              %8.3f s\n", c / 1e9
  printf "roomnames / xxd  %8.3f  (target <= 0.15)\n", r / x
  printf "roomnames / cat  %8.3f  (target <= 10)\n", r / c
  exit (r / x <= 0.15 && r / c <= 10) ? 0 : 1
}'
