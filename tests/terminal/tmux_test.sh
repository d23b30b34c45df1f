#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The terminal front-end in a real terminal: tmux runs the test program in a
# shell; send-keys types, capture-pane -e reads back the characters and their
# colours, and the shell shows how the terminal was left.
set -u
unset TMUX  # a tmux of our own, even when the tests run inside one
unset XTERM_VERSION  # inside tmux, whatever terminal runs the tests
program=$1
bin=$(dirname "$program")/../bin  # the programs themselves, for the common sizes
socket="cga-terminal-test-$$"
tm() { tmux -L "$socket" "$@"; }
# Ends the session. A program still running in a pane is killed first:
# hung up by the server's end, a program built with the sanitizers can
# spin for good in the leak checker's stop-the-world at its exit.
end_session() {
  local pane
  for pane in $(tm list-panes -a -F '#{pane_pid}' 2>/dev/null); do pkill -KILL -P "$pane"; done
  tm kill-server 2>/dev/null
}
trap end_session EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pane() { tm capture-pane -t t -p "$@"; }

# The deadline for anything awaited: generous, since a loaded machine with
# two cores can take many seconds to start a program under the sanitizers,
# and it costs nothing when all goes well.
patience=${CGA_TEST_PATIENCE:-60}

# Waits until COMMAND succeeds, up to SECONDS (patience); false if it never does.
wait_until() {
  local seconds=${2:-$patience} start=$SECONDS
  until eval "$1"; do
    [ $((SECONDS - start)) -ge "$seconds" ] && return 1
    sleep 0.1
  done
}

# Waits until the pane shows TEXT (a fixed string), up to SECONDS (patience).
wait_for() {
  local wanted=$1
  wait_until 'pane | grep -qF -- "$wanted"' "${2:-$patience}" && return 0
  fail "timed out waiting for '$1' (${2:-$patience} s); the pane:"; pane; return 1
}

# Waits until the shell runs no program: the one started has ended.
wait_for_shell() {
  wait_until '[ -z "$(pgrep -P "$(tm display -p -t t "#{pane_pid}")")" ]' && return 0
  fail "the program did not end; the pane:"; pane; return 1
}

# The program the shell runs, once it runs.
program_pid() {
  local shell pid=
  shell=$(tm display -p -t t '#{pane_pid}')
  wait_until 'pid=$(pgrep -P "$shell" | head -1); [ -n "$pid" ]' || fail "no program runs in the shell"
  echo "$pid"
}

start() {
  tm send-keys -t t "clear; $program; echo EXIT=\$?" Enter
  wait_for "Press keys"
}

# The shell is back in its own modes: line editing and echo on.
check_restored() {
  local what=$1
  [ "$(tm display -p -t t '#{alternate_on}')" = 0 ] || fail "$what: still on the alternate screen"
  tm send-keys -t t "stty -a | tr ' ' '\n' | grep -xE -- '-?(icanon|echo|isig)' | tr '\n' ,; echo" Enter
  wait_for "isig,icanon,echo," || fail "$what: terminal modes not restored"
  tm send-keys -t t "clear" Enter
  # The screen empty but for the prompt: what the next step waits for is
  # then its own, not this one's.
  wait_until '[ "$(pane | grep -c .)" -le 1 ] && ! pane | grep -qF "isig"' || fail "$what: the screen was not cleared"
}

# A session of COLUMNS x ROWS running a plain shell.
new_session() {
  for _ in 1 2 3; do
    tm new-session -d -x "$1" -y "$2" -s t "env COLORTERM=truecolor PS1='$ ' bash --norc --noprofile" && return 0
    sleep 0.5
  done
  fail "tmux would not start"
  exit 1
}
new_session 100 32
tm set -t t remain-on-exit on
sleep 0.5

# --- a text screen: characters and their colours
start
# 100x32: the screen's 82x27 with its frame, centred across.
line=$(pane | sed -n 4p)
[[ "$line" == "          ☺☻←[31m•♪◙░█╔═"* ]] || fail "control codes not shown as glyphs: '$line'"
colour=$(pane -e | sed -n 2p)
[[ "$colour" == *$'\e[38;2;255;255;85m\e[48;2;0;0;170mTERMINAL TEST'* ]] ||
  fail "yellow on blue not found: $(printf %q "$colour")"
[[ "$(pane -e | sed -n 1p)" == *$'48;2;170;0;0m'* ]] || fail "red border not found"
[[ "$(pane -e | sed -n 5p)" == *$'38;2;255;255;255mWHITE ON RED'* ]] || fail "white on red not found"
pane -e | sed -n 4p | grep -q $'\e\\[31m' && fail "a poked ESC reached the terminal as a sequence"

# --- keys reaching the program, and the cursor in its place
tm send-keys -t t a;      wait_for "KEY 97"
tm send-keys -t t F1;     wait_for "KEY 0  59"
tm send-keys -t t Escape; wait_for "KEY 27"
tm send-keys -t t Up;     wait_for "KEY 0  72"
tm send-keys -t t -l 'é'; wait_for "KEY 130"
[ "$(tm display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "39,20,1" ] ||
  fail "cursor not at row 20 column 30: $(tm display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}')"

# --- 40 columns: one terminal column a cell, centred, copied as written
tm send-keys -t t w
wait_for " WIDE"
wait_for " ╔═╗"
[ "$(pane | sed -n 2p)" = "$(printf '%30s' '')WIDE$(printf '%36s' '')" ] || [ "$(pane | sed -n 2p | sed 's/ *$//')" = "$(printf '%30s' '')WIDE" ] ||
  fail "40 columns not centred one column each: '$(pane | sed -n 2p)'"

# --- too small: one line says the size needed; resizing back redraws the text
tm resize-window -t t -x 38 -y 20
wait_for "screen needs 40x24; terminal is 38x20"
tm resize-window -t t -x 100 -y 32
wait_for " WIDE"

# --- a graphics screen drawn as a picture
tm send-keys -t t g
wait_until '[ "$(pane -e | grep -c "170;170;170")" -ge 2 ]'
bar=$(pane -e | grep -c '170;170;170')
[ "$bar" -ge 2 ] || fail "the light grey bar of the graphics screen is not drawn ($bar rows)"
wait_for "GRAPHICS"
wait_for "DONE"

# --- the normal end: the last screen stays, the prompt comes below it
tm send-keys -t t q
wait_for "EXIT=0"
[ "$(pane -e | grep -c '170;170;170')" -ge 2 ] || fail "the last screen did not stay in the terminal"
check_restored "normal end"

# --- Ctrl+C ends the program as Ctrl+Break would
start
tm send-keys -t t C-c
wait_for "EXIT=130"
pane | grep -qF "TERMINAL TEST" || fail "Ctrl+C: the last screen did not stay"
check_restored "Ctrl+C"

# --- a failing service: its report below the last screen, not lost in it
start
tm send-keys -t t f
wait_for "EXIT=1"
report=$(pane | grep -n "locate" | tail -1 | cut -d: -f1)
last=$(pane | grep -n "Press keys" | tail -1 | cut -d: -f1)
[ -n "$report" ] && [ -n "$last" ] && [ "$report" -gt "$last" ] || fail "the failing service's report is not below the last screen"
check_restored "failing service"

# --- SIGTERM and SIGHUP from outside
for signal in TERM HUP; do
  start
  kill -s "$signal" "$(program_pid)"
  wait_for "EXIT=$((128 + $(kill -l "$signal")))"
  check_restored "SIG$signal"
done

# --- a crash restores the terminal and still dies of its signal
start
tm send-keys -t t k
wait_for "EXIT=139"
check_restored "crash"

# --- every signal whose default ends the process restores the terminal first
for signal in QUIT USR1 USR2 ALRM PIPE XCPU; do
  start
  kill -s "$signal" "$(program_pid)"
  wait_for "EXIT=$((128 + $(kill -l "$signal")))"
  check_restored "SIG$signal"
done

# --- a stop from outside gives the terminal back; fg takes it again and repaints
tm send-keys -t t "clear; $program" Enter
wait_for "Press keys"
kill -s TSTP "$(program_pid)"
wait_for "Stopped"
check_restored "SIGTSTP"
tm send-keys -t t "fg" Enter
wait_for "Press keys"
[ "$(tm display -p -t t '#{alternate_on}')" = 1 ] || fail "after fg: not on the alternate screen again"
tm send-keys -t t a
wait_for "KEY 97"
tm send-keys -t t q
wait_for_shell
tm send-keys -t t "echo EXIT=\$?" Enter
wait_for "EXIT=0"
check_restored "after SIGTSTP and fg"

# --- the common sizes: the programs' text screens read exactly as the
# headless runner reads them. run_at SIZE PROGRAM TEXT: starts PROGRAM in a
# terminal of SIZE and waits for TEXT.
run_at() {
  local size=$1 name=$2 text=$3
  end_session
  new_session "${size%x*}" "${size#*x}"
  sleep 0.3
  tm send-keys -t t "clear; cd $work && $bin/$name; echo EXIT=\$?" Enter
  wait_for "$text" $((patience + 10))  # TUMBRIX's title stays 10 seconds
}
# same_rows DUMP FIRST LAST LEFT TOP: the pane's rows from TOP (0-based), at
# column LEFT, are the dump's rows FIRST to LAST (1-based), blanks at the
# ends aside.
same_rows() {
  local rows=("$@")
  wait_until 'rows_match "${rows[@]}"' || fail "$1 rows $2-$3 differ at ${4},${5}: $(cat "$work/pane.txt")"
}
rows_match() {
  pane >"$work/pane.txt"
  python3 - "$@" "$work/pane.txt" <<'PY'
import sys
dump, first, last, left, top, got = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
want = open(dump, encoding="utf-8").read().split("\n")[first - 1:last]
seen = open(got, encoding="utf-8").read().split("\n")[top:top + len(want)]
bad = [i for i, (w, g) in enumerate(zip(want, seen)) if w.rstrip() != g[left:left + len(w)].rstrip()]
sys.exit(1 if bad or len(seen) < len(want) else 0)
PY
}
work=$(mktemp -d)
trap 'end_session; rm -rf "$work"' EXIT
printf 'wait-text "Enter (1 or 2) and press <ENTER> :-> "\n' >"$work/menu.keys"
"$bin/glyphex" --frontend headless --keys "$work/menu.keys" --dump-text "$work/menu.txt" >/dev/null 2>&1
printf 'wait-text "<Q> to quit"\n' >"$work/field.keys"
"$bin/tumbrix" --frontend headless --keys "$work/field.keys" --dump-text "$work/field.txt" >/dev/null 2>&1

menu="Enter (1 or 2) and press <ENTER>"
run_at 80x25 glyphex "$menu";  same_rows "$work/menu.txt" 1 25 0 0
run_at 80x24 glyphex "$menu";  same_rows "$work/menu.txt" 1 24 0 0   # the blank last row is the one left out
# a resize redraws at once: too small, then back
tm resize-window -t t -x 60 -y 20
wait_for "screen needs 80x24; terminal is 60x20"
tm resize-window -t t -x 80 -y 24
wait_for "$menu"
same_rows "$work/menu.txt" 1 24 0 0
run_at 120x50 glyphex "$menu"; same_rows "$work/menu.txt" 1 25 20 1  # framed, centred across
run_at 40x24 glyphex "screen needs 80x24; terminal is 40x24"

# TUMBRIX's field: with 24 rows, the bucket labels along the bottom show once
# nothing new is on the status line; with 25 every row.
run_at 40x25 tumbrix "<Q> to quit"; same_rows "$work/field.txt" 3 25 0 2
run_at 40x24 tumbrix "<Q> to quit"; same_rows "$work/field.txt" 3 25 0 1
run_at 80x24 tumbrix "<Q> to quit"; same_rows "$work/field.txt" 3 25 20 1
tm send-keys -t t Space
wait_for "Score:"   # the status line comes into view when it changes
tm send-keys -t t q
end_session

# --- graphics screens keep their words: PLONT's prompt reads as text at 80x24
run_at 80x24 plont "Press space bar to continue..."
pane | grep -q "Plonted into Screen 2" || fail "PLONT's title is not text: $(pane)"
[ "$(pane | grep -c "Press space bar to continue...")" = 1 ] || fail "PLONT's prompt is not on a row of its own"
tm send-keys -t t Space
wait_for "Press space bar to continue..."
run_at 80x24 grommelwick "Enter Message ?"
tm send-keys -t t -l "Hi"
tm send-keys -t t Enter
wait_for "Magnification ?"
# A paste through tmux arrives whole (the PC's buffer holds 15 keys), as a
# bracketed paste (-p) and as a burst of keys, at the commonest sizes.
message="Hello from the terminal's paste!!"
for size in 80x24 80x25; do
  for how in -p ""; do
    run_at "$size" grommelwick "Enter Message ?"
    tm set-buffer -b msg -- "$message"
    tm paste-buffer $how -b msg -t t
    tm send-keys -t t Enter
    wait_for "Magnification ?" || continue
    tm send-keys -t t -l "1"
    tm send-keys -t t Enter
    wait_for "$message" || fail "a paste ($size, ${how:-a burst}) did not arrive whole"
  done
done
run_at 80x24 palavis "Back =  0"
wait_for "Fore =  2"
wait_for "Press any key to quit!"
end_session

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all terminal checks passed"
