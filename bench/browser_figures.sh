#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The browser's figures (docs/performance.md, "The browser"): builds the
# site, then loads each page in headless chromium (bench/browser_figures.mjs).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/site.sh" --build-only || exit 1
tests="$root/build-wasm/browser-tests"
mkdir -p "$tests" && cp "$root/tests/browser/package.json" "$root/tests/browser/package-lock.json" "$root/bench/browser_figures.mjs" "$tests/" || exit 1
cmp -s "$root/tests/browser/package-lock.json" "$tests/node_modules/.cga-installed-lock" 2>/dev/null || { (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error) && cp "$root/tests/browser/package-lock.json" "$tests/node_modules/.cga-installed-lock"; } || exit 1
CGA_SITE="$root/build-wasm/site" CGA_SOURCE_DIR="$root" node "$tests/browser_figures.mjs"
