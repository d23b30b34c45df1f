#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The web build's tests: its headless runner under node against the native
# one, then the site's pages in headless chromium (puppeteer-core, pinned in
# package-lock.json, driving Debian's chromium; it downloads no browser).
# usage: run.sh NATIVE_BUILD_DIR WASM_BUILD_DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
native="$(cd "$1" && pwd)" wasm="$(cd "$2" && pwd)"

echo "== the web build's runner under node against the native one" >&2
"$here/same_results.sh" "$native/bin" "$wasm/bin" || exit 1

echo "== the site's pages in chromium" >&2
tests="$wasm/browser-tests"
mkdir -p "$tests" || exit 1
cp "$here/package.json" "$here/package-lock.json" "$here/pages.test.mjs" "$tests/" || exit 1
if ! cmp -s "$here/package-lock.json" "$tests/node_modules/.cga-installed-lock" 2>/dev/null; then
  (cd "$tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) || exit 1
  cp "$here/package-lock.json" "$tests/node_modules/.cga-installed-lock"
fi
# One file, whose tests run one after another (node 18, Debian 12's, has no
# --test-concurrency, and needs none for one file).
CGA_SITE="$wasm/site" CGA_NATIVE_BIN="$native/bin" CGA_SOURCE_DIR="$root" \
  node --test "$tests/pages.test.mjs"
