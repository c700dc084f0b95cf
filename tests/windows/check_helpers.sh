# Sourced by the Windows checks: one line per check and their count, a path in wine's Z: form,
# and waiting for a window to come up.
passed=0 failed=0
check() {  # check NAME COMMAND...: one line per check, and a count at the end
  if "${@:2}"; then passed=$((passed + 1)); echo "PASS   : $1"; else failed=$((failed + 1)); echo "FAIL!  : $1"; fi
}
win() { echo "Z:${1//\//\\}"; }
window_shown() {  # window_shown TITLE SECONDS: waits for a window of that name
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    xdotool search --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
