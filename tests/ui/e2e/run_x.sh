#!/usr/bin/env bash
# Runs one of the Python drivers here (each starts its own X servers, window
# managers and D-Bus sessions) on the real marrowick binary, in a scratch
# directory that is removed afterwards.
# Usage: run_x.sh DRIVER.py MARROWICK_BINARY [ARGS...]
set -euo pipefail
driver="$(cd "$(dirname "$0")" && pwd)/${1:?usage: $0 DRIVER.py MARROWICK_BINARY [ARGS...]}"
binary="$(realpath "${2:?usage: $0 DRIVER.py MARROWICK_BINARY [ARGS...]}")"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Debian's own Python: python3-xlib, python3-gi and pyatspi are Debian packages;
# -B: the drivers share modules, and leave no bytecode in the source tree.
/usr/bin/python3 -B "$driver" "$binary" "$work" "$@"
