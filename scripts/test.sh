#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs every test: the library
# tests (GoogleTest), the window tests offscreen, and the window tests that need
# a real X server, each under an Xvfb of its own (never on the user's display);
# then the same in a tree with sanitizers, and the fuzz targets briefly. Our
# own code is built with -Werror here, so a new warning fails the run.
#
# Each step is a function named in STEPS and runs in that order; a failing
# step ends the run with its status. To add a step, write a function and add
# its name to STEPS.
set -euo pipefail
source "$(dirname "$0")/setup.sh"

STEPS=(install_missing_packages build_release library_and_window_tests xserver_tests
       install_and_package clang_tests mingw_tests sanitizer_tests fuzz_briefly)

# The fuzz targets need clang and its libFuzzer runtime.
packages+=(clang libclang-rt-14-dev)

# The Windows cross build and wine to run its tests.
packages+=(g++-mingw-w64-x86-64-posix wine64)

# The package check: cpack's dpkg-shlibdeps (dpkg-dev) and file, xprop for the
# window's icon (on an Xvfb of the check's own).
packages+=(dpkg-dev file x11-utils)

ensure_runtime_dir
cmake_options+=(-DQUORVANE_WERROR=ON)

# The library's results must not depend on its thread count: the tests run
# on 8 threads (more than a small machine has), and the library tests once
# more on the calling thread alone.
library_and_window_tests() {
  say "Library and offscreen window tests, 8 threads"
  QUORVANE_THREADS=8 ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE xserver
  say "Library tests, 1 thread"
  QUORVANE_THREADS=1 ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE "xserver|huge" -E '^window\.'
}

xserver_tests() {
  # Each on an Xvfb of its own (scripts/with-xvfb.sh), also where DISPLAY is
  # set; one at a time, as each moves the pointer of its display.
  say "Window tests on a real X server (an Xvfb of their own)"
  ctest --test-dir "$build" --output-on-failure -L xserver --no-tests=ignore
}

# cmake --install into a temporary prefix, the example consumer built from it
# and run, and the Debian package built and looked into.
install_and_package() {
  say "Install, example consumer and Debian package"
  QUORVANE_JOBS="$jobs" "$root/scripts/check-install.sh" "$build"
}

# The library and its tests that need no GMP built with clang as well, its
# kernels with the portable 128-bit integers that MSVC builds take. Here and
# in the Windows build below the huge products (label huge, minutes and
# gigabytes) are left to the main build.
clang_tests() {
  local dir="${build}-clang"
  say "Library and its GMP-free tests with clang in $dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_PORTABLE_WIDE=ON \
        -DQUORVANE_GUI=OFF -DQUORVANE_GMP_TESTS=OFF "${cmake_options[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE huge
}

# The same cross-built for 64-bit Windows with MinGW-w64 and run under wine
# (the toolchain file makes wine the tests' emulator), in a wine prefix of
# its own.
mingw_tests() {
  local dir="${build}-mingw"
  say "Library and its GMP-free tests for Windows (MinGW-w64) in $dir, run under wine"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DQUORVANE_GUI=OFF -DQUORVANE_GMP_TESTS=OFF "${cmake_options[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  WINEPREFIX="$dir/wine" WINEDEBUG=-all ctest --test-dir "$dir" --output-on-failure -LE huge

  # The example consumer against the installed Windows libraries (the DLL
  # beside it, and the static library), run under wine.
  say "examples/consumer for Windows from an installed prefix, run under wine"
  local prefix="$dir/prefix" consumer="$dir/consumer" exe
  local wine
  wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
  rm -rf "$prefix" "$consumer"
  cmake --install "$dir" --prefix "$prefix" >/dev/null
  cmake -S "$root/examples/consumer" -B "$consumer" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DQuorvane_DIR="$prefix/lib/cmake/Quorvane" >/dev/null
  cmake --build "$consumer" -j"$jobs" >/dev/null
  cp "$prefix/bin/libquorvane-bigint.dll" "$consumer/"
  for exe in consumer consumer_static; do
    WINEPREFIX="$dir/wine" WINEDEBUG=-all "$wine" "$consumer/$exe.exe" | tr -d '\r' |
      diff -u "$root/examples/consumer/expected.txt" - ||
      { echo "The Windows $exe.exe printed the above" >&2; return 1; }
  done
}

# The library and offscreen window tests once more, built with AddressSanitizer
# and UndefinedBehaviorSanitizer and with every assert() on: any finding or
# failed assertion fails the test it occurs in.
sanitizer_tests() {
  local sanitize="${build}-sanitize"
  say "Building with sanitizers in $sanitize"
  cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON -DQUORVANE_ASSERTIONS=ON "${cmake_options[@]}" >/dev/null
  cmake --build "$sanitize" -j"$jobs"
  say "Library and offscreen window tests with sanitizers"
  UBSAN_OPTIONS=print_stacktrace=1 QUORVANE_THREADS=8 ctest --test-dir "$sanitize" --output-on-failure -j"$jobs" -LE "xserver|huge"
}

# Every fuzz target from its seed corpus for a few seconds: the seeds replay
# as regression cases, and a crash, a hang or a failed check fails the run.
fuzz_briefly() {
  say "Fuzz targets, ${QUORVANE_FUZZ_SECONDS:-10} s each"
  QUORVANE_THREADS=8 QUORVANE_FUZZ_BUILD="${build}-fuzz" QUORVANE_JOBS="$jobs" QUORVANE_FUZZ_CMAKE="${cmake_options[*]}" "$root/scripts/fuzz.sh" "${QUORVANE_FUZZ_SECONDS:-10}"
}

for step in "${STEPS[@]}"; do
  "$step"
done
say "All tests passed"
