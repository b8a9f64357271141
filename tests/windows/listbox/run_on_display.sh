#!/usr/bin/env bash
# Runs a Windows test program that shows windows under Wine, on a private
# Xvfb display:
#   run_on_display.sh PREFIX PROGRAM [ARGUMENT...]
# in PREFIX, a Wine prefix of its own (made once, under a lock), with the
# loader of PROGRAM's bitness (cmake/wine-loader): 32-bit programs in a
# 32-bit prefix. The prefix's Wine server is stopped before the display
# goes, so that no Wine process outlives the display it drew on. The
# program's status is passed on.
set -euo pipefail
prefix="$(realpath -m "$1")"
shift
loaders="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../cmake" && pwd)/wine-loader"
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
wine="$("$loaders" "$1")"
WINEARCH="$("$loaders" --prefix-arch "$1")"
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$prefix" WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -e "$prefix/.made" ]; then
    env -u DISPLAY "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    touch "$prefix/.made"
  fi
) 9>"$prefix.lock"

xvfb_pid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
start_xvfb 1024x768x24
status=0
"$wine" "$@" || status=$?
exit "$status"
