#!/usr/bin/env bash
# Runs one of the window benchmarks (field or pane) through the real window
# on an X server: installs what is missing, builds the benchmark build and
# runs on DISPLAY, or on an Xvfb of its own when there is none.
#
#   scripts/window-bench.sh field|pane [digits ...]
set -euo pipefail
here="$(dirname "$0")"
source "$here/setup.sh"
source "$here/xvfb.sh"

case "${1:-}" in
  field | pane) target="${1}_bench"; shift ;;
  *) echo "usage: $0 field|pane [digits ...]" >&2; exit 2 ;;
esac

packages+=(libbenchmark-dev)
build="${QUORVANE_BENCH_BUILD:-$root/build-bench}"

install_missing_packages
say "Building $target in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BENCH=ON -DQUORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "$target"

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ]; then
  trap stop_xvfb EXIT
  start_xvfb
fi
say "Measuring on $DISPLAY"
"$build/bench/$target" "$@"
