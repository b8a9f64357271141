#!/usr/bin/env bash
# Times roomnames against cat and xxd in one run, prints every figure with its
# peers' and the targets, and exits 1 when a target is missed.
#  - Throughput: `roomnames -0` on a 10,000,000-room block to /dev/null, against
#    `cat` and `xxd -p` of it, median of five runs each. Targets: at most 5x
#    cat's wall-clock time, at most 0.10 of xxd's.
#  - Start-up: `roomnames` on a 1,000-room block, where starting the process is
#    nearly all of it, against `cat` of it, median of 20 runs each. Target: at
#    most 1.3x cat, in wall-clock time and in CPU time (user + system) alike.
# Usage: roomnames_vs_tools.sh BUILD_DIR [ROOMS]
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [ROOMS]}"
rooms="${2:-10000000}"
command -v python3 > /dev/null || { echo "$0: needs python3 to time the runs" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/make_block" "$rooms" "$work/large.srb"
"$build/bench/make_block" 1000 "$work/small.srb"

python3 - "$build/cli/roomnames" "$work/large.srb" "$work/small.srb" "$rooms" <<'EOF'
import os
import shutil
import statistics
import sys
import time

roomnames, large, small, rooms = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
cat, xxd = shutil.which("cat"), shutil.which("xxd")
if not cat or not xxd:
    sys.exit("cat and xxd are needed")
null = os.open(os.devnull, os.O_WRONLY)


def run(argv):
    """Wall-clock and CPU seconds of one run, standard output to /dev/null."""
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return wall, usage.ru_utime + usage.ru_stime


def medians(commands, runs):
    """Median wall-clock and CPU seconds of each command."""
    for argv in commands.values():
        run(argv)  # the file in the page cache, the program in memory
    times = {name: [] for name in commands}
    # In turns, so that a change in the machine's load falls on all alike.
    for _ in range(runs):
        for name, argv in commands.items():
            times[name].append(run(argv))
    return {name: (statistics.median(wall for wall, _ in samples),
                   statistics.median(cpu for _, cpu in samples)) for name, samples in times.items()}


missed = []


def ratio(label, value, target):
    ok = value <= target
    print(f"{label:26} {value:8.3f}  (target <= {target:g}){'' if ok else '  MISSED'}")
    if not ok:
        missed.append(label)


large_times = medians({"roomnames -0": [roomnames, "-0", large],
                       "xxd -p": [xxd, "-s", "8", "-c", "10", "-p", large],
                       "cat": [cat, large]}, 5)
print(f"throughput: {rooms} rooms ({(8 + 10 * rooms + 1) / 1e6:.1f} MB), median of 5")
for name, (wall, cpu) in large_times.items():
    print(f"  {name:24} {wall:8.3f} s wall {cpu:8.3f} s CPU")
ratio("  roomnames / xxd, wall", large_times["roomnames -0"][0] / large_times["xxd -p"][0], 0.10)
ratio("  roomnames / cat, wall", large_times["roomnames -0"][0] / large_times["cat"][0], 5)

small_times = medians({"roomnames": [roomnames, small], "cat": [cat, small]}, 20)
print("start-up: 1000 rooms, median of 20")
for name, (wall, cpu) in small_times.items():
    print(f"  {name:24} {wall * 1e3:8.3f} ms wall {cpu * 1e3:7.3f} ms CPU")
ratio("  roomnames / cat, wall", small_times["roomnames"][0] / small_times["cat"][0], 1.3)
ratio("  roomnames / cat, CPU", small_times["roomnames"][1] / small_times["cat"][1], 1.3)
sys.exit(1 if missed else 0)
EOF
