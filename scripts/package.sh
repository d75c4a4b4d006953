#!/usr/bin/env bash
# Builds the Debian package quorvane_<version>_amd64.deb of the optimised build
# (the program, its menu entry and icon, the library with its headers, CMake
# package files and pkg-config file, all under /usr) and prints its path.
# Installs what is missing first, like run.sh.
#
#   QUORVANE_PACKAGE_DIR   where the .deb goes (default: <build>/package)
#
# Install it with   sudo apt-get install ./quorvane_<version>_amd64.deb
set -euo pipefail
source "$(dirname "$0")/setup.sh"

# cpack's DEB generator: dpkg-shlibdeps (dpkg-dev) reads the dependencies
# from the binaries, file tells it which files are binaries.
packages+=(dpkg-dev file)
out="$(realpath -m "${QUORVANE_PACKAGE_DIR:-$build/package}")"

install_missing_packages
build_release
say "Packaging into $out"
mkdir -p "$out"
rm -f "$out"/quorvane_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
rm -rf "$out/_CPack_Packages"
ls "$out"/quorvane_*_amd64.deb
