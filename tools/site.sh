#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/site.sh [--build-only] [--port N]: builds the web site (every
# program in a page of its own, in WebAssembly) into build-wasm/site and
# serves it on 127.0.0.1, printing the address (and opening it where there
# is a desktop). The site is static files: any web server can serve it; this
# one sends the ready-made .gz of a file to a browser that takes gzip.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

serve=1 port=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) serve=0 ;;
    --port) port="${2:-}"; shift ;;
    -h|--help) sed -n '2,6p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "site.sh: unknown option $1 (--build-only, --port N)" >&2; exit 2 ;;
  esac
  shift
done

cga_require "${CGA_RUN_PACKAGES[@]}" emscripten
if ! command -v node >/dev/null; then
  echo "site.sh: node is needed to build with emscripten (install Node.js 18 or later)" >&2
  exit 1
fi
# Debian's emscripten finds its own JavaScript modules here, offline.
export NODE_PATH=/usr/share/nodejs
build="$cga_root/build-wasm"
if [ ! -f "$build/build.ninja" ]; then
  emcmake cmake -S "$cga_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2 || exit 1
fi
cmake --build "$build" --target web all >&2 || exit 1

# The site: the index, a page per program from one template, the programs'
# scripts and WebAssembly, the pictures of docs/, the icons and manifest of
# the installed app, and the service worker that keeps it all for offline use.
site="$build/site"
rm -rf "$site.new" && mkdir -p "$site.new/pictures" "$site.new/icons" || exit 1
cp "$cga_root/web/index.html" "$cga_root/web/page.js" "$cga_root/web/page.css" \
   "$cga_root/web/manifest.webmanifest" "$site.new/" || exit 1
cp "$cga_root"/web/icons/*.png "$site.new/icons/" || exit 1
for picture in tumbrix-play glyphex hushlok plont grommelwick murvane palavis; do
  cp "$cga_root/docs/$picture.png" "$site.new/pictures/" || exit 1
done
for program in tumbrix glyphex hushlok plont grommelwick murvane palavis; do
  title="$(echo "$program" | tr '[:lower:]' '[:upper:]')"
  sed -e "s/@NAME@/$program/g" -e "s/@TITLE@/$title/g" "$cga_root/web/program.html" >"$site.new/$program.html" || exit 1
  cp "$build/web/$program.js" "$build/web/$program.wasm" "$site.new/" || exit 1
done
# The service worker keeps every file; its version is their hash, so that
# any change to the site is a new worker.
files="$(cd "$site.new" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)"
version="$(cd "$site.new" && echo "$files" | xargs sha256sum | sha256sum | cut -c1-16)"
list="$(echo "$files" | sed 's/.*/"&"/' | paste -sd, -)"
sed -e "s/@VERSION@/$version/" -e "s|@FILES@|[\"./\",$list]|" "$cga_root/web/sw.js" >"$site.new/sw.js" || exit 1
# Ready-made gzip beside each file that compresses (not the PNGs), for
# servers that send them (tools/site_server.py does).
(cd "$site.new" && find . -type f \( -name '*.html' -o -name '*.js' -o -name '*.wasm' -o -name '*.css' \
   -o -name '*.webmanifest' \) -exec gzip -9 -k -n {} +) || exit 1
rm -rf "$site" && mv "$site.new" "$site" || exit 1
echo "site.sh: the site is in $site" >&2
[ "$serve" -eq 1 ] || exit 0

if [ -z "$port" ]; then
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
fi
address="http://127.0.0.1:$port/"
echo "Serving the site at $address (Ctrl+C stops)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xdg-open >/dev/null; then
  (sleep 1 && xdg-open "$address" >/dev/null 2>&1) &
fi
exec python3 "$cga_root/tools/site_server.py" "$site" "$port"
