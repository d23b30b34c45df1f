#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the pictures in docs/ with the headless runner's screenshot at the
# monitor's 4:3 shape, as the window shows it: each program driven by its key
# script in docs/ and stopped at the moment shown.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${CGA_BIN:-$root/build/bin}"
docs="$root/docs"
# PLONT writes PLONT.DAT into the current folder: run them all in a scratch one.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
shot() {
  local program="$1" picture="$2"
  shift 2
  "$bin/$program" --frontend headless --screenshot "$docs/$picture" --screenshot-shape 4:3 "$@" || [ $? -eq 3 ]
}
shot tumbrix tumbrix-title.png --keys "$docs/tumbrix-title.keys" --run-for 5
shot tumbrix tumbrix-play.png --keys "$docs/tumbrix-play.keys" --run-for 15.26
shot glyphex glyphex.png --keys "$docs/glyphex.keys" --run-for 10
shot hushlok hushlok.png --keys "$docs/hushlok.keys" --run-for 30
shot plont plont.png --keys "$docs/plont.keys" --run-for 10
shot grommelwick grommelwick.png --keys "$docs/grommelwick.keys" --run-for 20
shot murvane murvane.png --run-for 159.39
shot palavis palavis.png --run-for 2.5

# The README's animations: headless runs recorded as GIFs at the monitor's
# 4:3 shape, the same file every run.
record() {
  local program="$1" picture="$2"
  shift 2
  "$bin/$program" --frontend headless --record "$docs/$picture" --record-shape 4:3 "$@" || [ $? -eq 3 ]
}
record tumbrix tumbrix-game.gif --keys "$docs/tumbrix-game.keys" --run-for 40
record murvane murvane.gif --run-for 60
record palavis palavis.gif --run-for 20
