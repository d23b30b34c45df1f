#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The terminal front-end waiting at a prompt: the share of one core that the
# process uses over SECONDS_MEASURED (20) seconds, in a tmux of its own at
# 80x24, on a text screen and on a graphics screen (the terminal tests'
# TERMTEST, which polls inkey in a loop; G switches it to graphics).
#
#   bench/terminal_prompt.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
seconds=${SECONDS_MEASURED:-20}
program="$(cd "$build" && pwd)/tests/termtest"
socket="cga-terminal-bench-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null || true' EXIT
unset TMUX
tm new-session -d -x 80 -y 24 -s b "SDL_AUDIODRIVER=dummy exec $program --frontend terminal"
sleep 2
pid=$(tm display -p -t b '#{pane_pid}')
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
measure() {
  local t0 t1
  t0=$(ticks)
  sleep "$seconds"
  t1=$(ticks)
  awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f %% of one core", (b - a) / hz / s * 100 }'
}
echo "text screen, ${seconds} s: $(measure)"
tm send-keys -t b g
sleep 2
echo "graphics screen, ${seconds} s: $(measure)"
