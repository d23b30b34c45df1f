#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/package.sh [OUT_DIR [DPKG-BUILDPACKAGE OPTIONS...]]: builds the
# Debian source package and its binary packages (cga-programs,
# cga-programs-video and their -dbgsym) with dpkg-buildpackage from debian/,
# in a clean copy of the tree (the files git knows, as they stand now) in
# OUT_DIR/cga-programs-VERSION; the packages land in OUT_DIR (build-package).
# The options go to dpkg-buildpackage: -Pnocheck (with DEB_BUILD_OPTIONS=
# nocheck) builds without GoogleTest and runs no tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

out="${1:-$cga_root/build-package}"
shift || true
cga_require build-essential dpkg-dev debhelper
version="$(dpkg-parsechangelog -l "$cga_root/debian/changelog" -S Version)"
src="$out/cga-programs-$version"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
src="$out/cga-programs-$version"
rm -rf "$src"
rm -f "$out"/cga-programs_* "$out"/cga-programs-video_* "$out"/cga-programs-dbgsym_* "$out"/cga-programs-video-dbgsym_*
mkdir -p "$src"
# Only the tree's own files: no build folders, nothing ignored.
if git -C "$cga_root" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$cga_root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$src"
else
  (cd "$cga_root" && tar --exclude-vcs --exclude='./build' --exclude='./build-*' -cf - .) | tar -xf - -C "$src"
fi
# As many jobs as the machine has cores, up to 8, unless told.
case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(($(nproc) < 8 ? $(nproc) : 8))" ;;
esac
export DEB_BUILD_OPTIONS
(cd "$src" && dpkg-buildpackage -us -uc "$@" >&2)
ls "$out"/*.deb
