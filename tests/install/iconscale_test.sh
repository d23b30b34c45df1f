#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# iconscale_test.sh ICONSCALE FRAME.png: the icons are crops of the frame
# scaled by whole pixels, the same pixels ImageMagick's box scaling gives
# (no mean of colours anywhere), or when shrunk, pixels of the frame's own
# colours; and every crop that is no whole scale, outside the frame or not
# about square on the monitor is refused in one line.
set -euo pipefail
iconscale="$1" frame="$2"
command -v convert >/dev/null && command -v compare >/dev/null || { echo "SKIP: ImageMagick is missing"; exit 77; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# SIZE X Y W H, and how ImageMagick enlarges that crop to the same.
while read -r size x y w h scale; do
  "$iconscale" "$frame" "$scratch/icon.png" "$size" "$x" "$y" "$w" "$h" || { fail "$size from ${w}x$h refused"; continue; }
  convert "$frame" -crop "${w}x$h+$x+$y" +repage -scale "$scale" -alpha off "$scratch/want.png"
  convert "$scratch/icon.png" -alpha off "$scratch/icon-rgb.png"
  differ="$(compare -metric AE "$scratch/icon-rgb.png" "$scratch/want.png" null: 2>&1)" || true
  [ "$differ" = 0 ] || fail "$size from ${w}x$h at ($x, $y): $differ pixels differ from a whole-pixel enlargement"
done <<'CASES'
48 350 70 48 24 100%x200%
128 224 92 128 64 100%x200%
256 224 92 128 64 200%x400%
256 0 0 256 128 100%x200%
CASES

# Shrunk by whole blocks: only the frame's colours, and more than one.
convert "$frame" -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort > "$scratch/frame-colours"
while read -r size x y w h; do
  "$iconscale" "$frame" "$scratch/icon.png" "$size" "$x" "$y" "$w" "$h" || { fail "$size from ${w}x$h refused"; continue; }
  convert "$scratch/icon.png" -alpha off -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort > "$scratch/icon-colours"
  comm -23 "$scratch/icon-colours" "$scratch/frame-colours" > "$scratch/foreign"
  [ ! -s "$scratch/foreign" ] || fail "$size from ${w}x$h: colours not in the frame: $(tr '\n' ' ' < "$scratch/foreign")"
  [ "$(grep -c '' "$scratch/icon-colours")" -ge 2 ] || fail "$size from ${w}x$h: one colour"
  [ "$(convert "$scratch/icon.png" -format '%w %h %[fx:minima.a]' info:)" = "$size $size 1" ] ||
    fail "$size from ${w}x$h: not a square opaque icon of $size"
done <<'CASES'
48 150 20 432 192
48 88 0 528 240
128 224 56 256 128
CASES

# Refused: STATUS, the start of the message, then the arguments.
while IFS='|' read -r status message args; do
  read -ra argv <<< "$args"
  got=0
  "$iconscale" "${argv[@]}" > /dev/null 2> "$scratch/err" || got=$?
  [ "$got" = "$status" ] || fail "iconscale $args ended with $got, not $status"
  [ "$(grep -c '' "$scratch/err")" = 1 ] && grep -qF "$message" "$scratch/err" ||
    fail "iconscale $args says '$(cat "$scratch/err")', not '$message'"
  [ ! -e "$scratch/refused.png" ] || fail "iconscale $args wrote an icon"
  rm -f "$scratch/refused.png"
done <<CASES
1|is no whole number of pixels to or from 48|$frame $scratch/refused.png 48 0 0 50 25
1|is no whole number of pixels to or from 128|$frame $scratch/refused.png 128 0 0 192 96
1|is not within the 704x240 frame|$frame $scratch/refused.png 48 680 0 48 24
1|is not within the 704x240 frame|$frame $scratch/refused.png 48 0 230 48 24
1|is not about square on the monitor|$frame $scratch/refused.png 48 0 0 48 48
1|is not about square on the monitor|$frame $scratch/refused.png 48 0 0 96 24
2|the size must be a number of pixels from 4 to 4096, not '48px'|$frame $scratch/refused.png 48px 0 0 48 24
2|the crop's width must be a number of pixels from 1 to 4096, not '0'|$frame $scratch/refused.png 48 0 0 0 24
2|usage: iconscale FRAME.png ICON.png SIZE X Y W H|$frame $scratch/refused.png 48
1|$scratch/none.png|$scratch/none.png $scratch/refused.png 48 0 0 48 24
CASES

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "all good"
