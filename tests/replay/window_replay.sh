#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs played in the window by a person (xdotool typing at uneven moments,
# a paste, a pause and a speed change in between) and kept with
# --record-keys replay headless to the same bytes: every dump, the exit
# status and the machine time. Also a run closed from outside and one
# stopped by SIGTERM: each replays to the moment it was stopped.
#
# usage: window_replay.sh BIN_DIR X11_HELPER
set -u
bin=$1
helper=$2
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "${clip:-}" ] && kill "$clip" 2>/dev/null
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits until COMMAND succeeds, up to SECONDS.
wait_until() {
  local seconds=$1
  shift
  for _ in $(seq "$((seconds * 10))"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
wait_until 20 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
unset WAYLAND_DISPLAY

dumps() {  # the dumps of run NAME into $work/NAME.*
  local n=$work/$1
  echo --dump-text "$n.txt" --dump-memory "$n.bin" --dump-state "$n.json" --screenshot "$n.png" \
    --tones "$n.tones" --wav "$n.wav"
}

# Starts PROGRAM in the window as run NAME, recording its keys, and waits
# for its window to be mapped and focused; sets $pid and $window.
start_window() {
  local program=$1 name=$2
  shift 2
  # shellcheck disable=SC2046
  "$bin/$program" --frontend window --scale 1 --record-keys "$work/$name.keys" $(dumps "$name") "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^${program^^}" 2>/dev/null | head -1)
  [ -n "$window" ] || { fail "$name: no window"; return 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null
  sleep 0.5
}

# Waits for run NAME's program to end; sets $status.
wait_end() {
  local name=$1 waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -0 "$pid" 2>/dev/null && { fail "$name: still running"; kill -KILL "$pid"; }
  wait "$pid"
  status=$?
}

# Replays run NAME's keys headless and compares every dump and the exit status.
check_replay() {
  local program=$1 name=$2 expected=$3
  [ "$status" = "$expected" ] || fail "$name: exit status $status, not $expected: $(cat "$work/$name.err")"
  [ -s "$work/$name.keys" ] || { fail "$name: no keys recorded"; return; }
  # shellcheck disable=SC2046
  "$bin/$program" --frontend headless --keys "$work/$name.keys" $(dumps "$name-replay") \
    --record-keys "$work/$name-replay.keys" 2>"$work/$name-replay.err"
  local replayed=$?
  local window_status=$status
  [ "$expected" -ge 3 ] && window_status=3  # a stopped run replays to its stop
  [ "$replayed" = "$window_status" ] || fail "$name: the replay's exit status is $replayed, not $window_status"
  for dump in txt bin json png tones wav; do
    cmp -s "$work/$name.$dump" "$work/$name-replay.$dump" || fail "$name: the replay's .$dump differs"
  done
  grep -q '"machine_time"' "$work/$name.json" || fail "$name: no machine time in the state"
  # The replay's keys entered at the very microseconds the window's did.
  cmp -s <(grep -v '^#' "$work/$name.keys") <(grep -v '^#' "$work/$name-replay.keys") ||
    fail "$name: the replay's keys entered at other moments"
}

# --- TUMBRIX: a whole game and more, then Q at a game over
start_window tumbrix game --exit-at-end && {
  sleep 2.3
  for d in 0.37 1.13 0.71 2.05 0.29 1.61 0.93; do xdotool key space; sleep "$d"; done
  # A paste: its keys are typed 20 ms apart while the buffer has room.
  "$helper" clipboard "  x " >/dev/null &
  clip=$!
  sleep 0.5
  xdotool key ctrl+shift+v
  sleep 1.7
  # A pause: machine time stops, and so does the record.
  xdotool key Pause; sleep 1.3; xdotool key space; sleep 0.4; xdotool key Pause
  sleep 0.83
  # Faster for a while, then back.
  xdotool key ctrl+F12; sleep 0.9
  for d in 0.41 0.77; do xdotool key space; sleep "$d"; done
  xdotool key ctrl+F11
  # Drops until the game is over, then Q, which only the game over reads.
  for _ in $(seq 60); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool key q; sleep 0.31; xdotool key space; sleep 0.87
  done
  wait_end game
  check_replay tumbrix game 0
  grep -q '^# the program ended at ' "$work/game.keys" || fail "game: no end in the keys"
  grep -qx 'key x' "$work/game.keys" || fail "game: the paste is not in the keys"
  # Recorded later, headless, at every shape: the same file every time.
  for record in frame.gif 4x3.gif frame.mp4 4x3.webm; do
    shape=frame
    [ "${record%%.*}" = 4x3 ] && shape=4:3
    for n in 1 2; do
      "$bin/tumbrix" --frontend headless --keys "$work/game.keys" --record "$work/$n-$record" --record-shape "$shape" \
        >/dev/null 2>&1 || fail "game: --record $record failed"
    done
    [ -s "$work/1-$record" ] && cmp -s "$work/1-$record" "$work/2-$record" || fail "game: $record is not the same twice"
  done
  kill "$clip" 2>/dev/null; clip=
}

# --- GLYPHEX: every choice of the menu, to its end
start_window glyphex menu --exit-at-end && {
  xdotool type --delay 130 "1"; xdotool key Return; sleep 1.1
  xdotool key a; sleep 0.23; xdotool key F1; sleep 0.61; xdotool key shift+Tab; sleep 0.4; xdotool key Escape; sleep 1.2
  xdotool type --delay 90 "2"; xdotool key Return; sleep 1.3
  xdotool type --delay 170 "66"; xdotool key Return; sleep 0.7
  xdotool type "0"; xdotool key Return; sleep 1.4
  xdotool type "3"; xdotool key Return
  wait_end menu
  check_replay glyphex menu 0
}

# --- closed from outside at the game's start prompt: the replay stops there
start_window tumbrix closed && {
  sleep 1.7; xdotool key space; sleep 0.9; xdotool key space; sleep 0.6
  "$helper" close "$window"
  wait_end closed
  check_replay tumbrix closed 5
  grep -q '^# closed at ' "$work/closed.keys" || fail "closed: no stop in the keys"
}

# --- stopped by SIGTERM while a ball falls
start_window tumbrix signal && {
  sleep 1.9; xdotool key space; sleep 1.2; xdotool key space; sleep 0.35
  kill -TERM "$pid"
  wait_end signal
  check_replay tumbrix signal 143
  grep -q '^# stopped by signal 15 (SIGTERM) at ' "$work/signal.keys" || fail "signal: no stop in the keys"
}

# --- the window's key for recording keys: started after some keys (which
# it holds too), stopped, started again and ended with the program
mkdir -p "$work/shots"
start_window glyphex key --exit-at-end --out "$work/shots" && {
  xdotool type --delay 110 "1"; xdotool key Return; sleep 1.2
  xdotool key b; sleep 0.37
  xdotool key ctrl+shift+k; sleep 0.6
  xdotool key F2; sleep 0.53; xdotool key Escape; sleep 1.1
  xdotool key ctrl+shift+k; sleep 0.4
  xdotool type --delay 90 "2"; xdotool key Return; sleep 1.3
  xdotool key ctrl+shift+k; sleep 0.3
  xdotool type --delay 150 "65"; xdotool key Return; sleep 0.8
  xdotool type "0"; xdotool key Return; sleep 1.2
  xdotool type "3"; xdotool key Return
  wait_end key
  first=$work/shots/glyphex-001.keys
  second=$work/shots/glyphex-002.keys
  grep -qx "glyphex: Recording keys into $first" "$work/key.err" || fail "key: no message of the start: $(cat "$work/key.err")"
  grep -qx "glyphex: Keys saved: $first" "$work/key.err" || fail "key: no message of the stop"
  grep -qx "glyphex: Keys saved: $second" "$work/key.err" || fail "key: the second is not saved at the end"
  # The first holds the keys from the run's start to its stop.
  [ "$(grep -v '^#' "$first" | grep '^key' | head -3 | tr '\n' ,)" = "key 1,key ENTER,key b," ] ||
    fail "key: the keys before the start are not in it: $(cat "$first")"
  grep -q '^# the recording key stopped it at ' "$first" || fail "key: the first does not end at its stop"
  grep -qx 'key F2' "$first" || fail "key: the keys while recording are not in it"
  grep -qx 'key 2' "$first" && fail "key: the keys after the stop are in it"
  "$bin/glyphex" --frontend headless --keys "$first" --record-keys "$work/first-again.keys" >/dev/null 2>&1
  [ $? = 3 ] || fail "key: the first does not replay to its stop"
  cmp -s <(grep -v '^#' "$first") <(grep -v '^#' "$work/first-again.keys") || fail "key: the first replays to other moments"
  # The second, ended with the program, replays to the window's every dump.
  cmp -s <(grep -v '^#' "$second") <(grep -v '^#' "$work/key.keys") ||
    fail "key: the second does not hold the keys that --record-keys holds"
  cp "$second" "$work/key.keys"
  check_replay glyphex key 0
}

[ "$failures" = 0 ] && echo "window replays: all passed"
exit $((failures > 0))
