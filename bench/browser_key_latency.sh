#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Key to picture in the browser (docs/performance.md): builds the site, then
# times keys at GLYPHEX's page in headless chromium
# (bench/browser_key_latency.mjs). With SITE=FOLDER, that site is measured
# instead (an old build's, say), unbuilt.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
site="${SITE:-}"
if [ -z "$site" ]; then
  "$root/tools/site.sh" --build-only || exit 1
  site="$root/build-wasm/site"
fi
tests="$root/build-wasm/browser-tests"
mkdir -p "$tests" && cp "$root/tests/browser/package.json" "$root/tests/browser/package-lock.json" "$root/bench/browser_key_latency.mjs" "$tests/" || exit 1
cmp -s "$root/tests/browser/package-lock.json" "$tests/node_modules/.cga-installed-lock" 2>/dev/null || { (cd "$tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) && cp "$root/tests/browser/package-lock.json" "$tests/node_modules/.cga-installed-lock"; } || exit 1
CGA_SITE="$site" CGA_SOURCE_DIR="$root" node "$tests/browser_key_latency.mjs"
