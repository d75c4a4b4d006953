#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and opens its window;
# returns when the window is closed.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

install_missing_packages
build_release --target quorvane

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built $build/quorvane, but there is no display to open its window on" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Run this in a desktop session or over ssh -X." >&2
  exit 1
fi
ensure_runtime_dir
[ -z "$own_runtime_dir" ] || trap 'rm -rf "$own_runtime_dir"' EXIT
say "Starting $build/quorvane (this terminal returns when the window is closed)"
"$build/quorvane"
