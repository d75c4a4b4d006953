#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs every test: the library
# tests (GoogleTest), the window tests offscreen, and the window tests that need
# a real X server, under an Xvfb of their own when there is no DISPLAY.
#
# Each step is a function named in STEPS and runs in that order; a failing
# step ends the run with its status. To add a step, write a function and add
# its name to STEPS.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

STEPS=(install_missing_packages build_release library_and_window_tests xserver_tests)

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

library_and_window_tests() {
  say "Library and offscreen window tests"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE xserver
}

xvfb_pid=""
stop_xvfb() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; }

# Starts Xvfb on a free display and exports DISPLAY once it accepts clients.
start_xvfb() {
  local fdfile
  fdfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap stop_xvfb EXIT
  local i
  for i in $(seq 100); do
    [ -s "$fdfile" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$fdfile" ] || { echo "Xvfb did not report its display" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

xserver_tests() {
  if [ -z "${DISPLAY:-}" ]; then
    start_xvfb
    say "Window tests on a real X server (Xvfb on $DISPLAY)"
  else
    say "Window tests on a real X server ($DISPLAY)"
  fi
  # One at a time: they move the one pointer of the display.
  ctest --test-dir "$build" --output-on-failure -L xserver --no-tests=ignore
}

for step in "${STEPS[@]}"; do
  "$step"
done
say "All tests passed"
