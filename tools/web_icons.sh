#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/web_icons.sh: the site's icons (web/icons/NAME-192.png and -512.png,
# for the web app manifest and the pages' tabs) from the programs' pictures
# in docs/: the middle square of each 4:3 picture, scaled down. Run by hand
# when a picture changes (ImageMagick, one of the test packages); the icons
# are kept in the source tree, so building the site needs no ImageMagick.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mkdir -p "$root/web/icons"
for pair in tumbrix:tumbrix-play glyphex:glyphex hushlok:hushlok plont:plont grommelwick:grommelwick \
            murvane:murvane palavis:palavis; do
  name="${pair%%:*}" picture="$root/docs/${pair#*:}.png"
  for size in 192 512; do
    convert "$picture" -gravity center -crop 1152x1152+0+0 +repage -filter box -resize "${size}x${size}" \
      -strip -define png:exclude-chunks=date,time "$root/web/icons/$name-$size.png"
  done
done
