#!/usr/bin/env bash
# Checks what `cmake --install` and the Debian package deliver, from an
# optimised build that test.sh (or setup.sh's build_release) has made:
#  - installs into a temporary prefix; the installed program answers
#    --version and --help, links no GMP, and opens its window (on an Xvfb of
#    its own) with the icon in the title bar;
#  - the shared library has its SONAME and exports none of the kernels;
#  - builds examples/consumer from the prefix with find_package (shared and
#    static) and with pkg-config, runs each and compares its output;
#  - builds the .deb and checks its fields and contents with dpkg-deb.
#
#   scripts/check-install.sh [build directory]
set -euo pipefail
source "$(dirname "$0")/setup.sh"
source "$(dirname "$0")/xvfb.sh"
build="$(realpath "${1:-$build}")"

fail() { echo "check-install: $*" >&2; exit 1; }

work="$(mktemp -d)"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/prefix"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

say "Installing into $prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvane share/applications/quorvane.desktop \
         share/icons/hicolor/scalable/apps/quorvane.svg share/icons/hicolor/48x48/apps/quorvane.png \
         include/quorvane/uBigIntCore.h include/quorvane/uBigInt.h \
         lib/libquorvane-bigint.a lib/libquorvane-bigint.so.$version \
         lib/cmake/Quorvane/QuorvaneConfig.cmake lib/pkgconfig/quorvane-bigint.pc; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

# The program: its command line works without a display, and it never links GMP.
answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quorvane" --version)"
[ "$answer" = "quorvane $version" ] || fail "--version said '$answer', not 'quorvane $version'"
answer="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quorvane" --help)"
grep -q -- '--version' <<<"$answer" || fail "--help does not list --version"
if ldd "$prefix/bin/quorvane" | grep libgmp; then fail "the program links GMP"; fi

# The shared library: SONAME libquorvane-bigint.so.<major>, the kernels hidden.
major="${version%%.*}"
objdump -p "$prefix/lib/libquorvane-bigint.so.$version" | grep "SONAME *libquorvane-bigint.so.$major\$" \
  || fail "the shared library lacks the SONAME libquorvane-bigint.so.$major"
exported="$(nm -D --defined-only "$prefix/lib/libquorvane-bigint.so.$version" | c++filt)"
header="$prefix/include/quorvane/uBigIntCore.h"
if grep -nE '^(class|struct|extern|void|bool|u?int(8|16|32|64)_t|double|std::) ' "$header" | grep -v QUORVANE_API; then
  fail "declared in uBigIntCore.h without QUORVANE_API (above): the shared library hides it"
fi
for name in $(sed -n 's/^QUORVANE_API [A-Za-z0-9_]* \([A-Za-z0-9_]*\)(.*/\1/p' "$header"); do
  grep -q " $name(" <<<"$exported" || fail "$name is not exported"
done
for name in $(sed -n 's/^class QUORVANE_API \([A-Za-z0-9_]*\) .*/\1/p' "$header"); do
  grep -q "typeinfo for $name\$" <<<"$exported" || fail "the error class $name is not exported"
done
if grep -E ' (mag|bigint_detail)::' <<<"$exported"; then fail "kernels are exported (above)"; fi

# The window of the installed program carries the icon: on an Xvfb of the
# check's own, whatever DISPLAY says.
start_xvfb
unset WAYLAND_DISPLAY XAUTHORITY
"$prefix/bin/quorvane" >/dev/null 2>&1 &
app_pid=$!
window="$(timeout 20 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Quorvane' | head -n1)"
[ -n "$window" ] || fail "the installed program showed no window"
icon="$(xprop -id "$window" _NET_WM_ICON)"
grep -q 'Icon (48 x 48)' <<<"$icon" || fail "the window has no icon"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
stop_xvfb

# The example consumer from the prefix.
expected="$root/examples/consumer/expected.txt"
say "Building examples/consumer with find_package(Quorvane)"
cmake -S "$root/examples/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" -j"$jobs" >/dev/null
"$work/consumer/consumer" | diff -u "$expected" - || fail "the consumer (shared) printed the above"
"$work/consumer/consumer_static" | diff -u "$expected" - || fail "the consumer (static) printed the above"
ldd "$work/consumer/consumer" | grep "libquorvane-bigint.so.$major => $prefix/lib/" \
  || fail "the consumer does not use the installed shared library"

say "Building examples/consumer with pkg-config"
mkdir "$work/pc"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/pc" -f "$root/examples/consumer/Makefile"
LD_LIBRARY_PATH="$prefix/lib" "$work/pc/consumer" | diff -u "$expected" - \
  || fail "the consumer (pkg-config) printed the above"

# The Debian package.
say "Building and checking the Debian package"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null 2>&1 || fail "cpack failed"
deb="$work/package/quorvane_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $(basename "$deb")"
info="$(dpkg-deb -I "$deb")"
grep -q '^ Package: quorvane$' <<<"$info" || fail "package name"
grep -q "^ Version: $version\$" <<<"$info" || fail "package version"
grep -q '^ Architecture: amd64$' <<<"$info" || fail "package architecture"
depends="$(sed -n 's/^ Depends: //p' <<<"$info")"
for dep in libc6 libstdc++6 libqt6widgets6; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
if grep -q gmp <<<"$depends"; then fail "the package depends on GMP: $depends"; fi
grep -q 'shlibs' <<<"$info" || fail "no shlibs file for the shared library"
contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for f in usr/bin/quorvane usr/share/applications/quorvane.desktop \
         usr/share/icons/hicolor/scalable/apps/quorvane.svg usr/share/icons/hicolor/256x256/apps/quorvane.png \
         usr/include/quorvane/uBigInt.h usr/lib/libquorvane-bigint.so.$version usr/lib/libquorvane-bigint.a \
         usr/lib/cmake/Quorvane/QuorvaneTargets.cmake usr/lib/pkgconfig/quorvane-bigint.pc; do
  grep -qx "./$f" <<<"$contents" || fail "the package lacks /$f"
done
say "Install, example consumer and package checked"
