#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# ./run as a new user meets it: --help is the usage, and a program whose
# build is up to date starts without a line from the build.
set -u
root=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$("$root/run" --help 2>&1); status=$?
[ "$status" = 0 ] || fail "./run --help: exit $status"
[[ "$out" == usage:* ]] || fail "./run --help does not print the usage: $out"
[[ "$out" == *unknown* ]] && fail "./run --help calls itself an unknown program"

# The tests run after the build: nothing is out of date, nothing is printed
# but the program's own output.
err=$("$root/run" glyphex --frontend headless --run-for 0.5 --dump-text /dev/stdout 2>&1 >/dev/null)
[ -z "$err" ] || fail "./run printed from the build: $err"

[ "$failures" -eq 0 ] && echo "./run checks passed"
exit "$failures"
