#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Front-ends are peers: what two of them, or the runner, share lives below
# them (display/, runner/), so no front-end's folder is included from outside
# it. A front-end's folder is one that makes a Frontend; the others under
# frontends/ (the audio) are shared pieces. Tests, benchmarks and fuzzers
# reach into a front-end on purpose and are not looked at.
# Usage: front_end_includes_test.sh SOURCE_DIR
set -eu
services="$1/services"
frontends=$(grep -l 'unique_ptr<Frontend> make_' "$services"/frontends/*/*.cpp | sed 's|.*/frontends/\([^/]*\)/.*|\1|' | sort -u)
[ -n "$frontends" ] || { echo "no front-end found under $services/frontends"; exit 1; }
status=0
for frontend in $frontends; do
  # Every file of the services outside this front-end's own folder.
  found=$(find "$services" -path "$services/frontends/$frontend" -prune -o -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) -print |
    xargs grep -n "#include \"frontends/$frontend/" || true)
  if [ -n "$found" ]; then
    echo "the $frontend front-end's folder is included from outside it:"
    echo "$found" | sed "s|$services/||"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "front-ends: $(echo $frontends); none included from outside its folder"
exit "$status"
