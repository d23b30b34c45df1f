#!/usr/bin/env bash
# install_test.sh BUILD_DIR SOURCE_DIR APP_ID_PREFIX VERSION [MODULE_FILE...]
#
# Installs into a temporary prefix and runs every installed program headless
# from another folder with a key script of the installed documents, checking
# that it does what the build tree's program does; checks the installed
# files, the manual pages against --help, the menu entries and AppStream
# files; then makes the .deb with CPack, lists it against the same files,
# unpacks it and runs a program from there, and has lintian look at it.
set -euo pipefail
build="$1" source="$2" prefix_id="$3" version="$4"
shift 4
modules=("$@")

for tool in dpkg-deb lintian desktop-file-validate appstreamcli man cpack; do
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
    echo "bin/$program"
    echo "share/man/man6/$program.6.gz"
    echo "share/applications/$id.desktop"
    echo "share/metainfo/$id.metainfo.xml"
    for size in 48 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  done
  for module in "${modules[@]}"; do echo "lib/cga-programs/$module"; done
  echo share/doc/cga-programs/README.md
  echo share/doc/cga-programs/copyright
  echo share/doc/cga-programs/changelog.gz
  (cd "$source" && find docs -maxdepth 1 -type f \( -name '*.md' -o -name '*.png' -o -name '*.gif' -o -name '*.keys' \)) |
    sed 's|^|share/doc/cga-programs/|'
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
loads_modules "$prefix/bin"

echo "== the installed programs, run from another folder"
for program in "${programs[@]}"; do
  run "$prefix/bin" "$program" "$scratch/run-installed/$program" "$scratch/installed-$program"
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
  page="$prefix/share/man/man6/$program.6.gz"
  warnings="$(man -l --warnings "$page" 2>&1 >/dev/null)" || fail "$program: man -l failed"
  [ -z "$warnings" ] || fail "$program: man warns: $warnings"
  # One line a paragraph, so that every phrase can be found whole.
  MANWIDTH=1000 man -l "$page" 2>/dev/null | tr -s ' ' > "$scratch/$program.man"
  "$prefix/bin/$program" --help > "$scratch/$program.help"
  grep -q "man 6 $program" "$scratch/$program.help" || fail "$program --help does not name its manual page"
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
  [ "$("$prefix/bin/$program" --version)" = "$program $version" ] || fail "$program --version is not $version"
done

echo "== menu entries and AppStream files"
for program in "${programs[@]}"; do
  id="$(app_id "$program")"
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "$id.desktop does not validate"
  grep -qx "Exec=$program --frontend window" "$prefix/share/applications/$id.desktop" ||
    fail "$id.desktop does not start $program in the window"
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "$id.metainfo.xml does not validate: $(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml")"
  for size in 48 128 256; do
    file "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
      fail "$id: the ${size}px icon is not a $size by $size PNG"
  done
done

echo "== the Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
deb="$(ls "$scratch"/package/cga-programs_"$version"_*.deb)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Depends | grep -q "libc6" || fail "the package names no libraries it needs"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort > "$scratch/packaged"
diff -u "$scratch/expected" "$scratch/packaged" || fail "the package's files are not the expected ones"
dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep . && fail "files in the package not owned by root"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $6 ~ /usr\/bin\// && $1 != "-rwxr-xr-x"' | grep . && fail "programs in the package not 755"
dpkg-deb -x "$deb" "$scratch/unpacked"
# (A path too short to be telling is not looked for.)
[ ${#source} -lt 8 ] || ! grep -rlF "$source" "$scratch/unpacked" || fail "the package names the source tree"
# The metainfo files with the menu entries and icons they name, as installed.
appstreamcli validate-tree --no-net "$scratch/unpacked" >/dev/null ||
  fail "appstreamcli validate-tree: $(appstreamcli validate-tree --no-net "$scratch/unpacked")"
docs="$scratch/unpacked/usr/share/doc/cga-programs/docs"
run "$scratch/unpacked/usr/bin" tumbrix "$scratch/run-unpacked" "$scratch/unpacked-tumbrix"
loads_modules "$scratch/unpacked/usr/bin"
cmp -s "$scratch/unpacked-tumbrix.txt" "$scratch/built-tumbrix.txt" || fail "the unpacked tumbrix differs from the build's"
root=()
[ "$(id -u)" -eq 0 ] && root=(--allow-root)
lintian "${root[@]}" "$deb" > "$scratch/lintian" 2>&1 || true
cat "$scratch/lintian"
grep -q '^E: ' "$scratch/lintian" && fail "lintian reports errors"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all good"
