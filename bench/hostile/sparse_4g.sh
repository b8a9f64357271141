#!/usr/bin/env bash
# The roomnames command on a sparse block of about 4.5 GiB, almost all of it a
# hole, with real records straddling and past the 4 GiB mark: prints the peak
# memory and the time of one read to /dev/null, fails when the peak is 64 MiB
# or more or when a record past 4 GiB is missing or out of place.
#   sparse_4g.sh PATH/TO/roomnames [DIRECTORY FOR THE FILE]
# Needs /usr/bin/time (Debian package time). The file is removed on every exit.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH/TO/roomnames [DIRECTORY]" >&2
  exit 2
fi
bin="$1"
work="$(mktemp -d "${2:-${TMPDIR:-/tmp}}/sparse-4g.XXXXXX")"
trap 'rm -rf "$work"' EXIT
file="$work/sparse.srb"

limit_kib=$((64 * 1024))
records=483183819                  # 8 + 10 * records + 1 bytes: just over 4.5 GiB
size=$((8 + 10 * records + 1))

# write_record INDEX ROOM NAME: the record at 8 + 10 * INDEX, which is line
# INDEX + 1 of the output.
write_record() {
  local index=$1 room=$2 name=$3 bytes i
  bytes=$(printf '\\0%03o' "$room")
  for ((i = 0; i < 9; i++)); do
    if ((i < ${#name})); then
      bytes+=$(printf '\\0%03o' $((255 - $(printf '%d' "'${name:i:1}"))))
    else
      bytes+='\0377'
    fi
  done
  printf '%b' "$bytes" | dd of="$file" bs=10 count=1 seek=$((8 + 10 * index)) oflag=seek_bytes \
    conv=notrunc status=none
}

truncate -s "$size" "$file"
# 2^32 = 4294967296 lies inside the record at index 429496728 (bytes
# 4294967288 to 4294967297).
declare -A expected=(
  ["Room 42: Straddle"]=$((429496728 + 1))
  ["Room 43: Past4GiB"]=$((429496729 + 123457 + 1))
  ["Room 255: LastRoom9"]=$records
)
write_record 429496728 42 Straddle
write_record $((429496729 + 123457)) 43 Past4GiB
write_record $((records - 1)) 255 LastRoom9
echo "file: $size bytes, $(du -k "$file" | cut -f1) KiB on disk, $records records"

/usr/bin/time -v -o "$work/time" "$bin" -0 "$file" >/dev/null
peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
elapsed=$(awk -F': ' '/Elapsed \(wall clock\) time/ {print $2}' "$work/time")
cpu_user=$(awk -F': ' '/User time/ {print $2}' "$work/time")
cpu_system=$(awk -F': ' '/System time/ {print $2}' "$work/time")
echo "peak RSS: $peak_kib KiB (limit $limit_kib KiB)"
echo "time: $elapsed wall, ${cpu_user}s user, ${cpu_system}s system"

failed=0
if ((peak_kib >= limit_kib)); then
  echo "FAIL: peak RSS $peak_kib KiB is not under $limit_kib KiB" >&2
  failed=1
fi

# The line number of every line naming a room, and the last line, in one pass.
patterns=()
for line in "${!expected[@]}"; do
  patterns+=(-e "$line")
done
mkfifo "$work/copy"
tail -z -n 1 <"$work/copy" | tr -d '\0' >"$work/last" &
last_pid=$!
set +e
"$bin" -0 "$file" | tee "$work/copy" | LC_ALL=C grep -zanxF "${patterns[@]}" |
  tr '\0' '\n' >"$work/found"
status=${PIPESTATUS[0]}
set -e
wait "$last_pid"
if ((status != 0)); then
  echo "FAIL: $bin exited with $status" >&2
  failed=1
fi
for line in "${!expected[@]}"; do
  if grep -qxF "${expected[$line]}:$line" "$work/found"; then
    echo "ok: \"$line\" is line ${expected[$line]}"
  else
    echo "FAIL: \"$line\" is not line ${expected[$line]}; found: $(tr '\n' ' ' <"$work/found")" >&2
    failed=1
  fi
done
if [ "$(cat "$work/last")" != "Room 255: LastRoom9" ]; then
  echo "FAIL: the last line is not the last record's" >&2
  failed=1
fi
exit "$failed"
