#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Max RSS of TUMBRIX played headless for 600 and for 600,000 machine seconds
# (a space every 4 seconds: balls and games one after another), with the
# tone log written; memory must not grow with the length of the run. Both
# runs play the same key script (long enough for the longer run), so they
# differ only in how long they last.
#
#   bench/tumbrix_memory.sh [BIN_DIR]
set -euo pipefail
bin=${1:-build/bin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo 'wait-text "<Q> to quit"'
  for _ in $(seq 150000); do printf 'key SPACE\nwait 4\n'; done
} >"$work/keys"
for seconds in 600 600000; do
  (cd "$work" && /usr/bin/time -f "%M %e" -o "$work/time" "$OLDPWD/$bin/tumbrix" --frontend headless \
    --keys "$work/keys" --run-for "$seconds" --tones "$work/tones.txt" --dump-text "$work/screen.txt") || [ $? -eq 3 ]
  read -r kb wall < <(tail -n 1 "$work/time")
  printf '%7d machine s: max RSS %6d kB, %5.1f s wall, tone log %d lines\n' "$seconds" "$kb" "$wall" \
    "$(wc -l <"$work/tones.txt")"
done
