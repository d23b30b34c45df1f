#!/usr/bin/env bash
# The terminal front-end in a real terminal: tmux runs the test program in a
# shell; send-keys types, capture-pane -e reads back the characters and their
# colours, and the shell shows how the terminal was left.
set -u
unset TMUX  # a tmux of our own, even when the tests run inside one
program=$1
socket="cga-terminal-test-$$"
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pane() { tm capture-pane -t t -p "$@"; }

# Waits until the pane shows TEXT (a fixed string), up to 10 seconds.
wait_for() {
  for _ in $(seq 100); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for '$1'"; pane; return 1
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
  sleep 0.3
}

tm new-session -d -x 100 -y 32 -s t "env -u COLORTERM PS1='$ ' bash --norc --noprofile"
tm set -t t remain-on-exit on
sleep 0.5

# --- a text screen: characters and their colours
start
line=$(pane | sed -n 4p)
[[ "$line" == " ☺☻←[31m•♪◙░█╔═"* ]] || fail "control codes not shown as glyphs: '$line'"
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
[ "$(tm display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "30,20,1" ] ||
  fail "cursor not at row 20 column 30: $(tm display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}')"

# --- 40 columns: each cell two terminal columns
tm send-keys -t t w
wait_for " W I D E"
wait_for " ╔═══╗"

# --- too small: a notice and a reduced picture; resizing back redraws the text
tm resize-window -t t -x 60 -y 20
wait_for "terminal 60x20 is smaller than the 82x27"
tm resize-window -t t -x 100 -y 32
wait_for " W I D E"

# --- a graphics screen drawn as a picture
tm send-keys -t t g
for _ in $(seq 100); do
  [ "$(pane -e | grep -c '170;170;170')" -ge 2 ] && break
  sleep 0.1
done
bar=$(pane -e | grep -c '170;170;170')
[ "$bar" -ge 2 ] || fail "the light grey bar of the graphics screen is not drawn ($bar rows)"
pane | sed -n 2,3p | grep -q '[▀▄▌▐▖▗▘▝▚▞█▁▂▃▄▅▆▇▉▊▋▍▎▏]' || fail "the graphics text is not drawn in block symbols"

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
  shell=$(tm display -p -t t '#{pane_pid}')
  kill -s "$signal" "$(pgrep -P "$shell" | head -1)"
  wait_for "EXIT=$((128 + $(kill -l "$signal")))"
  check_restored "SIG$signal"
done

# --- a crash restores the terminal and still dies of its signal
start
tm send-keys -t t k
wait_for "EXIT=139"
check_restored "crash"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all terminal checks passed"
