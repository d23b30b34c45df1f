#!/bin/bash
# The window front-end waiting at a prompt: the share of one core that the
# process uses over 10 seconds, and the time from starting it to its first
# frame on the screen. Runs under its own Xvfb.
#
#   bench/window_prompt.sh [BUILD_DIR] [PROGRAM [ARGS...]]
#
# PROGRAM defaults to the window tests' WINTEST, which waits at "Name?" with
# the cursor blinking (so the picture changes 7.5 times a second).
set -euo pipefail
build=${1:-build}
shift || true
if [ $# -gt 0 ]; then program=("$@"); else program=("$build/tests/wintest"); fi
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

start=$(date +%s.%N)
CGA_WINDOW_STATS=1 SDL_VIDEODRIVER=x11 "${program[@]}" --frontend window ${WINDOW_ARGS---mute} --out "$work" \
  >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
timeout 20 xdotool search --sync --onlyvisible --pid "$pid" >/dev/null
sleep 1  # settle at the prompt

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep "$seconds"
t1=$(ticks)
kill -TERM "$pid"
wait "$pid" || true

first=$(sed -n 's/.*first frame at \([0-9.]*\).*/\1/p' "$work/err.txt")
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" -v start="$start" -v first="$first" 'BEGIN {
  printf "cpu at the prompt: %.2f%% of one core over %d s\n", (b - a) / hz / s * 100, s
  if (first != "") printf "start to first frame: %.0f ms\n", (first - start) * 1000
}'
