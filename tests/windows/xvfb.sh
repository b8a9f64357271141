# Sourced by the Windows tests' runners: start_xvfb SIZE starts an Xvfb of
# its own at SIZE (WIDTHxHEIGHTxDEPTH), which picks a free display number
# and tells it; sets xvfb_pid and exports DISPLAY. Exits 1 when it can't.
start_xvfb() {
  local display_file display
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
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
}
