#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The core's figures for two builds side by side in one run (docs/
# performance.md): the benchmarks pinned to one core, the start of a
# headless run with hyperfine, and the instruction counts with callgrind.
#
#   bench/compare.sh OLD_BUILD NEW_BUILD [CORE]
#
# OLD_BUILD needs bench_scripted_runs: copy bench/scripted_runs.cpp into its
# source's bench/ first (it uses only run_program).
#
# The runs write their files under TMPDIR, /dev/shm unless set: a disk's
# flush of each file written (about 0.6 ms here) is the disk's, not the run's.
set -euo pipefail
old=$1 new=$2 core=${3:-2}
here=$(cd "$(dirname "$0")" && pwd)
export TMPDIR=${TMPDIR:-/dev/shm}
export CGA_DOCS=${CGA_DOCS:-$here/../docs}  # both builds run the same scripts
pin=(taskset -c "$core")
for build in "$old" "$new"; do
  echo "== $build"
  "${pin[@]}" "$build/bench/bench_services_frame" --benchmark_filter='Render|Polling' 2>/dev/null | grep BM_
  "${pin[@]}" "$build/bench/bench_tumbrix_throughput" 2>/dev/null | grep BM_
  "${pin[@]}" "$build/bench/bench_scripted_runs" 2>/dev/null | grep BM_
  [ -x "$build/bench/bench_text_reads" ] && "${pin[@]}" "$build/bench/bench_text_reads" 2>/dev/null | grep BM_
done
echo "== start of a headless run (exec to exit)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# --run-for takes only numbers above 0: a microsecond is the shortest run.
"${pin[@]}" hyperfine -N -i --warmup 50 --runs 500 --export-markdown "$work/start.md" \
  -n old "$old/bin/tumbrix --run-for 0.000001 --dump-text $work/old.txt" \
  -n new "$new/bin/tumbrix --run-for 0.000001 --dump-text $work/new.txt" >/dev/null 2>&1
cat "$work/start.md"
for build in "$old" "$new"; do
  printf '%s: shared libraries loaded: %s\n' "$build" "$(ldd "$build/bin/tumbrix" | wc -l)"
done
echo "== instructions (callgrind)"
"$here/callgrind_runs.py" old="$old/bin" new="$new/bin"
