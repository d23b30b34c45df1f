#!/usr/bin/env bash
# tools/package.sh [BUILD_DIR]: makes the Debian package, cga-programs_VERSION_ARCH.deb,
# in BUILD_DIR/package (BUILD_DIR: build-package). The programs are built
# with Debian's own compiler and linker flags (hardening included) in a
# build folder of their own, then CPack installs them under /usr and makes
# the package, its dependencies found by dpkg-shlibdeps.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

dir="${1:-$cga_root/build-package}"
cga_require "${CGA_RUN_PACKAGES[@]}" dpkg-dev file
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake takes CPPFLAGS nowhere: they go with the compiler flags.
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cga_build "$dir" cga_installable -DCMAKE_BUILD_TYPE=None -DCGA_BENCH=OFF
(cd "$dir" && cpack -G DEB >&2)
ls "$dir"/package/cga-programs_*.deb
