# Shared by ./run and ./test: installs missing Debian packages, then
# configures and builds what is out of date. Sourced, not run.

# Packages to build and run every program in every front-end.
CGA_RUN_PACKAGES=(g++ cmake ninja-build pkg-config zlib1g-dev libpng-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev console-data libsdl2-dev libchafa-dev libtermkey-dev)
# And to run the tests: a real window under Xvfb, its screenshots, and tmux;
# the web build (emscripten, which runs on the image's own node) and its
# pages in chromium.
CGA_TEST_PACKAGES=(xvfb xauth xdotool imagemagick tmux libx11-dev emscripten chromium)

cga_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# cga_require PACKAGE...: installs what is missing, as root; otherwise prints
# the exact command and stops.
cga_require() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local command="apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo $command" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 && $command >&2 || { echo "apt-get failed" >&2; exit 1; }
}

# cga_build DIR TARGET [CMAKE OPTIONS...]: configures DIR once, then builds
# what TARGET (all: everything) needs that is out of date.
cga_build() {
  local dir="$1" target="$2"
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$cga_root" -B "$dir" -G Ninja "$@" >&2 || exit 1
  fi
  cmake --build "$dir" --target "$target" >&2 || exit 1
}
