#!/usr/bin/env bash
# The read command on 1,000,000 rooms, the Windows window under 64-bit Wine
# against the Linux window, on this machine in one run: the seconds from the
# click to the sorted list, and the peak memory the list grows by per line.
# Target: the Windows window within 1.5 times the Linux one. Exits 1 when
# missed. The sizes of the Windows programs are printed too.
#   bench/windows/click_to_sorted.sh LINUX_TREE WINDOWS_TREE
# LINUX_TREE: build/ (with its benchmarks); WINDOWS_TREE: build-win64/.
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: click_to_sorted.sh LINUX_TREE WINDOWS_TREE" >&2
  exit 2
fi
linux="$(realpath "$1")"
windows="$(realpath "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../.."

# The Linux window offscreen (bench/ui/read_command_bench), the Windows one
# on Xvfb: the Windows figure includes drawing on a real display. Each the
# median of three.
linux_runs=()
for _ in 1 2 3; do
  linux_out="$("$linux/bench/ui/read_command_bench" "$linux/cli/roomnames" "$linux/bench/make_block" 2>/dev/null)"
  linux_runs+=("$(sed -n 's/^click to sorted list *\([0-9.]*\) s$/\1/p' <<<"$linux_out")")
done
windows_out="$("$root/tests/windows/e2e/run_window_e2e.sh" --dpi 96 \
  --prefix "$windows/tests/windows/e2e/wine-prefix" --measure \
  "$windows/tests/windows/e2e/window_e2e_test.exe" "$windows/ui/marrowick.exe")"

linux_s="$(printf '%s\n' "${linux_runs[@]}" | sort -n | sed -n 2p)"
linux_bytes="$(sed -n 's/.*MB, \([0-9.]*\) bytes per line.*/\1/p' <<<"$linux_out")"
windows_s="$(sed -n 's/^click to 1,000,000 sorted lines at 96 dpi: \([0-9.]*\) s.*/\1/p' <<<"$windows_out")"
windows_bytes="$(sed -n 's/^peak memory growth: \([0-9.]*\) bytes per line.*/\1/p' <<<"$windows_out")"
if [ -z "$linux_s" ] || [ -z "$windows_s" ]; then
  printf 'no figure read:\n%s\n%s\n' "$linux_out" "$windows_out" >&2
  exit 1
fi
ratio="$(awk -v w="$windows_s" -v l="$linux_s" 'BEGIN { printf "%.2f", w / l }')"
echo "click to 1,000,000 sorted lines (median of 3): Windows under Wine $windows_s s, Linux $linux_s s (${linux_runs[*]})"
echo "ratio $ratio  (target <= 1.5)"
echo "peak memory growth per line: Windows ${windows_bytes:-?} B, Linux ${linux_bytes:-?} B"
for program in "$windows/ui/marrowick.exe" "$windows/cli/roomnames.exe"; do
  stripped="$(mktemp)"
  x86_64-w64-mingw32-strip --strip-all -o "$stripped" "$program"
  echo "$(basename "$program"): $(stat -c %s "$program") bytes as built, $(stat -c %s "$stripped") stripped"
  rm -f "$stripped"
done
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }'
