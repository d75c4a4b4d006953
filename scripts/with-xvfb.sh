#!/usr/bin/env bash
# Runs a command on an Xvfb of its own, started for it and stopped after it,
# whatever DISPLAY says: the window tests that move the pointer never touch
# the user's desktop.
#
#   scripts/with-xvfb.sh COMMAND [ARGUMENT ...]
set -euo pipefail
source "$(dirname "$0")/xvfb.sh"
command -v Xvfb >/dev/null || { echo "Xvfb is needed (Debian package xvfb)" >&2; exit 1; }
trap stop_xvfb EXIT
start_xvfb
unset WAYLAND_DISPLAY XAUTHORITY
"$@"
