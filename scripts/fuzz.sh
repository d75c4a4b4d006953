#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, every assert() on, and runs each
# for a bounded time.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
#
# SECONDS is the time per target (default 60); TARGET names like strtobig or
# fuzz_strtobig pick targets (default: all). Each target starts from its seed
# corpus in fuzz/corpus/NAME, copied into the build directory so the
# repository's seeds stay small; new inputs and crash artifacts stay there
# (build-fuzz/corpus/NAME, build-fuzz/artifacts/NAME). Exits non-zero when a
# target crashes, hangs (one input over 10 s) or runs out of memory.
# QUORVANE_FUZZ_CMAKE holds further configure options (test.sh passes
# -DQUORVANE_WERROR=ON).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVANE_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVANE_FUZZ=ON -DQUORVANE_ASSERTIONS=ON -DQUORVANE_GUI=OFF -DQUORVANE_TESTS=OFF ${QUORVANE_FUZZ_CMAKE:-} >/dev/null
mkdir -p "$build"
if ! cmake --build "$build" -j"${QUORVANE_JOBS:-4}" >"$build/build.log" 2>&1; then
  tail -30 "$build/build.log"
  exit 1
fi

targets=()
if [ $# -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do [ -x "$exe" ] && targets+=("$(basename "$exe")"); done
else
  for t in "$@"; do targets+=("fuzz_${t#fuzz_}"); done
fi

status=0
printf '%-22s %12s %10s %8s\n' target executions exec/s result
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true
  log="$build/$name.log"
  result=ok
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" >"$log" 2>&1; then
    result=FAILED
    status=1
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  printf '%-22s %12s %10s %8s\n' "$target" "${execs:-?}" "${rate:-?}" "$result"
  if [ "$result" != ok ]; then
    grep -E 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$log" | head -20 || true
  fi
done
exit $status
