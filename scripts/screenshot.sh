#!/usr/bin/env bash
# Starts the program on an Xvfb of its own, runs one operation ("aⁿ" with the
# start values a = 3104 and n = 12) and saves a picture of the window, by
# default as docs/window.png; then runs it again with n = 20000 (a result of
# 69839 digits), asks for the result's length and saves a second picture, by
# default as docs/window-long-result.png. Installs what is missing first,
# like run.sh.
#
#   scripts/screenshot.sh [picture.png [long-result.png]]
set -euo pipefail
here="$(dirname "$0")"
source "$here/setup.sh"
source "$here/xvfb.sh"

packages+=(imagemagick)
picture="$(realpath -m "${1:-$root/docs/window.png}")"
long_picture="$(realpath -m "${2:-$root/docs/window-long-result.png}")"

install_missing_packages
build_release --target quorvane

ensure_runtime_dir
# Always a display of its own, so the picture never shows a desktop around.
start_xvfb
app_pid=""
finish() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  stop_xvfb
  [ -z "$own_runtime_dir" ] || rm -rf "$own_runtime_dir"
}
trap finish EXIT

say "Starting the program on $DISPLAY"
"$build/quorvane" &
app_pid=$!
window="$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvane  Ov 02-2021$' | head -n1)"
[ -n "$window" ] || { echo "The window did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 0.5

# The operations: a click on the first one ("a + b"), then the arrow keys to
# "aⁿ" (fourth column, second line); Enter starts it.
say "Running aⁿ"
xdotool mousemove --window "$window" 40 168 click 1
xdotool key --delay 50 Right Right Right Down Return
sleep 1

mkdir -p "$(dirname "$picture")"
import -window "$window" -strip "PNG8:$picture"
say "Saved $picture ($(stat -c %s "$picture") bytes)"

# Field n (its middle at 120, 92) to 20000; Enter there reads it and starts.
say "Running aⁿ with n = 20000"
xdotool mousemove --window "$window" 120 92 click 1
xdotool key ctrl+a
xdotool type --delay 50 20000
xdotool key Return
sleep 2
# "Länge Ergebnis" (its middle at 452, 340).
xdotool mousemove --window "$window" 452 340 click 1
xdotool mousemove --window "$window" 700 20
sleep 1
mkdir -p "$(dirname "$long_picture")"
import -window "$window" -strip "PNG8:$long_picture"
say "Saved $long_picture ($(stat -c %s "$long_picture") bytes)"
