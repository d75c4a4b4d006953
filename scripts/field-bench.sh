#!/usr/bin/env bash
# Measures fields a and b holding results of a million and of ten million
# digits, through the real window on an X server: the tools that fill them,
# paints, typing, cursor keys, focus moves with their exit handling, typing
# through the X server (xdotool) and the processor time of the idle window.
# Installs what is missing, builds the benchmark build and runs on DISPLAY, or
# on an Xvfb of its own when there is none.
#
#   scripts/field-bench.sh [digits ...]     default: 1000000 10000000
set -euo pipefail
here="$(dirname "$0")"
source "$here/setup.sh"
source "$here/xvfb.sh"

packages+=(libbenchmark-dev)
build="${QUORVANE_BENCH_BUILD:-$root/build-bench}"

install_missing_packages
say "Building the field benchmark in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BENCH=ON -DQUORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target field_bench

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
  trap stop_xvfb EXIT
  start_xvfb
fi
say "Measuring on $DISPLAY"
"$build/bench/field_bench" "$@"
