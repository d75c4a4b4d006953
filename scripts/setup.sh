# Shared by run.sh and test.sh (sourced, not run): installs the Debian
# packages that are missing and configures and builds the optimised build.
#
#   QUORVANE_BUILD   build directory (default: build beside the sources)
#   QUORVANE_JOBS    parallel compile jobs (default: the number of cores)

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVANE_BUILD:-$root/build}"
jobs="${QUORVANE_JOBS:-$(nproc)}"

# Enough on a fresh Debian 12 to build, run the tests offscreen and under
# Xvfb, and show every caption with real glyphs.
packages=(g++ make cmake pkg-config qt6-base-dev
          xvfb xauth xdotool fonts-dejavu-core fonts-liberation
          libgtest-dev libgmock-dev libgmp-dev libtbb-dev)

# Extra options of the configure step (test.sh adds -DQUORVANE_WERROR=ON).
cmake_options=()

say() { printf '==> %s\n' "$*"; }

install_missing_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages (${missing[*]}) and no sudo to install them." >&2; exit 1; }
    sudo=(sudo)
  fi
  say "Installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

build_release() {
  say "Building (Release) in $build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${cmake_options[@]}" >/dev/null
  cmake --build "$build" -j"$jobs" "$@"
}

# Qt wants a private runtime folder; as root or over ssh there is often none,
# and it says so at every start. A folder of our own, when none is set.
ensure_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR="$(mktemp -d)"
    chmod 700 "$XDG_RUNTIME_DIR"
    own_runtime_dir="$XDG_RUNTIME_DIR"
  fi
  export XDG_RUNTIME_DIR
}
own_runtime_dir=""
