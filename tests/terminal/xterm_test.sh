#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The terminal front-end in xterm as a VT340, under an Xvfb of its own: the
# terminal's device attributes say sixel, so a graphics screen is drawn as a
# sixel picture of the window's shape: its 640x200 area 4:3, so the picture
# with its border (656x216 pixels of scan lines 2.4 times as tall as wide)
# is 1.2654:1. The picture's shape is measured on a screenshot of the screen
# (the bounding box of what is not the black around it).
#
#   xterm_test.sh PROGRAM [SCREENSHOT [OPTIONS...]]
# SCREENSHOT keeps the xterm's window there as a PNG (for the docs); OPTIONS
# go to the program (--terminal-graphics symbols, say).
set -u
program=$1
keep=${2:-}
shift 2 2>/dev/null || shift $#
work=$(mktemp -d)
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>"$work/display" 2>/dev/null &
xvfb=$!
term=
cleanup() {
  [ -n "$term" ] && kill "$term" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb writes the display number it took once it is ready for clients.
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# PALAVIS is on a graphics screen from its start; 100x36 cells of xterm's
# fixed font leave room for a picture wider than it is tall either way.
xterm -ti vt340 -fa '' -fn fixed -bg white -fg black -geometry 100x36+0+0 -b 0 \
  -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
  -e env SDL_AUDIODRIVER=dummy "$program" --frontend terminal --out "$work" "$@" &
term=$!

# The picture, once it is drawn: screenshots until the xterm's window holds
# one of the right shape, or a deadline generous for a loaded machine.
measure() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  # The xterm's window, and in it the picture's bounding box: ImageMagick's
  # trim of the black that the front-end paints around it.
  window=$(xdotool search --pid "$term" 2>/dev/null | head -1)
  [ -n "$window" ] || window=$(xdotool search --class xterm 2>/dev/null | head -1)
  [ -n "$window" ] || return 1
  geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}')
  convert "$work/screen.png" -crop "$geometry" +repage "$work/window.png"
  box=$(convert "$work/window.png" -bordercolor black -border 1 -fuzz 5% -trim -format '%w %h %X %Y' info: 2>/dev/null)
  read -r width height left top <<<"$box"
  [ -n "${width:-}" ] && [ "$width" -ge 200 ] || return 1
  shape=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.4f", w / h }')
  awk -v s="$shape" 'BEGIN { exit !(s > 4/3 * 0.97 && s < 4/3 * 1.03) }'
}
window= geometry= box= width= height= left= top= shape=
start=$SECONDS
until measure; do
  kill -0 "$term" 2>/dev/null || { echo "FAIL: xterm ended"; exit 1; }
  [ $((SECONDS - start)) -ge 60 ] && break
  sleep 0.5
done
[ -f "$work/screen.png" ] || { echo "FAIL: no screenshot"; exit 1; }
echo "xterm window $geometry; picture ${width:-?}x${height:-?} at ${left:-?},${top:-?}"
if [ -z "${width:-}" ] || [ "$width" -lt 200 ]; then
  echo "FAIL: no picture on the screen ($box)"
  exit 1
fi
shape=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.4f", w / h }')
if ! awk -v s="$shape" 'BEGIN { w = 656 / (216 * 2.4); exit !(s > w * 0.99 && s < w * 1.01) }'; then
  echo "FAIL: the picture is ${width}x${height}, shape $shape, not 1.2654 (the area 4:3) within 1%"
  exit 1
fi
[ -n "$keep" ] && cp "$work/window.png" "$keep"
echo "xterm check passed: shape $shape"
