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
source "$(dirname "$0")/xvfb.sh"

STEPS=(install_missing_packages build_release library_and_window_tests xserver_tests
       sanitizer_tests fuzz_briefly)

# The fuzz targets need clang and its libFuzzer runtime.
packages+=(clang libclang-rt-14-dev)

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

library_and_window_tests() {
  say "Library and offscreen window tests"
  ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE xserver
}

xserver_tests() {
  if [ -z "${DISPLAY:-}" ]; then
    trap stop_xvfb EXIT
    start_xvfb
    say "Window tests on a real X server (Xvfb on $DISPLAY)"
  else
    say "Window tests on a real X server ($DISPLAY)"
  fi
  # One at a time: they move the one pointer of the display.
  ctest --test-dir "$build" --output-on-failure -L xserver --no-tests=ignore
}

# The library and offscreen window tests once more, built with AddressSanitizer
# and UndefinedBehaviorSanitizer: any finding fails the test it occurs in.
sanitizer_tests() {
  local sanitize="${build}-sanitize"
  say "Building with sanitizers in $sanitize"
  cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON >/dev/null
  cmake --build "$sanitize" -j"$jobs"
  say "Library and offscreen window tests with sanitizers"
  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir "$sanitize" --output-on-failure -j"$jobs" -LE "xserver|huge"
}

# Every fuzz target from its seed corpus for a few seconds: the seeds replay
# as regression cases, and a crash, a hang or a failed check fails the run.
fuzz_briefly() {
  say "Fuzz targets, ${QUORVANE_FUZZ_SECONDS:-10} s each"
  QUORVANE_FUZZ_BUILD="${build}-fuzz" QUORVANE_JOBS="$jobs" "$root/scripts/fuzz.sh" "${QUORVANE_FUZZ_SECONDS:-10}"
}

for step in "${STEPS[@]}"; do
  "$step"
done
say "All tests passed"
