#!/usr/bin/env bash
# Runs the window's end-to-end driver under Wine on a private Xvfb display,
# at each density asked for:
#   run_window_e2e.sh --dpi N [--dpi N...] --prefix DIR [--shots DIR] [--measure]
#                     DRIVER MARROWICK [DRIVER ARGUMENT...]
# DRIVER and MARROWICK are both 64-bit (run in a 64-bit prefix) or both
# 32-bit (a 32-bit prefix, as 32-bit Windows is); the loader is the one
# cmake/wine-loader picks. The Wine prefix is made once (wineboot takes a
# while) and kept; the Wine server is restarted for each density, which Wine
# reads as the registry's LogPixels when its processes start. Screenshots,
# when asked for, land in the --shots folder as BMP files and PNG copies.
# MARROWICK_E2E_COPY_ROOMS, when set, is the number of lines the driver's
# "Copy all lines" row copies (ten million otherwise), for measuring.
# A density whose driver ran no test fails: a driver Wine could not start
# may exit 0 having run nothing.
set -euo pipefail

densities=()
prefix=""
shots=""
measure=()
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) densities+=("$2"); shift 2 ;;
    --prefix) prefix="$(realpath -m "$2")"; shift 2 ;;  # Wine wants it absolute
    --shots) shots="$(realpath -m "$2")"; shift 2 ;;
    --measure) measure=(--measure); shift ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ] || [ -z "$prefix" ] || [ "${#densities[@]}" -eq 0 ]; then
  echo "usage: $0 --dpi N [--dpi N...] --prefix DIR [--shots DIR] [--measure] DRIVER MARROWICK [ARGUMENT...]" >&2
  exit 2
fi
driver="$(realpath "$1")"
marrowick="$(realpath "$2")"
shift 2

loaders="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../cmake" && pwd)/wine-loader"
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"
wine="$("$loaders" "$marrowick")"
if [ "$("$loaders" "$driver")" != "$wine" ]; then
  echo "$driver and $marrowick are not of one bitness" >&2
  exit 1
fi
wineserver=/usr/lib/wine/wineserver
for tool in "$wineserver" Xvfb prlimit; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
arch="$("$loaders" --prefix-arch "$marrowick")"
export WINEPREFIX="$prefix" WINEARCH="$arch" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid=""
slow_pids=()
slow_root=""
# A share slow to answer, \\slowhost, for the driver: three FUSE file systems
# (tests/support/slow_fs.py) over one folder, mapped into the prefix as
# shares: "open" waits 10 s on the first look at each name, "read" on each
# file's first read, and "hang" 30 s on each file's first read, a host gone
# for longer than anyone waits. Made afresh for each density, as they only
# wait once.
# Nothing where FUSE can't be had; the driver then skips its test, saying why.
slow_fs="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../support" && pwd)/slow_fs.py"
unmount_slow_share() {
  local share
  for share in open read hang; do
    [ -n "$slow_root" ] && fusermount3 -u -z "$slow_root/$share" 2>/dev/null || true
  done
  for pid in "${slow_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slow_pids=()
  rm -rf "$prefix/dosdevices/unc/slowhost"
}
mount_slow_share() {
  [ -r /dev/fuse ] && command -v fusermount3 >/dev/null &&
    /usr/bin/python3 -c "import fuse" 2>/dev/null || return 1
  slow_root="$(mktemp -d)"
  mkdir -p "$slow_root/source" "$slow_root/open" "$slow_root/read" "$slow_root/hang"
  # Rooms 12 Hall, 3 Cellar, 7 Attic, as the driver's three_rooms.
  printf 'HEADER..\x0c\xb7\x9e\x93\x93\xff\xff\xff\xff\xff\x03\xbc\x9a\x93\x93\x9e\x8d\xff\xff\xff\x07\xbe\x8b\x8b\x96\x9c\xff\xff\xff\xff\x00' \
    >"$slow_root/source/rooms.srb"
  # One more file for each way of closing that the driver tries on "hang".
  cp "$slow_root/source/rooms.srb" "$slow_root/source/rooms-2.srb"
  cp "$slow_root/source/rooms.srb" "$slow_root/source/rooms-3.srb"
  /usr/bin/python3 "$slow_fs" "$slow_root/source" "$slow_root/open" 10 0 >/dev/null 2>&1 &
  slow_pids+=($!)
  /usr/bin/python3 "$slow_fs" "$slow_root/source" "$slow_root/read" 0 10 >/dev/null 2>&1 &
  slow_pids+=($!)
  /usr/bin/python3 "$slow_fs" "$slow_root/source" "$slow_root/hang" 0 30 >/dev/null 2>&1 &
  slow_pids+=($!)
  local share
  for share in open read hang; do
    for _ in $(seq 100); do
      mountpoint -q "$slow_root/$share" && break
      sleep 0.1
    done
    mountpoint -q "$slow_root/$share" || { unmount_slow_share; return 1; }
  done
  mkdir -p "$prefix/dosdevices/unc/slowhost"
  ln -sfn "$slow_root/open" "$prefix/dosdevices/unc/slowhost/open"
  ln -sfn "$slow_root/read" "$prefix/dosdevices/unc/slowhost/read"
  ln -sfn "$slow_root/hang" "$prefix/dosdevices/unc/slowhost/hang"
}
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  unmount_slow_share
  [ -n "$slow_root" ] && rm -rf "$slow_root"
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# The prefix, made once; a lock for runs that start together.
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -e "$prefix/.made" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    touch "$prefix/.made"
  fi
) 9>"$prefix.lock"

# A display of our own.
start_xvfb 1280x1024x24
unset WAYLAND_DISPLAY

if [ -n "$shots" ]; then
  mkdir -p "$shots"
fi
status=0
for dpi in "${densities[@]}"; do
  # Wine reads the density when its server and processes start: set it,
  # then let the server stop so that the next program starts a fresh one.
  # Without a window manager, Wine draws the frames itself (Decorated=N),
  # so the screenshots show the caption.
  "$wineserver" -k 2>/dev/null || true
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
  # The window's fonts as a Windows machine has them: Liberation's faces
  # have Arial's and Courier New's metrics.
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f \
    >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' \
    /d 'Liberation Mono' /f >/dev/null 2>&1
  "$wineserver" -w
  echo "== window end to end at $dpi dpi"
  result="$prefix/drive_c/e2e-result.xml"
  rm -f "$result"
  args=(--marrowick="$marrowick" --wine="$wine" --dpi="$dpi" "${measure[@]}"
    '--gtest_output=xml:C:\e2e-result.xml')
  if [ -n "$shots" ]; then
    args+=(--shots="$shots")
  fi
  if [ "${#measure[@]}" -eq 0 ] && mount_slow_share; then
    args+=('--slow-share=\\slowhost')
  fi
  if ! "$wine" "$driver" "${args[@]}" "$@"; then
    status=1
  elif [ "${#measure[@]}" -eq 0 ] && ! grep -q '<testsuites tests="[1-9]' "$result" 2>/dev/null; then
    echo "FAIL: the driver ran no test at $dpi dpi" >&2
    status=1
  fi
  "$wineserver" -k 2>/dev/null || true
  unmount_slow_share
done

if [ -n "$shots" ]; then
  for bmp in "$shots"/*.bmp; do
    [ -e "$bmp" ] || continue
    /usr/bin/python3 -c "import gi, sys
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf
GdkPixbuf.Pixbuf.new_from_file(sys.argv[1]).savev(sys.argv[2], 'png', [], [])" \
      "$bmp" "${bmp%.bmp}.png" || true
  done
fi
exit "$status"
