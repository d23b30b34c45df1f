#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/fuzz.sh [BUILD-DIR]: runs every libFuzzer target of the clang build
# (build-fuzz) at once, each for CGA_FUZZ_SECONDS (20) seconds. Each first
# replays its seed corpus, fuzz/corpus/NAME/, so an input that once crashed
# it is tried again on every run; an input that crashes it now is written
# there, to be committed as a regression case with its fix.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build-fuzz}" && pwd)" || exit 1
seconds="${CGA_FUZZ_SECONDS:-20}"
shopt -s nullglob
binaries=("$build"/fuzz/fuzz_*)
if [ ${#binaries[@]} -eq 0 ]; then
  echo "no fuzzers in $build/fuzz" >&2
  exit 1
fi
pids=()
for binary in "${binaries[@]}"; do
  name="${binary##*/fuzz_}"
  seeds="$root/fuzz/corpus/$name"
  work="$build/corpus/$name"  # what this machine found; kept out of the repository
  mkdir -p "$seeds" "$work"
  # The largest saved screen is 16400 bytes: room for it and a little more.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=17000 \
    -artifact_prefix="$seeds/" -print_final_stats=1 "$work" "$seeds" >"$build/fuzz_$name.log" 2>&1 &
  pids+=("$!")
done
status=0
for i in "${!binaries[@]}"; do
  name="${binaries[$i]##*/fuzz_}"
  if wait "${pids[$i]}"; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$name.log" | grep -o '[0-9]*$')"
    echo "fuzz_$name: ${runs:-?} inputs, no fault" >&2
  else
    echo "fuzz_$name FAILED; the input is kept in fuzz/corpus/$name/ (commit it with the fix). Its log:" >&2
    tail -n 40 "$build/fuzz_$name.log" >&2
    status=1
  fi
done
exit $status
