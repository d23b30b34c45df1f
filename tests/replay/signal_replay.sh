#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A headless run stopped by a signal (SIGTERM, SIGINT, SIGHUP) keeps its keys
# whole, and they replay to the moment it was stopped: the same dumps.
#
# usage: signal_replay.sh BIN_DIR
set -u
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dumps() {
  local n=$work/$1
  echo --dump-text "$n.txt" --dump-memory "$n.bin" --dump-state "$n.json" --tones "$n.tones"
}

# A script whose keys the recording must hold, then machine time without
# end: the run goes on until the signal.
cat >"$work/play.keys" <<'KEYS'
wait-text "<Q> to quit"
key SPACE
wait 0.913
key SPACE
wait 2.000437
key SPACE
KEYS

# Job control on: a script's background job otherwise starts with SIGINT
# ignored, and a signal ignored at the start stays ignored.
set -m
for signal in TERM INT HUP; do
  name=$signal
  # shellcheck disable=SC2046
  "$bin/tumbrix" --frontend headless --keys "$work/play.keys" --run-for 100000000 --record-keys "$work/$name.keys" \
    $(dumps "$name") 2>"$work/$name.err" &
  pid=$!
  sleep 1
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  number=$(kill -l "$signal")
  [ "$status" = $((128 + number)) ] || fail "$signal: exit status $status: $(cat "$work/$name.err")"
  grep -q "^# stopped by signal $number (SIG$signal) at " "$work/$name.keys" || fail "$signal: no stop in the keys"
  [ "$(grep -c '^key SPACE$' "$work/$name.keys")" = 3 ] || fail "$signal: the script's keys are not all kept"
  # shellcheck disable=SC2046
  "$bin/tumbrix" --frontend headless --keys "$work/$name.keys" $(dumps "$name-replay") 2>/dev/null
  replayed=$?
  [ "$replayed" = 3 ] || fail "$signal: the replay's exit status is $replayed"
  for dump in txt bin json tones; do
    cmp -s "$work/$name.$dump" "$work/$name-replay.$dump" || fail "$signal: the replay's .$dump differs"
  done
done

[ "$failures" = 0 ] && echo "signal replays: all passed"
exit $((failures > 0))
