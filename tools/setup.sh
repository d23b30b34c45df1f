# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by ./run and ./test: installs missing Debian packages, then
# configures and builds what is out of date. Sourced, not run.

# Packages to build and run every program in every front-end.
CGA_RUN_PACKAGES=(g++ cmake ninja-build pkg-config zlib1g-dev libpng-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev libchafa-dev libtermkey-dev libncurses-dev libx11-dev
  xdg-user-dirs)
# And to run the tests: a real window under Xvfb, its screenshots, and tmux.
CGA_TEST_PACKAGES=(xvfb xauth xdotool imagemagick tmux libx11-dev python3 python3-pyte xterm x11-utils xclip openbox
  x11-xkb-utils)
# Recording: giflib and FFmpeg's libraries to build; ffprobe and ffmpeg to
# read the recordings back in the tests.
CGA_RUN_PACKAGES+=(libgif-dev libavformat-dev libavcodec-dev libavutil-dev)
CGA_TEST_PACKAGES+=(ffmpeg)
# And the instruction guard: callgrind counts every scripted run.
CGA_TEST_PACKAGES+=(valgrind)
# And the key-to-picture benchmark's XTEST (bench/window_key_latency.sh).
CGA_TEST_PACKAGES+=(libxtst-dev)
# And the fuzzers: clang with libFuzzer and its sanitizers.
CGA_TEST_PACKAGES+=(clang libclang-rt-14-dev libfuzzer-14-dev)
# And to build the Debian packages (debhelper) and check them and the
# install with Debian's own tools.
CGA_TEST_PACKAGES+=(build-essential dpkg-dev debhelper file lintian desktop-file-utils appstream man-db)
# And the web build (emscripten, which runs on the image's own node) and its
# pages in chromium.
CGA_TEST_PACKAGES+=(emscripten chromium)
# npm installs the pages' pinned test tools: Debian's nodejs comes without it,
# in a package of its own. (A nodejs from elsewhere that bundles its own npm
# would conflict with Debian's: it is left as it is.)
command -v npm >/dev/null 2>&1 || CGA_TEST_PACKAGES+=(npm)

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
# what TARGET (all: everything) needs that is out of date. With cga_quiet=1
# (./run) the build's output goes to DIR/build.log and is shown only when the
# build fails; a terminal sees one progress line while it works, then
# nothing, so that the program's own screen starts clean.
cga_build() {
  local dir="$1" target="$2"
  shift 2
  if [ "${cga_quiet:-0}" != 1 ]; then
    if [ ! -f "$dir/build.ninja" ]; then
      cmake -S "$cga_root" -B "$dir" -G Ninja "$@" >&2 || exit 1
    fi
    cmake --build "$dir" --target "$target" >&2 || exit 1
    return 0
  fi
  mkdir -p "$dir"
  local log="$dir/build.log" status=0
  : >"$log"
  if [ ! -f "$dir/build.ninja" ]; then
    [ -t 2 ] && printf 'configuring the build...' >&2
    cmake -S "$cga_root" -B "$dir" -G Ninja "$@" >>"$log" 2>&1 || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    # Whether anything is out of date, without building: a dry run.
    if ! ninja -C "$dir" -n "$target" 2>/dev/null | grep -q "no work to do"; then
      [ -t 2 ] && printf '\r\033[Kbuilding %s...' "$target" >&2
      cmake --build "$dir" --target "$target" >>"$log" 2>&1 || status=$?
    fi
  fi
  [ -t 2 ] && printf '\r\033[K' >&2
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "the build failed (its output is in $log)" >&2
    exit 1
  fi
}
