#!/usr/bin/env bash
# Runs the window's end-to-end driver under 64-bit Wine on a private Xvfb
# display, at each density asked for:
#   run_window_e2e.sh --dpi N [--dpi N...] --prefix DIR [--shots DIR] [--measure]
#                     DRIVER MARROWICK [DRIVER ARGUMENT...]
# The Wine prefix is made once (wineboot takes a while) and kept; the Wine
# server is restarted for each density, which Wine reads as the registry's
# LogPixels when its processes start. Screenshots, when asked for, land in
# the --shots folder as BMP files and PNG copies.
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

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver" Xvfb prlimit; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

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

# A display of our own: Xvfb picks a free number and tells it.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
display="$(cat "$display_file")"
rm -f "$display_file"
if [ -z "$display" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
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
  args=(--marrowick="$marrowick" --dpi="$dpi" "${measure[@]}")
  if [ -n "$shots" ]; then
    args+=(--shots="$shots")
  fi
  if ! "$wine" "$driver" "${args[@]}" "$@"; then
    status=1
  fi
  "$wineserver" -k 2>/dev/null || true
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
