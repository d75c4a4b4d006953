#!/usr/bin/env bash
# Measures the results pane holding a result line of a million and one of ten
# million digits, through the real window on an X server: a change of the text
# height, of the window's width, scrolling to the end and typing inside the
# long line. Installs what is missing, builds the benchmark build and runs on
# DISPLAY, or on an Xvfb of its own when there is none.
#
#   scripts/pane-bench.sh [digits ...]     default: 1000000 10000000
set -euo pipefail
here="$(dirname "$0")"
source "$here/setup.sh"
source "$here/xvfb.sh"

packages+=(libbenchmark-dev)
build="${QUORVANE_BENCH_BUILD:-$root/build-bench}"

install_missing_packages
say "Building the pane benchmark in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BENCH=ON -DQUORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target pane_bench

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
  trap stop_xvfb EXIT
  start_xvfb
fi
say "Measuring on $DISPLAY"
"$build/bench/pane_bench" "$@"
