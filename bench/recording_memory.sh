#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Max RSS of a GIF recording of HUSHLOK at its first prompt (the cursor
# blinking: a picture every 8 frames, all run long), headless, for 600,
# 20,000 and 60,000 machine seconds, on every core and pinned to one (where
# the encoder is always behind and every queue is full), in the frame's
# shape and in the default 4:3; and the same run without a recording. The
# recording's memory must depend neither on the run's length nor on the
# machine's load.
#
#   bench/recording_memory.sh [BIN_DIR] [SECONDS...]
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
shift || true
durations=("$@")
[ ${#durations[@]} -gt 0 ] || durations=(600 20000 60000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
measure() {  # LABEL SECONDS COMMAND...
  local label=$1 seconds=$2
  shift 2
  "$@" "$bin/hushlok" --frontend headless --run-for "$seconds" "${record[@]}" >/dev/null 2>&1 || [ $? -eq 3 ]
  read -r kb wall < <(tail -n 1 "$work/time")
  printf '%-22s %6d machine s: max RSS %6d kB, %6.1f s wall\n' "$label" "$seconds" "$kb" "$wall"
}
timed=(/usr/bin/time -f "%M %e" -o "$work/time")
# The first core this shell may run on.
one_core=$(taskset -cp $$ | sed "s/.*: //; s/[-,].*//")
record=()
measure "no recording" "${durations[0]}" "${timed[@]}"
for shape in frame 4:3; do
  record=(--record "$work/prompt.gif" --record-shape "$shape")
  for seconds in "${durations[@]}"; do
    measure "GIF $shape" "$seconds" "${timed[@]}"
    measure "GIF $shape, one core" "$seconds" "${timed[@]}" taskset -c "$one_core"
  done
done
