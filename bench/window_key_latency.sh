#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Key to picture in the window, under its own Xvfb (1920x1080): GLYPHEX at
# its menu's prompt, KEYS keys (100) through XTEST, "1" and BackSpace in
# turn (the prompt's echo, then its erasing), each after a rest of 300 to
# 600 ms, timed from the key event to the first picture of the window that
# differs from those it showed at rest (bench_key_to_picture: the cursor
# blinks there); and before them, the share of one core the process takes
# waiting at that prompt over SECONDS_MEASURED (10) seconds, muted.
#
#   bench/window_key_latency.sh HELPER BIN_DIR...
#
# HELPER is build/bench/bench_key_to_picture; each BIN_DIR (a build's bin/,
# its modules in ../lib/cga-programs) is measured in turn, in the same run.
set -euo pipefail
helper=$1
shift
keys=${KEYS:-100}
seconds=${SECONDS_MEASURED:-10}
command -v Xvfb >/dev/null || { echo "window_key_latency: Xvfb is not installed" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "window_key_latency: xdotool is not installed" >&2; exit 1; }

work=$(mktemp -d)
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp -noreset 4>"$work/display" 2>/dev/null &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }

for bin in "$@"; do
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$bin/glyphex" --frontend window --mute --out "$work" \
    >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
  xdotool windowfocus --sync "$window"
  sleep 2  # at the menu's prompt
  t0=$(cpu_ns "$pid")
  sleep "$seconds"
  t1=$(cpu_ns "$pid")
  idle=$(awk -v a="$t0" -v b="$t1" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) / 1e9 / s * 100 }')
  result=$("$helper" "$window" "$keys" 1 BackSpace | tail -n1)
  kill -TERM "$pid"
  wait "$pid" || true
  echo "$bin: $result; idle at the prompt $idle % of a core"
done
