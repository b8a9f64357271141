#!/usr/bin/env bash
# The fault file system (fault_fs.py) as a ctest fixture, for the test
# programs that read through it:
#   fault_fs_fixture.sh mount DIR     mounts DIR/source at DIR/mount
#   fault_fs_fixture.sh unmount DIR   unmounts it and removes DIR
# The tests find DIR in MARROWICK_FAULT_FS, write their files to DIR/source
# and read them through DIR/mount; DIR/mount/.mounted shows the mount is up.
# Where FUSE can't be had, mount says why in DIR/unmounted and exits 0: the
# rows that need it then skip, giving that reason.
set -euo pipefail
command="${1:-}"
dir="${2:-}"
if [ -z "$dir" ] || { [ "$command" != mount ] && [ "$command" != unmount ]; }; then
  echo "usage: fault_fs_fixture.sh mount|unmount DIR" >&2
  exit 2
fi
fault_fs="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/fault_fs.py"

unmount() {
  if mountpoint -q "$dir/mount" 2>/dev/null; then
    fusermount3 -u -z "$dir/mount"
  fi
  if [ -s "$dir/pid" ]; then
    local pid
    pid="$(cat "$dir/pid")"
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  fi
}

if [ "$command" = unmount ]; then
  unmount
  rm -rf "$dir"
  exit 0
fi

# What a run that stopped half way left behind goes first.
unmount
rm -rf "$dir"
mkdir -p "$dir/source" "$dir/mount"
why=""
if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
  why="no /dev/fuse to open here"
elif ! command -v fusermount3 >/dev/null; then
  why="no fusermount3 (Debian's fuse3) here"
elif ! /usr/bin/python3 -c "import fuse" 2>/dev/null; then
  why="no FUSE for Python (Debian's python3-fuse) here"
fi
if [ -n "$why" ]; then
  echo "$why" >"$dir/unmounted"
  echo "fault_fs_fixture: not mounted: $why"
  exit 0
fi
touch "$dir/source/.mounted"
# Its own session, its output to a file: ctest waits for the fixture's
# output to end, and the file system outlives this script.
setsid /usr/bin/python3 "$fault_fs" "$dir/source" "$dir/mount" </dev/null >"$dir/log" 2>&1 &
echo $! >"$dir/pid"
for _ in $(seq 100); do
  [ -e "$dir/mount/.mounted" ] && exit 0
  kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
  sleep 0.1
done
echo "fault_fs_fixture: $dir/mount did not come up:" >&2
cat "$dir/log" >&2
unmount
exit 1
