#!/usr/bin/env bash
# Runs the real marrowick binary in a real X server (Xvfb, with openbox as the
# window manager) and a private D-Bus session, and drives it through the
# accessibility bus as a screen reader would, with the driver named (by
# default e2e_atspi.py).
# Usage: run_e2e.sh MARROWICK_BINARY [DRIVER.py]
set -euo pipefail
binary="$(realpath "${1:?usage: $0 MARROWICK_BINARY [DRIVER.py]}")"
driver="${2:-e2e_atspi.py}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display and writes its number once the server is up.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# A driver may end the manager, to see the window on a bare X server.
export E2E_WM_PID=$!

cd "$work"
# Debian's own Python: pyatspi comes as a Debian package.
timeout 120 dbus-run-session -- /usr/bin/python3 "$here/$driver" "$binary" "$work"
