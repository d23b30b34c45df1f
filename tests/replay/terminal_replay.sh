#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs played in the terminal front-end inside tmux (send-keys typing at
# uneven moments) and kept with --record-keys replay headless to the same
# dumps, exit status and key moments; so do a run ended with Ctrl+C and one
# stopped by SIGTERM, to the moment they were stopped.
#
# usage: terminal_replay.sh BIN_DIR
set -u
unset TMUX
bin=$1
work=$(mktemp -d)
socket="cga-replay-test-$$"
tm() { tmux -L "$socket" "$@"; }
cleanup() {
  tm kill-server 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wait_until() {
  local seconds=$1
  shift
  for _ in $(seq "$((seconds * 10))"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
shows() { tm capture-pane -t t -p | grep -qF -- "$1"; }

dumps() {
  local n=$work/$1
  echo --dump-text "$n.txt" --dump-memory "$n.bin" --dump-state "$n.json" --tones "$n.tones" --wav "$n.wav"
}

for _ in 1 2 3; do
  tm new-session -d -x 100 -y 32 -s t "env -u COLORTERM PS1='$ ' bash --norc --noprofile" && break
  sleep 0.5
done
tm set -t t remain-on-exit on
sleep 0.5

# Starts PROGRAM in the terminal as run NAME and waits for TEXT on the pane.
start_terminal() {
  local program=$1 name=$2 text=$3
  rm -f "$work/$name.status"
  # In the foreground (a background job may not read the terminal), its
  # process id noted first for the signal.
  tm send-keys -t t "clear; sh -c 'echo \$\$ >$work/$name.pid; exec $bin/$program --frontend terminal --terminal-graphics symbols --record-keys $work/$name.keys $(dumps "$name") 2>$work/$name.err'; echo \$? >$work/$name.status" Enter
  wait_until 30 shows "$text" || { fail "$name: '$text' never shown"; tm capture-pane -t t -p; return 1; }
}

wait_end() {
  local name=$1
  wait_until 120 test -s "$work/$name.status" || fail "$name: still running"
  status=$(cat "$work/$name.status" 2>/dev/null)
}

check_replay() {
  local program=$1 name=$2 expected=$3
  [ "$status" = "$expected" ] || fail "$name: exit status $status, not $expected: $(cat "$work/$name.err")"
  [ -s "$work/$name.keys" ] || { fail "$name: no keys recorded"; return; }
  # shellcheck disable=SC2046
  "$bin/$program" --frontend headless --keys "$work/$name.keys" $(dumps "$name-replay") \
    --record-keys "$work/$name-replay.keys" 2>"$work/$name-replay.err"
  local replayed=$? wanted=$expected
  [ "$expected" -ge 3 ] && wanted=3  # a stopped run replays to its stop
  [ "$replayed" = "$wanted" ] || fail "$name: the replay's exit status is $replayed, not $wanted"
  for dump in txt bin json tones wav; do
    cmp -s "$work/$name.$dump" "$work/$name-replay.$dump" || fail "$name: the replay's .$dump differs"
  done
  cmp -s <(grep -v '^#' "$work/$name.keys") <(grep -v '^#' "$work/$name-replay.keys") ||
    fail "$name: the replay's keys entered at other moments"
}

# --- TUMBRIX: games until one is over, then Q
start_terminal tumbrix game "<Q> to quit" && {
  for d in 0.37 1.13 0.71 2.05 0.29 1.61 0.93 0.41 0.77; do tm send-keys -t t Space; sleep "$d"; done
  for _ in $(seq 60); do
    test -s "$work/game.status" && break
    tm send-keys -t t q; sleep 0.31; tm send-keys -t t Space; sleep 0.87
  done
  wait_end game
  check_replay tumbrix game 0
  grep -q '^# the program ended at ' "$work/game.keys" || fail "game: no end in the keys"
}

# --- GLYPHEX: every choice of the menu, to its end
start_terminal glyphex menu "press <ENTER>" && {
  tm send-keys -t t 1 Enter; sleep 1.1
  tm send-keys -t t a; sleep 0.23; tm send-keys -t t F1; sleep 0.61; tm send-keys -t t Escape; sleep 1.2
  tm send-keys -t t 2 Enter; sleep 1.3
  tm send-keys -t t 6; sleep 0.17; tm send-keys -t t 6 Enter; sleep 0.7
  tm send-keys -t t 0 Enter; sleep 1.4
  tm send-keys -t t 3 Enter
  wait_end menu
  check_replay glyphex menu 0
}

# --- Ctrl+C at the game's start prompt
start_terminal tumbrix interrupted "<Q> to quit" && {
  sleep 0.9; tm send-keys -t t Space; sleep 0.6; tm send-keys -t t Space; sleep 0.45
  tm send-keys -t t C-c
  wait_end interrupted
  check_replay tumbrix interrupted 130
  grep -q '^# stopped by signal 2 (SIGINT) at ' "$work/interrupted.keys" || fail "interrupted: no stop in the keys"
}

# --- SIGTERM while a ball falls
start_terminal tumbrix signal "<Q> to quit" && {
  sleep 1.1; tm send-keys -t t Space; sleep 1.3; tm send-keys -t t Space; sleep 0.3
  kill -TERM "$(cat "$work/signal.pid")"
  wait_end signal
  check_replay tumbrix signal 143
  grep -q '^# stopped by signal 15 (SIGTERM) at ' "$work/signal.keys" || fail "signal: no stop in the keys"
}

[ "$failures" = 0 ] && echo "terminal replays: all passed"
exit $((failures > 0))
