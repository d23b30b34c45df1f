#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# install_test.sh BUILD_DIR SOURCE_DIR APP_ID_PREFIX VERSION [MODULE_FILE...]
#
# Installs into a temporary prefix and runs every installed program headless
# from another folder with a key script of the installed documents, checking
# that it does what the build tree's program does; checks the installed
# files, the manual pages against --help, the menu entries and AppStream
# files, the installed documents. Then builds the Debian packages twice with
# tools/package.sh (dpkg-buildpackage, the nocheck profile), each in a folder
# of its own, and checks that the two are the same to the byte, their files,
# fields, dates, compression and debug symbols, that lintian says nothing
# worse than information, and that the main package's dependencies reach no
# FFmpeg. Last, as root, in a system of the host's own files with the
# packages' files laid over /usr (an overlay in a mount namespace of its own:
# nothing of the host changes), runs the autopkgtests of debian/tests against
# them, and without the video package, --record of a video.
set -euo pipefail
build="$1" source="$2" prefix_id="$3" version="$4"
shift 4
modules=("$@")

for tool in dpkg-deb dpkg-buildpackage dh lintian desktop-file-validate appstreamcli man readelf apt-cache convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
# The programs must find nothing in the source tree, nor be told of it.
unset CGA_SOURCE_DIR CGA_BINARY_DIR
scratch="$(mktemp -d)"
# Nor read the settings of whoever runs the tests.
export XDG_CONFIG_HOME="$scratch/config"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

programs=(tumbrix glyphex hushlok plont grommelwick murvane palavis)
app_id() { echo "$prefix_id.${1^}"; }
# Where each program goes: the game with the games and its manual in
# section 6, the demonstrations with the user commands, in section 1.
declare -A section=([tumbrix]=6 [glyphex]=1 [hushlok]=1 [plont]=1 [grommelwick]=1 [murvane]=1 [palavis]=1)
declare -A bin_dir=([tumbrix]=games [glyphex]=bin [hushlok]=bin [plont]=bin [grommelwick]=bin [murvane]=bin [palavis]=bin)
declare -A category=([tumbrix]="Game;ArcadeGame;" [glyphex]="Education;ComputerScience;"
                     [hushlok]="Education;ComputerScience;" [plont]="Education;ComputerScience;"
                     [grommelwick]="Education;ComputerScience;" [murvane]="Education;ComputerScience;"
                     [palavis]="Education;ComputerScience;")
# The documents of docs/ that are about the source, not installed.
source_docs=(browser.md performance.md reliability.md services.md testing.md)
# Each program's key script (among the installed documents) and run time.
declare -A keys=([tumbrix]=tumbrix-play.keys [glyphex]=glyphex.keys [hushlok]=hushlok.keys
                 [plont]=plont.keys [grommelwick]=grommelwick.keys)
declare -A seconds=([tumbrix]=15.26 [glyphex]=10 [hushlok]=30 [plont]=10 [grommelwick]=20
                    [murvane]=100 [palavis]=2.5)

# The files that an install under PREFIX holds, without the prefix.
expected_files() {
  local program id size
  for program in "${programs[@]}"; do
    id="$(app_id "$program")"
    echo "${bin_dir[$program]}/$program"
    echo "share/man/man${section[$program]}/$program.${section[$program]}.gz"
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    for size in 48 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  done
  for module in "${modules[@]}"; do echo "lib/cga-programs/$module"; done
  echo share/doc/cga-programs/copyright
  echo share/doc/cga-programs/changelog.gz
  (cd "$source" && find docs -maxdepth 1 -type f \( -name '*.md' -o -name '*.png' -o -name '*.gif' -o -name '*.keys' \)) |
    grep -vxF -f <(printf 'docs/%s\n' "${source_docs[@]}") | sed 's|^|share/doc/cga-programs/|'
}
expected_files | sort > "$scratch/expected"

# run BIN PROGRAM FOLDER OUT: runs PROGRAM headless in FOLDER with its key
# script from the installed documents, the dumps into OUT.*.
run() {
  local bin="$1" program="$2" folder="$3" out="$4" status=0
  local args=(--frontend headless --run-for "${seconds[$program]}" --dump-text "$out.txt" --dump-memory "$out.bin")
  [ -n "${keys[$program]:-}" ] && args+=(--keys "$docs/${keys[$program]}")
  mkdir -p "$folder"
  (cd "$folder" && "$bin/$program" "${args[@]}" >/dev/null) || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "$bin/$program ended with $status"
}

echo "== cmake --install into a temporary prefix"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
docs="$prefix/share/doc/cga-programs/docs"
(cd "$prefix" && find . -type f -o -type l) | sed 's|^\./||' | sort > "$scratch/installed"
diff -u "$scratch/expected" "$scratch/installed" || fail "the installed files are not the expected ones"
# Whatever the build tree's programs load from beside them is installed too,
# and the installed programs find it: with no display and no terminal the
# front-end then refuses for want of those, not for want of its module.
# loads_modules BIN: checks that BIN/tumbrix opens every module of the build.
loads_modules() {
  local module name
  for module in "$build"/lib/cga-programs/*.so; do
    [ -e "$module" ] || continue
    name="$(basename "$module" .so)"
    env -u DISPLAY -u WAYLAND_DISPLAY "$1/tumbrix" --frontend "$name" --run-for 1 </dev/null >/dev/null 2>"$scratch/stderr" || true
    if grep -q "cannot load" "$scratch/stderr"; then fail "$1/tumbrix: $(cat "$scratch/stderr")"; fi
  done
}
for module in "$build"/lib/cga-programs/*; do
  [ -e "$module" ] || continue
  [ -f "$prefix/lib/cga-programs/$(basename "$module")" ] || fail "$(basename "$module") of the build is not installed"
done
loads_modules "$prefix/games"

echo "== the installed programs, run from another folder"
for program in "${programs[@]}"; do
  run "$prefix/${bin_dir[$program]}" "$program" "$scratch/run-installed/$program" "$scratch/installed-$program"
  run "$build/bin" "$program" "$scratch/run-built/$program" "$scratch/built-$program"
  for kind in txt bin; do
    cmp -s "$scratch/installed-$program.$kind" "$scratch/built-$program.$kind" ||
      fail "$program: the installed program's screen differs from the build's ($kind)"
  done
done
grep -q "Score: 10" "$scratch/installed-tumbrix.txt" || fail "tumbrix: the first ball's points are not shown"
[ "$(stat -c %s "$scratch/run-installed/plont/PLONT.DAT" 2>/dev/null)" = 16400 ] ||
  fail "plont: no PLONT.DAT of 16400 bytes in the folder it ran in"

echo "== manual pages, --help and --version"
for program in "${programs[@]}"; do
  page="$prefix/share/man/man${section[$program]}/$program.${section[$program]}.gz"
  warnings="$(man -l --warnings "$page" 2>&1 >/dev/null)" || fail "$program: man -l failed"
  [ -z "$warnings" ] || fail "$program: man warns: $warnings"
  # One line a paragraph, so that every phrase can be found whole.
  MANWIDTH=1000 man -l "$page" 2>/dev/null | tr -s ' ' > "$scratch/$program.man"
  "$prefix/${bin_dir[$program]}/$program" --help > "$scratch/$program.help"
  grep -qx "The manual, with the key-script language: man ${section[$program]} $program" "$scratch/$program.help" ||
    fail "$program --help does not name its manual page, man ${section[$program]} $program"
  head -1 "$scratch/$program.man" | grep -q "^${program^^}(${section[$program]})" ||
    fail "$program: the manual page is not in section ${section[$program]}: $(head -1 "$scratch/$program.man")"
  # Every option of --help is in the manual and no other.
  grep -o -- '--[a-z][a-z-]*' "$scratch/$program.help" | sort -u > "$scratch/help-options"
  sed -n '/^OPTIONS/,/^[A-Z]/p' "$scratch/$program.man" | grep -o -- '--[a-z][a-z-]*' | sort -u > "$scratch/man-options"
  grep -Fx -f "$scratch/man-options" "$scratch/help-options" > "$scratch/both" || true
  cmp -s "$scratch/man-options" "$scratch/both" || fail "$program: options in the manual but not in --help"
  sed -n '/^Options:/,/^$/p' "$scratch/$program.help" | grep -o -- '--[a-z][a-z-]*' | sort -u |
    while read -r option; do grep -qF -- "$option" "$scratch/man-options" || echo "$option"; done > "$scratch/missing"
  [ ! -s "$scratch/missing" ] || fail "$program: options of --help missing from the manual: $(tr '\n' ' ' < "$scratch/missing")"
  # The exit statuses and host keys of --help, each in the manual.
  sed -n '/^Exit status:/,/^$/p;/^Host keys/,/^$/p' "$scratch/$program.help" | grep '^  ' |
    sed -E 's/^  +//; s/ {2,}/\t/' > "$scratch/entries"
  [ "$(grep -c '' "$scratch/entries")" -ge 8 ] || fail "$program --help lists too few exit statuses and host keys"
  while IFS=$'\t' read -r what meaning; do
    grep -qiF -- "$meaning" "$scratch/$program.man" || fail "$program: '$what: $meaning' of --help is not in the manual"
  done < "$scratch/entries"
  [ "$("$prefix/${bin_dir[$program]}/$program" --version)" = "$program $version" ] || fail "$program --version is not $version"
done

echo "== menu entries, AppStream files and icons"
# The adapter's 16 colours, as its screenshots give them.
printf '#%s\n' 000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA \
  555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF > "$scratch/palette"
for program in "${programs[@]}"; do
  id="$(app_id "$program")"
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "$id.desktop does not validate"
  grep -qx "Exec=$program --frontend window" "$prefix/share/applications/$id.desktop" ||
    fail "$id.desktop does not start $program in the window"
  grep -qx "Categories=${category[$program]}" "$prefix/share/applications/$id.desktop" ||
    fail "$id.desktop is not under ${category[$program]}: $(grep '^Categories=' "$prefix/share/applications/$id.desktop")"
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "$id.metainfo.xml does not validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml")"
  for size in 48 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
      fail "$id: the ${size}px icon is not a $size by $size PNG"
    # Square to the edge and sharp: every pixel opaque, in the adapter's
    # colours (never a mean of two), and not a box of one colour.
    [ "$(convert "$icon" -alpha extract -format '%[fx:minima]' info:)" = 1 ] ||
      fail "$id: the ${size}px icon has pixels that are not opaque"
    convert "$icon" -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort > "$scratch/icon-colours"
    grep -vxF -f "$scratch/palette" "$scratch/icon-colours" > "$scratch/foreign" || true
    [ ! -s "$scratch/foreign" ] ||
      fail "$id: the ${size}px icon has $(grep -c '' "$scratch/foreign") colours that are not the adapter's: $(head -3 "$scratch/foreign" | tr '\n' ' ')"
    [ "$(grep -c '' "$scratch/icon-colours")" -ge 2 ] || fail "$id: the ${size}px icon is of one colour"
  done
done

echo "== the installed documents speak of installed commands"
# Nothing of the source tree's ways: its build folder, ./run, ./test, the
# tools and scripts that make the pictures, its tests and benchmarks.
grep -rnE '(build/bin|\./run|\./test|(^|[^a-z/])(docs|tools|bench|tests)/)' \
  "$prefix/share/doc/cga-programs" --include='*.md' > "$scratch/source-words" || true
[ ! -s "$scratch/source-words" ] || fail "the installed documents speak of the source tree: $(cat "$scratch/source-words")"
configured="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
grep -q "^    glyphex --frontend headless --keys $configured/share/doc/cga-programs/docs/glyphex.keys " \
  "$prefix/share/doc/cga-programs/docs/glyphex.md" || fail "glyphex.md does not give the installed command"
for program in "${programs[@]}"; do
  grep -qF "$configured/share/doc/cga-programs/docs." "$scratch/$program.man" ||
    fail "$program: the manual page does not send the reader to $configured/share/doc/cga-programs/docs"
done

echo "== the Debian packages, built twice"
# Each build in a folder of its own: the same .deb from another path too.
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
for n in 1 2; do
  DEB_BUILD_OPTIONS="nocheck parallel=$(((jobs + 1) / 2))" \
    "$source/tools/package.sh" "$scratch/deb$n/out" -Pnocheck > "$scratch/deb$n.log" 2>&1 &
done
for n in 1 2; do
  wait -n || { tail -n 40 "$scratch"/deb*.log; fail "tools/package.sh failed"; exit 1; }
done
out="$scratch/deb1/out"
changelog_version="$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)"
[ "$changelog_version" = "$version" ] || fail "debian/changelog's version $changelog_version is not $version"
epoch="$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
packages=(cga-programs cga-programs-video cga-programs-dbgsym cga-programs-video-dbgsym)
for file in "${packages[@]/%/_${version}_$arch.deb}" "cga-programs_$version.dsc" "cga-programs_$version.tar.xz"; do
  [ -f "$out/$file" ] || { fail "no $file"; continue; }
  cmp -s "$out/$file" "$scratch/deb2/out/$file" || fail "$file differs between two builds of the same tree"
done
main="$out/cga-programs_${version}_$arch.deb" video="$out/cga-programs-video_${version}_$arch.deb"
for package in "${packages[@]}"; do
  deb="$out/${package}_${version}_$arch.deb"
  [ -f "$deb" ] || continue
  # xz for the files and the control data; no maintainer scripts (the
  # modules are private: nothing for ldconfig), so nothing left on removal.
  members="$(ar t "$deb" | tr '\n' ' ')"
  [ "$members" = "debian-binary control.tar.xz data.tar.xz " ] || fail "$package: members $members, not xz"
  dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep . | sort | tr '\n' ' ' > "$scratch/control-files"
  [ "$(cat "$scratch/control-files")" = "control md5sums " ] ||
    fail "$package: control files beyond control and md5sums: $(cat "$scratch/control-files")"
  # Every date clamped to the changelog's.
  dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time | awk '{print $4 " " $5 " " $6}' |
    while read -r day time name; do
      [ "$(date -d "$day $time" +%s)" -le "$epoch" ] || echo "$name $day $time"
    done > "$scratch/late"
  [ ! -s "$scratch/late" ] || fail "$package: files dated after the changelog: $(head -3 "$scratch/late")"
  dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep . && fail "$package: files not owned by root"
done
[ "$(dpkg-deb -f "$main" Version)" = "$version" ] || fail "the package's version is not $version"

# The main package: everything installed but the video recorder.
# (dh_compress compresses the larger documents, as policy asks.)
dpkg-deb -c "$main" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||; s|\.md\.gz$|.md|' | sort > "$scratch/packaged"
grep -vx "lib/cga-programs/cga-record-video.so" "$scratch/expected" > "$scratch/expected-main"
diff -u "$scratch/expected-main" "$scratch/packaged" || fail "the main package's files are not the expected ones"
dpkg-deb -c "$video" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort > "$scratch/packaged-video"
printf '%s\n' lib/cga-programs/cga-record-video.so share/doc/cga-programs-video/changelog.gz \
  share/doc/cga-programs-video/copyright > "$scratch/expected-video"
diff -u "$scratch/expected-video" "$scratch/packaged-video" || fail "the video package's files are not the expected ones"
dpkg-deb -c "$main" | awk '$1 !~ /^d/ && $6 ~ /usr\/(bin|games)\// && $1 != "-rwxr-xr-x"' | grep . &&
  fail "programs in the package not 755"
# A debug file for each program and module, by build ID.
dpkg-deb -x "$main" "$scratch/unpacked"
dpkg-deb -x "$video" "$scratch/unpacked-video"
for package in cga-programs cga-programs-video; do
  tree="$scratch/unpacked"
  [ "$package" = cga-programs ] || tree="$scratch/unpacked-video"
  dpkg-deb -c "$out/${package}-dbgsym_${version}_$arch.deb" | grep -o 'usr/lib/debug/\.build-id/.*\.debug' |
    sed 's|usr/lib/debug/\.build-id/||; s|/||; s|\.debug$||' | sort > "$scratch/debug-ids"
  find "$tree/usr" -type f \( -path '*/bin/*' -o -path '*/games/*' -o -name '*.so' \) -exec readelf -n {} + |
    awk '/Build ID:/ {print $3}' | sort > "$scratch/build-ids"
  [ -s "$scratch/build-ids" ] && cmp -s "$scratch/debug-ids" "$scratch/build-ids" ||
    fail "$package-dbgsym: debug files $(tr '\n' ' ' < "$scratch/debug-ids") for build IDs $(tr '\n' ' ' < "$scratch/build-ids")"
done
# Built hardened: position-independent, read-only relocations bound now.
for elf in "$scratch"/unpacked/usr/{bin,games}/* "$scratch"/unpacked*/usr/lib/cga-programs/*.so; do
  readelf -dlhW --dyn-syms "$elf" > "$scratch/elf"
  grep -q 'FLAGS.*BIND_NOW' "$scratch/elf" || fail "$(basename "$elf") is not linked with -z now"
  grep -q GNU_RELRO "$scratch/elf" || fail "$(basename "$elf") is not linked with -z relro"
  grep -q 'Type:.*DYN' "$scratch/elf" || fail "$(basename "$elf") is not position-independent"
  grep -q '__stack_chk_fail' "$scratch/elf" || fail "$(basename "$elf") has no stack protector"
done
# (A path too short to be telling is not looked for.)
[ ${#source} -lt 8 ] || ! grep -rlF "$source" "$scratch/unpacked" "$scratch/unpacked-video" ||
  fail "the packages name the source tree"
# The metainfo files with the menu entries and icons they name, as installed.
appstreamcli validate-tree --no-net "$scratch/unpacked" >/dev/null ||
  fail "appstreamcli validate-tree: $(appstreamcli validate-tree --no-net "$scratch/unpacked")"
docs="$scratch/unpacked/usr/share/doc/cga-programs/docs"
run "$scratch/unpacked/usr/games" tumbrix "$scratch/run-unpacked" "$scratch/unpacked-tumbrix"
cmp -s "$scratch/unpacked-tumbrix.txt" "$scratch/built-tumbrix.txt" || fail "the unpacked tumbrix differs from the build's"

echo "== fields and dependencies"
field() { dpkg-deb -f "$1" "$2"; }
# names FIELD-VALUE: the package names of a Depends-like field, one a line.
names() { tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:any//; s/^ +//; s/ +$//' | grep .; }
field "$main" Recommends | names | sort > "$scratch/recommends"
printf '%s\n' cga-programs-video xdg-user-dirs > "$scratch/want-recommends"
diff -u "$scratch/want-recommends" "$scratch/recommends" || fail "the main package does not recommend the video recorder and xdg-user-dirs"
field "$video" Depends | grep -qF "cga-programs (= $version)" || fail "the video package does not depend on cga-programs (= $version)"
field "$video" Depends | names | grep -q '^libavcodec' || fail "the video package does not depend on FFmpeg's libraries"
field "$main" Depends | names > "$scratch/depends"
grep -q '^libc6$' "$scratch/depends" || fail "the main package names no libraries it needs"
[ "$(field "$main" Section)" = education ] || fail "the main package is not in section education"
[ "$(field "$video" Section)" = video ] || fail "the video package is not in section video"
# Everything the main package brings, followed through the archive's
# Depends and Pre-Depends (what apt installs without recommends): no FFmpeg.
apt-cache show libc6 >/dev/null 2>&1 || fail "apt-cache knows no libc6: the archive's lists are missing (apt-get update)"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
  $(cat "$scratch/depends") 2>/dev/null | grep -v '^ ' | sort -u > "$scratch/closure"
grep -q '^libc6$' "$scratch/closure" || fail "the main package's dependencies could not be followed"
grep -E '^(libav|libsw|libpostproc|ffmpeg|libx26|libvpx|libdav1d)' "$scratch/closure" > "$scratch/ffmpeg" || true
[ ! -s "$scratch/ffmpeg" ] || fail "the main package brings FFmpeg: $(tr '\n' ' ' < "$scratch/ffmpeg")"
echo "the main package brings $(grep -c '' "$scratch/closure") packages (apt-cache depends --recurse)"

echo "== lintian"
root=()
[ "$(id -u)" -eq 0 ] && root=(--allow-root)
lintian "${root[@]}" -I -E --pedantic "$out/cga-programs_${version}_$arch.changes" > "$scratch/lintian" 2>&1 || true
cat "$scratch/lintian"
grep -q '^[WE]: ' "$scratch/lintian" && fail "lintian warns or reports errors"
grep -q '^cga-programs' "$scratch/lintian" && fail "lintian's report is not understood"

echo "== the packages laid over the host's system: autopkgtests and the missing video package"
# in_system TREES... -- COMMAND...: runs COMMAND as root in a root folder made
# of the host's own system with each unpacked package TREE's /usr laid over
# its /usr (read-only), in a mount namespace of its own: the host is not
# changed. /dev is a tmpfs of its own with a few nodes, never the host's.
in_system() {
  local lower="" tree
  while [ "$1" != -- ]; do lower+="$1/usr:"; shift; done
  shift
  local root="$scratch/system"
  rm -rf "$root"
  mkdir -p "$root"/{usr,etc,proc,dev,tmp,tests}
  local link
  for link in bin lib lib32 lib64 sbin libx32; do
    [ -L "/$link" ] && ln -s "$(readlink "/$link")" "$root/$link"
  done
  unshare --mount --fork /bin/sh -euc '
    root="$1" lower="$2" tests="$3"; shift 3
    mount --make-rprivate /
    mount -t overlay overlay -o "lowerdir=${lower}/usr" "$root/usr"
    mount --bind /etc "$root/etc"
    mount -o remount,bind,ro "$root/etc"
    mount --bind "$tests" "$root/tests"
    mount -o remount,bind,ro "$root/tests"
    mount -t proc proc "$root/proc"
    mount -t tmpfs tmpfs "$root/dev"
    mknod -m 666 "$root/dev/null" c 1 3; mknod -m 666 "$root/dev/zero" c 1 5
    mknod -m 666 "$root/dev/urandom" c 1 9; mknod -m 666 "$root/dev/random" c 1 8
    mount -t tmpfs tmpfs "$root/tmp"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin:/usr/games HOME=/tmp LANG=C.UTF-8 "$@"
  ' sh "$root" "$lower" "$source/debian/tests" "$@"
}
# The namespace's mounts are made private from its root down, which needs
# the root to be a mount point: a container's is; a chroot's is only if its
# folder was bound onto itself before entering it (docs/testing.md).
skip=""
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  skip="the checks in a system with the packages need root"
elif ! mountpoint -q /; then
  skip="the checks in a system with the packages need / to be a mount point (a chroot whose folder was not bound onto itself)"
fi
if [ -n "$skip" ]; then
  echo "SKIP: $skip"
  [ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
  exit 77
fi
# The main package alone: a video recording says which package to install,
# refused before the run (2) as every output that cannot be written.
status=0
in_system "$scratch/unpacked" -- /bin/sh -c 'cd /tmp && exec glyphex --frontend headless --run-for 1 --record run.mp4' \
  > /dev/null 2> "$scratch/no-video" || status=$?
[ "$status" -eq 2 ] || fail "--record run.mp4 without the video package ended with $status"
[ "$(cat "$scratch/no-video")" = "glyphex: cannot record video: install the package cga-programs-video (the video recorder is not installed)" ] ||
  fail "--record run.mp4 without the video package says: $(cat "$scratch/no-video")"
# Both: each autopkgtest of debian/tests/control.
sed -n 's/^Tests: *//p' "$source/debian/tests/control" > "$scratch/autopkgtest-names"
[ "$(tr '\n' ' ' < "$scratch/autopkgtest-names")" = "screens copied-program video " ] ||
  fail "debian/tests/control names $(tr '\n' ' ' < "$scratch/autopkgtest-names")"
while read -r name; do
  status=0
  in_system "$scratch/unpacked" "$scratch/unpacked-video" -- /bin/sh -c \
    "mkdir /tmp/work && AUTOPKGTEST_TMP=/tmp/work exec /tests/$name" < /dev/null > "$scratch/autopkgtest-$name" 2>&1 ||
    status=$?
  sed "s/^/  $name: /" "$scratch/autopkgtest-$name"
  [ "$status" -eq 0 ] || fail "the autopkgtest $name failed ($status)"
done < "$scratch/autopkgtest-names"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all good"
