#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window front-end waiting at a prompt, under its own Xvfb (1920x1080):
# the share of one core the whole process uses over SECONDS_MEASURED (10)
# seconds, muted and with sound on (SDL's dummy audio driver: this machine
# has no sound card), the time from starting it to its first frame on the
# screen, and the threads it has at the prompt.
#
#   bench/window_prompt.sh [BUILD_DIR...] [-- PROGRAM [ARGS...]]
#
# Each build directory is measured in turn, in the same run (to set an old
# build beside a new one). PROGRAM defaults to each build's WINTEST, which
# waits at "Name?" with the cursor blinking (the picture changes 7.5 times
# a second).
set -euo pipefail
builds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do builds+=("$1"); shift; done
[ $# -gt 0 ] && shift
[ ${#builds[@]} -gt 0 ] || builds=(build)
seconds=${SECONDS_MEASURED:-10}

command -v Xvfb >/dev/null || { echo "window_prompt: Xvfb is not installed" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "window_prompt: xdotool is not installed" >&2; exit 1; }

work=$(mktemp -d)
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp -noreset 4>"$work/display" 2>/dev/null &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

# CPU time of every thread of process $1 so far, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }

# measure BUILD SOUND(0/1) PROGRAM...: prints "cpu% first-frame-ms threads".
measure() {
  local build=$1 sound=$2
  shift 2
  local program=("$@")
  [ ${#program[@]} -gt 0 ] || program=("$build/tests/wintest")
  local mute=(--mute)
  [ "$sound" = 1 ] && mute=()
  local start
  start=$(date +%s.%N)
  CGA_WINDOW_STATS=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "${program[@]}" --frontend window "${mute[@]}" \
    --out "$work" >"$work/out.txt" 2>"$work/err.txt" &
  local pid=$!
  timeout 20 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
  sleep 1  # settle at the prompt
  local threads t0 t1
  threads=$(ls /proc/"$pid"/task | wc -l)
  t0=$(cpu_ns "$pid")
  sleep "$seconds"
  t1=$(cpu_ns "$pid")
  kill -TERM "$pid"
  wait "$pid" || true
  local first
  first=$(sed -n 's/.*first frame at \([0-9.]*\).*/\1/p' "$work/err.txt")
  awk -v a="$t0" -v b="$t1" -v s="$seconds" -v start="$start" -v first="$first" -v threads="$threads" \
    'BEGIN { printf "%.2f %.0f %d\n", (b - a) / 1e9 / s * 100, (first - start) * 1000, threads }'
}

printf "%-28s %14s %14s %12s %8s\n" "build" "cpu muted" "cpu sound on" "first frame" "threads"
for build in "${builds[@]}"; do
  read -r muted first threads < <(measure "$build" 0 "$@")
  read -r sounding first_sound threads_sound < <(measure "$build" 1 "$@")
  printf "%-28s %13s%% %13s%% %9s ms %4s/%s\n" "$build" "$muted" "$sounding" "$first/$first_sound" \
    "$threads" "$threads_sound"
done
echo "(cpu: share of one core over $seconds s; first frame: muted/sound on; threads at the prompt: muted/sound on)"
